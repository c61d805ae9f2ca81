/*
 * Shows the start window that runs before any publication, and decides which file the player then
 * plays and with what choices. The constructor fills the list from the recently-used list and
 * describes each row from a per-file cache: a verdict JSON and a PNG, named by the SHA-1 of the
 * path, in the XDG cache folder. It also queues every path. NextJob works through that queue one
 * file at a time: it runs vlpack-check, then a headless run of the player that takes a screenshot,
 * then rewrites the cache and the row. The choices for each publication live in an INI file under
 * the XDG config folder, in a group named by the same hash; ShowChoices loads them into the
 * widgets and KeepChoices saves them. Choose turns a path into a TStartChoice and closes the
 * window, and RunStartWindow then notes the file in the recently-used list.
 */
#include "app/StartWindow.h"

#include <sys/xattr.h>
#include <unistd.h>

#include <QAccessible>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPixmap>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>

#include "app/RecentFiles.h"
#include "runtime/Ansi.h"
#include "runtime/Clock.h"
#include "runtime/DiscImage.h"
#include "runtime/MachineFiles.h"
#include "runtime/Package.h"
#include "runtime/PublicationFrame.h"
#include "services/ProgramHost.h"

namespace vl {
namespace {

// The code pages a user can name for a publication, the player's own choice
// first.
const std::pair<int, const char*> kCodePages[] = {
    {0, "Automatic"},           {1252, "Western (1252)"},   {1250, "Central European (1250)"},
    {1251, "Cyrillic (1251)"},  {1253, "Greek (1253)"},     {1254, "Turkish (1254)"},
    {1255, "Hebrew (1255)"},    {1256, "Arabic (1256)"},    {1257, "Baltic (1257)"},
    {1258, "Vietnamese (1258)"}, {874, "Thai (874)"},       {932, "Japanese (932)"},
    {936, "Simplified Chinese (936)"}, {950, "Traditional Chinese (950)"}, {949, "Korean (949)"}};

// Its cache files are small; anything larger is not one of them.
constexpr int64_t kCacheFileCap = int64_t{16} << 20;

// A variable counts only when it holds an absolute path; an unset, empty or relative value falls
// back to the home folder plus `fallback`, so an unset XDG_CACHE_HOME gives home + "/.cache".
std::string Xdg(const char* var, const char* fallback) {
  const std::string v = MachineEnv().Get(var).value_or("");
  return !v.empty() && v[0] == '/' ? v : MachineEnv().HomeFolder() + fallback;
}

// Forty hex digits, used both as the cache file name and as the settings group. Paths that differ
// as text, such as a symlink and its target, get separate entries.
QString Hash(const std::string& path) {
  return QString::fromLatin1(QCryptographicHash::hash(QByteArray::fromStdString(path), QCryptographicHash::Sha1).toHex());
}

std::string CacheFolder() { return Xdg("XDG_CACHE_HOME", "/.cache") + "/vellion/start"; }
// A publication's cache files share this prefix: ".json" (stamp and summary) and ".png" (the
// scaled picture), plus ".check", ".script" and ".new.png" while its jobs run.
std::string CacheBase(const std::string& path) { return CacheFolder() + '/' + Hash(path).toStdString(); }

// The choices kept for each publication, by its path.
QSettings& Choices() {
  // Created once, on first use. Every caller shares this one object and its current group, so each
  // beginGroup must be matched by an endGroup before anyone else reads.
  static QSettings s(QString::fromStdString(Xdg("XDG_CONFIG_HOME", "/.config") + "/vellion/publications.ini"),
                     QSettings::IniFormat);
  return s;
}

// What makes a cached picture and verdict stale: the file's size and time.
QString Stamp(const std::string& path) {
  FileInfo info;
  if (MachineFiles().Stat(path, info) != 0) return {};
  // Size 4096 with mtimeNs 12000000005 gives "4096:12.5". Any change of the size or of either part
  // of the time changes the text, and a file that cannot be stat'ed gives an empty string.
  return QStringLiteral("%1:%2.%3").arg(info.size).arg(info.mtimeNs / 1000000000).arg(info.mtimeNs % 1000000000);
}

// The player's own file; vlpack-check lies beside it.
std::string OwnProgram() {
  std::string exe;
  return MachineFiles().RealPath("/proc/self/exe", exe) == 0 ? exe : std::string();
}

std::string OwnFolder() {
  const std::string exe = OwnProgram();
  // "/usr/bin/vellion" gives "/usr/bin"; a path with no slash, or an empty one, gives "".
  return exe.substr(0, exe.rfind('/') == std::string::npos ? 0 : exe.rfind('/'));
}

// When there is no slash, npos + 1 wraps to 0, so the whole path is returned; "/a/b.pkg" gives
// "b.pkg".
std::string FileNameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// `path` made absolute against the current folder, "." and ".." resolved
// as text.
std::string Absolute(const std::string& path) {
  std::string full = path;
  if (path.empty() || path[0] != '/') {
    std::string cwd;
    MachineFiles().CurrentFolder(cwd);
    full = cwd + '/' + path;
  }
  // cleanPath works on the text alone and follows no symlinks, so "/home/u/x/../y.pkg" becomes
  // "/home/u/y.pkg".
  return QDir::cleanPath(QString::fromStdString(full)).toStdString();
}

QJsonObject ReadCachedVerdict(const std::string& base) {
  std::string json;
  // A missing file, an unreadable one, one over 16 MiB or one that is not valid JSON all give an
  // empty object, which callers read as "no cached verdict".
  if (MachineFiles().ReadWhole(base + ".json", json, kCacheFileCap) != 0) return {};
  return QJsonDocument::fromJson(QByteArray::fromStdString(json)).object();
}

QString TitleOf(const std::string& path) {
  const QString name = QString::fromStdString(FileNameOf(path));
  if (IsDiscImagePath(path)) return name + QStringLiteral(" (disc image)");
  TPublicationFrame frame;
  // Disc images are named without being opened. Otherwise the frame's title wins, converted from
  // ANSI; failing that, the name loses its last extension, so "game.v2.pkg" gives "game.v2".
  if (ReadPublicationFrame(path, frame) && !frame.title.empty()) return AnsiToQString(frame.title);
  return name.lastIndexOf('.') < 0 ? name : name.left(name.lastIndexOf('.'));
}

// The widgets, the job queue and both timers share the window's lifetime. The timer callbacks
// capture `this`, which is why the destructor cancels them.
class TStartWindow : public QWidget {
 public:
  // `choice` is written only by Choose, and it must outlive the window.
  explicit TStartWindow(TStartChoice& choice) : choice_(choice) {
    setWindowTitle(QStringLiteral("Vellion Player"));
    setAccessibleName(QStringLiteral("Vellion Player"));
    setAcceptDrops(true);
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(QStringLiteral("Open a publication, a publication program or a disc image, or drop "
                                              "one here. Recently played:"));
    heading->setWordWrap(true);
    layout->addWidget(heading);

    list_ = new QListWidget;
    list_->setObjectName(QStringLiteral("recent"));
    list_->setAccessibleName(QStringLiteral("Recently played"));
    list_->setIconSize(QSize(96, 72));
    list_->setWordWrap(true);
    heading->setBuddy(list_);
    layout->addWidget(list_, 1);

    // The choices of the publication selected in the list.
    auto* choices = new QHBoxLayout;
    safe_ = new QCheckBox(QStringLiteral("&Safe mode"));
    safe_->setAccessibleDescription(kSafeSentence);
    zoom_ = new QComboBox;
    zoom_->setAccessibleName(QStringLiteral("Zoom"));
    for (const char* z : {"100%", "125%", "150%", "200%", "300%", "Fit the screen"}) zoom_->addItem(QString::fromLatin1(z));
    auto* zoomLabel = new QLabel(QStringLiteral("&Zoom:"));
    zoomLabel->setBuddy(zoom_);
    keyboard_ = new QCheckBox(QStringLiteral("&Keyboard access"));
    keyboard_->setAccessibleDescription(QStringLiteral("Every object of the page can be reached with Tab"));
    choices->addWidget(safe_);
    choices->addWidget(zoomLabel);
    choices->addWidget(zoom_);
    choices->addWidget(keyboard_);
    // The code page its texts are read in, for a publication whose letters
    // come out wrong (docs/code-pages.md).
    codePage_ = new QComboBox;
    codePage_->setAccessibleName(QStringLiteral("Code page"));
    // Each item carries its code page number as data, and the choices are stored and found by that
    // number rather than by the label.
    for (const auto& [number, name] : kCodePages) codePage_->addItem(QString::fromLatin1(name), number);
    auto* codePageLabel = new QLabel(QStringLiteral("&Code page:"));
    codePageLabel->setBuddy(codePage_);
    choices->addWidget(codePageLabel);
    choices->addWidget(codePage_);
    choices->addStretch(1);
    layout->addLayout(choices);
    suggestion_ = new QLabel;
    suggestion_->setWordWrap(true);
    suggestion_->hide();
    layout->addWidget(suggestion_);

    message_ = new QLabel;
    message_->setObjectName(QStringLiteral("message"));
    message_->setWordWrap(true);
    message_->setAccessibleName(QStringLiteral("Message"));
    message_->hide();
    layout->addWidget(message_);

    auto* buttons = new QHBoxLayout;
    auto* open = new QPushButton(QStringLiteral("&Open\u2026"));
    open->setAccessibleName(QStringLiteral("Open"));
    open->setAccessibleDescription(QStringLiteral("Choose a publication, a publication program or a disc image"));
    play_ = new QPushButton(QStringLiteral("&Play"));
    play_->setAccessibleName(QStringLiteral("Play"));
    play_->setDefault(true);
    buttons->addWidget(open);
    buttons->addStretch(1);
    buttons->addWidget(play_);
    layout->addLayout(buttons);

    QObject::connect(open, &QPushButton::clicked, this, [this] { OpenFile(); });
    QObject::connect(play_, &QPushButton::clicked, this, [this] { PlaySelected(); });
    QObject::connect(list_, &QListWidget::itemActivated, this, [this](QListWidgetItem*) { PlaySelected(); });
    // A row change reloads the widgets. The four change signals below then fire, but KeepChoices
    // ignores them while loading_ is set.
    QObject::connect(list_, &QListWidget::currentRowChanged, this, [this](int) { ShowChoices(); });
    QObject::connect(safe_, &QCheckBox::toggled, this, [this] { KeepChoices(); });
    QObject::connect(keyboard_, &QCheckBox::toggled, this, [this] { KeepChoices(); });
    QObject::connect(zoom_, &QComboBox::currentIndexChanged, this, [this] { KeepChoices(); });
    QObject::connect(codePage_, &QComboBox::currentIndexChanged, this, [this] { KeepChoices(); });

    for (const TRecentEntry& e : RecentPublications()) AddEntry(e.path);
    if (list_->count()) list_->setCurrentRow(0);
    // Called directly as well, because an empty list never emits currentRowChanged; with nothing
    // selected, every choice widget and Play are disabled.
    ShowChoices();
    list_->setFocus();
    resize(560, 460);
    // Starts the background queue; after this, a job starts only when the previous one has
    // finished.
    NextJob();
  }

  ~TStartWindow() override {
    // Cancelling both timers keeps their callbacks from running on a destroyed window, and ending
    // the job stops it writing into the cache.
    if (timer_) TheClock().CancelTimer(timer_);
    if (poll_) TheClock().CancelTimer(poll_);
    if (job_) Jobs().Terminate(job_, 0);
  }

 protected:
  // A measuring aid, like the headless `close` step: with
  // VL_EXIT_AFTER_FIRST_PAINT set, the run ends as soon as the window's first
  // paint has gone to the display (bench/start_window.cpp times that).
  void paintEvent(QPaintEvent* e) override {
    QWidget::paintEvent(e);
    // The exit runs whenever the variable is set, even to an empty value. It is queued so that
    // this paint finishes first, and because _exit runs no destructors, the job is ended by hand
    // first.
    if (MachineEnv().Get("VL_EXIT_AFTER_FIRST_PAINT"))
      QMetaObject::invokeMethod(this, [this] { if (job_) Jobs().Terminate(job_, 0); ::_exit(0); }, Qt::QueuedConnection);
  }
  // A local file is taken (the first, when several are dropped).
  static bool Takes(const QMimeData* data) {
    // Only the first URL is looked at: a drop whose first URL is remote is refused, even when a
    // later one is local.
    return data->hasUrls() && !data->urls().isEmpty() && data->urls()[0].isLocalFile();
  }
  void dragEnterEvent(QDragEnterEvent* e) override {
    if (Takes(e->mimeData())) e->acceptProposedAction();
  }
  void dragMoveEvent(QDragMoveEvent* e) override {
    if (Takes(e->mimeData())) e->acceptProposedAction();
  }
  void dropEvent(QDropEvent* e) override {
    if (!Takes(e->mimeData())) return;
    e->acceptProposedAction();
    // After the drag has ended: the source is told the drop was taken first.
    const std::string path = e->mimeData()->urls()[0].toLocalFile().toStdString();
    QMetaObject::invokeMethod(this, [this, path] { Choose(path, true); }, Qt::QueuedConnection);
  }

 private:
  static inline const QString kSafeSentence = QStringLiteral(
      "Safe mode plays the publication shut in: it reads only its own files, keeps what it writes in a folder of its "
      "own, and cannot start programs or reach the network.");

  std::string Selected() const {
    const QListWidgetItem* item = list_->currentItem();
    // The path as listed, not yet made absolute; an empty string means no selection.
    return item ? item->data(Qt::UserRole).toString().toStdString() : std::string();
  }

  void AddEntry(const std::string& path) {
    auto* item = new QListWidgetItem;
    item->setData(Qt::UserRole, QString::fromStdString(path));
    list_->addItem(item);
    Describe(item);
    // Every path is queued, fresh or not; NextJob skips the fresh ones.
    jobs_.push_back(path);
  }

  // Title, verdict and picture from the cache; a stale or missing one is
  // made again in the background.
  void Describe(QListWidgetItem* item) {
    const std::string path = item->data(Qt::UserRole).toString().toStdString();
    const std::string base = CacheBase(path);
    QString verdict = QStringLiteral("not checked yet");
    const QJsonObject o = ReadCachedVerdict(base);
    // The cached summary is shown only while its stamp matches the file's current size and time;
    // otherwise "not checked yet" stays until the job rewrites the cache.
    if (!o.isEmpty() && o.value("stamp").toString() == Stamp(path)) verdict = o.value("summary").toString();
    const QString title = TitleOf(path);
    item->setText(title + '\n' + verdict + '\n' + QString::fromStdString(path));
    // Screen readers get the title and the verdict, without the path.
    item->setData(Qt::AccessibleTextRole, title + QStringLiteral(", ") + verdict);
    std::string png;
    QPixmap picture;
    if (MachineFiles().ReadWhole(base + ".png", png, kCacheFileCap) == 0)
      picture.loadFromData(reinterpret_cast<const uchar*>(png.data()), static_cast<uint>(png.size()));
    // When the picture is missing or cannot be decoded, setIcon is not called, so a row being
    // described again keeps its earlier icon.
    if (!picture.isNull()) item->setIcon(QIcon(picture));
  }

  bool Fresh(const std::string& path) const {
    const std::string base = CacheBase(path);
    const QJsonObject o = ReadCachedVerdict(base);
    FileInfo info;
    // Needs both a matching verdict and a picture file, so a file whose headless run produced no
    // picture is queued again at the next start.
    return !o.isEmpty() && o.value("stamp").toString() == Stamp(path) && MachineFiles().Stat(base + ".png", info) == 0;
  }

  // The start window belongs to the player on the desktop, before any
  // publication runs: its jobs are the desktop machine's programs.
  static ProgramHost& Jobs() { return MachinePrograms(); }

  // Starts `program`, its output into `output`; `done` runs once it has
  // ended (or was ended after 30 seconds). False when it did not start.
  bool Run(const std::string& program, std::vector<std::string> args, const std::string& output,
           std::function<void()> done) {
    SpawnRequest request{program, std::move(args), {}, output};
    int error = 0;
    job_ = Jobs().Spawn(request, error);
    // When Spawn fails, no timer or watcher is set, and `done` never runs.
    if (!job_) return false;
    if (timer_) TheClock().CancelTimer(timer_);
    const int pid = job_;
    // The pid is captured, and the callback ends the job only if job_ still holds it. A limit that
    // fires after its job is over therefore does nothing.
    timer_ = TheClock().StartTimer(30000, [this, pid] {
      timer_ = 0;
      if (job_ == pid) Jobs().Terminate(pid, 0);
    });
    Watch(pid, std::move(done));
    return true;
  }

  void Watch(int pid, std::function<void()> done) {
    // Polls every 50 ms, rearming itself through Watch until Ended reports the process gone. job_
    // is cleared before `done` runs, so `done` may call Run for the next job.
    poll_ = TheClock().StartTimer(50, [this, pid, done = std::move(done)]() mutable {
      poll_ = 0;
      int code = 0;
      if (!Jobs().Ended(pid, code)) return Watch(pid, std::move(done));
      job_ = 0;
      done();
    });
  }

  // One publication at a time: its check by vlpack-check, then its first
  // page drawn by a headless run (in safe mode: a picture must not let a
  // publication do anything), each given 30 seconds.
  void NextJob() {
    while (!jobs_.empty() && Fresh(jobs_.front())) jobs_.pop_front();
    // Fresh entries are dropped before anything is spawned, so a list that is fully cached starts
    // no job.
    if (jobs_.empty()) return;
    const std::string path = jobs_.front();
    jobs_.pop_front();
    MachineFiles().MakeFolderTree(CacheFolder());
    const std::string base = CacheBase(path);
    // The stamp is taken before the runs. If the file changes during them, the stored stamp is the
    // old one and the file is checked again at the next start.
    const QString stamp = Stamp(path);
    Run(OwnFolder() + "/vlpack-check", {"check", "--json", path}, base + ".check", [this, path, base, stamp] {
      std::string out;
      MachineFiles().ReadWhole(base + ".check", out, kCacheFileCap);
      MachineFiles().Remove(base + ".check");
      QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(out)).object();
      QString summary = o.value("summary").toString();
      // When the output has no summary (the check crashed, was killed, or printed something other
      // than JSON), the row says "cannot be played: " followed by the error field.
      if (summary.isEmpty()) summary = QStringLiteral("cannot be played: ") + o.value("error").toString();
      // The script is the single step `close`: the run draws the first page, writes the screenshot
      // and ends.
      MachineFiles().WriteWhole(base + ".script", "close\n");
      Run(OwnProgram(),
          {"--headless", "--safe-unconfined", "--timeout", "20", "--script", base + ".script", "--screenshot",
           base + ".new.png", "--", path},
          "/dev/null", [this, path, base, stamp, summary] {
            MachineFiles().Remove(base + ".script");
            // The picture, scaled once, then the verdict that vouches for both.
            std::string shot;
            QImage page;
            if (MachineFiles().ReadWhole(base + ".new.png", shot, kCacheFileCap) == 0)
              page.loadFromData(reinterpret_cast<const uchar*>(shot.data()), static_cast<int>(shot.size()));
            MachineFiles().Remove(base + ".new.png");
            if (!page.isNull()) {
              QByteArray png;
              QBuffer buffer(&png);
              if (buffer.open(QIODevice::WriteOnly) &&
                  page.scaled(192, 144, Qt::KeepAspectRatio, Qt::SmoothTransformation).save(&buffer, "PNG"))
                MachineFiles().WriteWhole(base + ".png", png.toStdString());
            }
            MachineFiles().WriteWhole(
                base + ".json", QJsonDocument(QJsonObject{{"stamp", stamp}, {"summary", summary}}).toJson().toStdString());
            // Every row whose stored path equals this one, as text, is described again from the
            // new cache.
            for (int i = 0; i < list_->count(); ++i)
              if (list_->item(i)->data(Qt::UserRole).toString().toStdString() == path) Describe(list_->item(i));
            // Chains to the next queued file.
            NextJob();
          });
    });
  }

  void ShowChoices() {
    const std::string path = Selected();
    const bool any = !path.empty();
    for (QWidget* w : std::initializer_list<QWidget*>{safe_, zoom_, keyboard_, codePage_, play_}) w->setEnabled(any);
    // While loading_ is set, the change signals raised by the setters below do not write values
    // back to the settings.
    loading_ = true;
    Choices().beginGroup(Hash(path));
    // With no kept value, safe mode defaults to checked for a file from the web. The note below is
    // shown for such a file even when a kept choice has turned safe mode off.
    const bool suggested = any && CameFromTheWeb(path);
    safe_->setChecked(Choices().value("safe", suggested).toBool());
    // A stored zoom that is not among the items gives -1, and max(0, …) falls back to "100%"; an
    // unknown code page falls back to "Automatic" the same way.
    zoom_->setCurrentIndex(std::max(0, zoom_->findText(Choices().value("zoom", "100%").toString())));
    keyboard_->setChecked(Choices().value("keyboard", false).toBool());
    codePage_->setCurrentIndex(std::max(0, codePage_->findData(Choices().value("codepage", 0).toInt())));
    Choices().endGroup();
    loading_ = false;
    suggestion_->setVisible(suggested);
    if (suggested)
      suggestion_->setText(QStringLiteral("This file came from the Downloads folder or the web: safe mode is suggested. ") +
                           kSafeSentence);
  }

  void KeepChoices() {
    const std::string path = Selected();
    if (loading_ || path.empty()) return;
    Choices().beginGroup(Hash(path));
    // The path is stored as well, because the group name is only its hash.
    Choices().setValue("path", QString::fromStdString(path));
    Choices().setValue("safe", safe_->isChecked());
    Choices().setValue("zoom", zoom_->currentText());
    Choices().setValue("keyboard", keyboard_->isChecked());
    Choices().setValue("codepage", codePage_->currentData().toInt());
    Choices().endGroup();
    // Written at once: the run that follows replaces this process through execv, which runs no
    // destructors.
    Choices().sync();
  }

  void OpenFile() {
    const QString file = QFileDialog::getOpenFileName(
        this, QStringLiteral("Open a publication"), QString::fromStdString(MachineEnv().HomeFolder()),
        QStringLiteral("Publications and disc images (*.pkg *.exe *.iso *.cue *.PKG *.EXE *.ISO *.CUE);;All files (*)"));
    // Cancelling the dialog gives an empty name, and nothing happens.
    if (!file.isEmpty()) Choose(file.toStdString(), true);
  }

  void PlaySelected() {
    if (!Selected().empty()) Choose(Selected(), false);
  }

  // Plays `path` with the choices kept for it; a file that cannot be played
  // is said so, in the window, and nothing else happens.
  void Choose(const std::string& given, bool) {
    // The kept choices and the recently-used entry are keyed by this absolute form.
    const std::string path = Absolute(given);
    // When the file cannot be played, the window stays open, and the message is announced to
    // accessibility tools as an alert.
    const std::string why = WhyNotPlayable(path);
    if (!why.empty()) {
      const QString text = QStringLiteral("%1 cannot be played: %2")
                               .arg(QString::fromStdString(FileNameOf(path)), QString::fromStdString(why));
      message_->setText(text);
      message_->setAccessibleDescription(text);
      message_->show();
      QAccessibleEvent ev(message_, QAccessible::Alert);
      QAccessible::updateAccessibility(&ev);
      return;
    }
    Choices().beginGroup(Hash(path));
    choice_.path = path;
    // A file never played before takes safe mode when it came from the web.
    choice_.safe = Choices().value("safe", CameFromTheWeb(path)).toBool();
    const QString zoom = Choices().value("zoom", "100%").toString();
    // "Fit the screen" becomes "fit" and "100%" becomes no option. "150%" is chopped to "150",
    // giving 1.5 and the text "1.5"; "125%" gives "1.25".
    choice_.zoom = zoom == QLatin1String("Fit the screen") ? "fit"
                   : zoom == QLatin1String("100%")          ? ""
                                                            : QString::number(zoom.chopped(1).toDouble() / 100).toStdString();
    choice_.keyboard = Choices().value("keyboard", false).toBool();
    choice_.codePage = Choices().value("codepage", 0).toInt();
    Choices().endGroup();
    // RunStartWindow reads chosen_ once exec returns; closing the last window quits the event
    // loop.
    chosen_ = true;
    close();
  }

 public:
  bool chosen_ = false;

 private:
  TStartChoice& choice_;
  QListWidget* list_ = nullptr;
  QCheckBox* safe_ = nullptr;
  QComboBox* zoom_ = nullptr;
  QCheckBox* keyboard_ = nullptr;
  QComboBox* codePage_ = nullptr;
  QLabel* suggestion_ = nullptr;
  QLabel* message_ = nullptr;
  QPushButton* play_ = nullptr;
  bool loading_ = false;
  std::deque<std::string> jobs_;
  int job_ = 0;  // the process of the job running
  // The 30-second limit of the running job, or 0; poll_ is its 50 ms watcher, also 0 when there is
  // none.
  Clock::TimerId timer_ = 0;
  Clock::TimerId poll_ = 0;
};

}  // namespace

// Options in a fixed order, then "--", so a path beginning with "-" is still taken as the file.
// Safe mode, zoom "1.5" and code page 1251 give
// {"--safe","--zoom","1.5","--codepage","1251","--",path}; code page 0 adds no option.
std::vector<std::string> StartChoiceArguments(const TStartChoice& c) {
  std::vector<std::string> out;
  if (c.safe) out.push_back("--safe");
  if (!c.zoom.empty()) out.insert(out.end(), {"--zoom", c.zoom});
  if (c.keyboard) out.push_back("--keyboard");
  if (c.codePage > 0) out.insert(out.end(), {"--codepage", std::to_string(c.codePage)});
  out.insert(out.end(), {"--", c.path});
  return out;
}

bool CameFromTheWeb(const std::string& path) {
  // Asked for its size alone: the address itself does not matter.
  if (::getxattr(path.c_str(), "user.xdg.origin.url", nullptr, 0) > 0) return true;
  // The trailing "/" keeps "/home/u/Downloads2/x" from matching "/home/u/Downloads". rfind(…, 0)
  // == 0 is a prefix test on both absolute texts.
  const std::string downloads = Absolute(MachineEnv().UserFolderOf(UserFolder::Downloads)) + '/';
  return Absolute(path).rfind(downloads, 0) == 0;
}

std::string WhyNotPlayable(const std::string& path) {
  FileInfo info;
  // The error number is turned into its text, such as "No such file or directory".
  if (int err = MachineFiles().Stat(path, info)) return std::strerror(err);
  if (info.kind != FileKind::File) return "it is not a file";
  std::unique_ptr<FileReader> in;
  // Readability is checked before any probing; `in` is also used below to read the first two
  // bytes.
  if (int err = MachineFiles().OpenRead(path, in)) return std::strerror(err);
  if (IsDiscImagePath(path)) {
    std::string why;
    return TDiscImage::Open(path, why) ? std::string() : "the disc image " + why;
  }
  TPackage probe;
  // A plain open is tried first, then an open with the second argument true; either success
  // counts.
  const bool ok = probe.OpenPackage(Utf8ToAnsi(path)) == kPackageOpen ||
                  probe.OpenPackage(Utf8ToAnsi(path), true) == kPackageOpen;
  probe.ClosePackage(false);
  if (ok) return {};
  std::string head;
  // A file shorter than two bytes leaves `head` different from "MZ", the signature that opens
  // Windows executables.
  ReadUpTo(*in, head, 2);
  if (head == "MZ") return "it is a Windows program of another kind, not a publication";
  if (info.size == 0) return "the file is empty";
  return "it is not a publication (no package at its end), or the package is damaged";
}

bool RunStartWindow(int argc, char** argv, TStartChoice& choice) {
  // QApplication sees only argv[0], so none of the player's own options reach Qt.
  int qargc = 1;
  QApplication app(qargc, argv);
  app.setApplicationDisplayName(QStringLiteral("Vellion Player"));
  app.setDesktopFileName(QStringLiteral("vellion"));
  bool chosen = false;
  {
    TStartWindow window(choice);
    window.show();
    QObject::connect(&app, &QApplication::lastWindowClosed, &app, &QApplication::quit);
    app.exec();
    chosen = window.chosen_;
  }
  // Noted only after a choice; a failure to write the recently-used list is not reported.
  if (chosen) AddRecentPublication(choice.path);
  return chosen;
}

}  // namespace vl
