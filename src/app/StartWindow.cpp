#include "app/StartWindow.h"

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>

#include "app/RecentFiles.h"
#include "runtime/Ansi.h"
#include "runtime/Clock.h"
#include "runtime/DiscImage.h"
#include "runtime/Package.h"
#include "runtime/PublicationFrame.h"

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

QString Xdg(const char* var, const QString& fallback) {
  const QString v = qEnvironmentVariable(var);
  return v.startsWith('/') ? v : QDir::homePath() + fallback;
}

QString Hash(const std::string& path) {
  return QString::fromLatin1(QCryptographicHash::hash(QByteArray::fromStdString(path), QCryptographicHash::Sha1).toHex());
}

QString CacheFolder() { return Xdg("XDG_CACHE_HOME", "/.cache") + QStringLiteral("/vellion/start"); }

// The choices kept for each publication, by its path.
QSettings& Choices() {
  static QSettings s(Xdg("XDG_CONFIG_HOME", "/.config") + QStringLiteral("/vellion/publications.ini"),
                     QSettings::IniFormat);
  return s;
}

// What makes a cached picture and verdict stale: the file's size and time.
QString Stamp(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  return QStringLiteral("%1:%2.%3").arg(st.st_size).arg(st.st_mtim.tv_sec).arg(st.st_mtim.tv_nsec);
}

// The player's own folder, where vlpack-check lies beside it.
QString OwnFolder() {
  char own[4096];
  const ssize_t n = ::readlink("/proc/self/exe", own, sizeof own - 1);
  if (n <= 0) return {};
  const QString exe = QString::fromLocal8Bit(own, static_cast<int>(n));
  return exe.left(exe.lastIndexOf('/'));
}

QString OwnProgram() {
  char own[4096];
  const ssize_t n = ::readlink("/proc/self/exe", own, sizeof own - 1);
  return n > 0 ? QString::fromLocal8Bit(own, static_cast<int>(n)) : QString();
}

QString TitleOf(const std::string& path) {
  if (IsDiscImagePath(path)) return QFileInfo(QString::fromStdString(path)).fileName() + QStringLiteral(" (disc image)");
  TPublicationFrame frame;
  if (ReadPublicationFrame(path, frame) && !frame.title.empty()) return AnsiToQString(frame.title);
  return QFileInfo(QString::fromStdString(path)).completeBaseName();
}

class TStartWindow : public QWidget {
 public:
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
    QObject::connect(list_, &QListWidget::currentRowChanged, this, [this](int) { ShowChoices(); });
    QObject::connect(safe_, &QCheckBox::toggled, this, [this] { KeepChoices(); });
    QObject::connect(keyboard_, &QCheckBox::toggled, this, [this] { KeepChoices(); });
    QObject::connect(zoom_, &QComboBox::currentIndexChanged, this, [this] { KeepChoices(); });
    QObject::connect(codePage_, &QComboBox::currentIndexChanged, this, [this] { KeepChoices(); });

    for (const TRecentEntry& e : RecentPublications()) AddEntry(e.path);
    if (list_->count()) list_->setCurrentRow(0);
    ShowChoices();
    list_->setFocus();
    resize(560, 460);
    NextJob();
  }

  ~TStartWindow() override {
    if (timer_) TheClock().CancelTimer(timer_);
    if (job_) {
      job_->kill();
      job_->waitForFinished(2000);
    }
  }

 protected:
  // A measuring aid, like the headless `close` step: with
  // VL_EXIT_AFTER_FIRST_PAINT set, the run ends as soon as the window's first
  // paint has gone to the display (bench/start_window.cpp times that).
  void paintEvent(QPaintEvent* e) override {
    QWidget::paintEvent(e);
    if (qEnvironmentVariableIsSet("VL_EXIT_AFTER_FIRST_PAINT"))
      QMetaObject::invokeMethod(this, [this] { if (job_) job_->kill(); ::_exit(0); }, Qt::QueuedConnection);
  }
  // A local file is taken (the first, when several are dropped).
  static bool Takes(const QMimeData* data) {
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
    return item ? item->data(Qt::UserRole).toString().toStdString() : std::string();
  }

  void AddEntry(const std::string& path) {
    auto* item = new QListWidgetItem;
    item->setData(Qt::UserRole, QString::fromStdString(path));
    list_->addItem(item);
    Describe(item);
    jobs_.push_back(path);
  }

  // Title, verdict and picture from the cache; a stale or missing one is
  // made again in the background.
  void Describe(QListWidgetItem* item) {
    const std::string path = item->data(Qt::UserRole).toString().toStdString();
    const QString base = CacheFolder() + '/' + Hash(path);
    QString verdict = QStringLiteral("not checked yet");
    QFile f(base + QStringLiteral(".json"));
    if (f.open(QIODevice::ReadOnly)) {
      const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
      if (o.value("stamp").toString() == Stamp(path)) verdict = o.value("summary").toString();
    }
    const QString title = TitleOf(path);
    item->setText(title + '\n' + verdict + '\n' + QString::fromStdString(path));
    item->setData(Qt::AccessibleTextRole, title + QStringLiteral(", ") + verdict);
    const QPixmap picture(base + QStringLiteral(".png"));
    if (!picture.isNull()) item->setIcon(QIcon(picture));
  }

  bool Fresh(const std::string& path) const {
    QFile f(CacheFolder() + '/' + Hash(path) + QStringLiteral(".json"));
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
    return o.value("stamp").toString() == Stamp(path) && QFileInfo::exists(CacheFolder() + '/' + Hash(path) + ".png");
  }

  // One publication at a time: its check by vlpack-check, then its first
  // page drawn by a headless run (in safe mode: a picture must not let a
  // publication do anything), each given 30 seconds.
  void NextJob() {
    while (!jobs_.empty() && Fresh(jobs_.front())) jobs_.pop_front();
    if (jobs_.empty()) return;
    const std::string path = jobs_.front();
    jobs_.pop_front();
    QDir().mkpath(CacheFolder());
    const QString base = CacheFolder() + '/' + Hash(path);
    const QString stamp = Stamp(path);
    auto* check = new QProcess(this);
    job_ = check;
    check->setProgram(OwnFolder() + QStringLiteral("/vlpack-check"));
    check->setArguments({QStringLiteral("check"), QStringLiteral("--json"), QString::fromStdString(path)});
    Guard(check);
    QObject::connect(check, &QProcess::finished, this, [this, check, path, base, stamp] {
      QJsonObject o = QJsonDocument::fromJson(check->readAllStandardOutput()).object();
      QString summary = o.value("summary").toString();
      if (summary.isEmpty()) summary = QStringLiteral("cannot be played: ") + o.value("error").toString();
      check->deleteLater();
      QFile script(base + QStringLiteral(".script"));
      if (script.open(QIODevice::WriteOnly)) script.write("close\n");
      script.close();
      auto* shot = new QProcess(this);
      job_ = shot;
      shot->setProgram(OwnProgram());
      shot->setArguments({QStringLiteral("--headless"), QStringLiteral("--safe-unconfined"), QStringLiteral("--timeout"),
                          QStringLiteral("20"), QStringLiteral("--script"), base + QStringLiteral(".script"),
                          QStringLiteral("--screenshot"), base + QStringLiteral(".new.png"), QStringLiteral("--"),
                          QString::fromStdString(path)});
      Guard(shot);
      QObject::connect(shot, &QProcess::finished, this, [this, shot, path, base, stamp, summary] {
        shot->deleteLater();
        job_ = nullptr;
        QFile::remove(base + QStringLiteral(".script"));
        // The picture, scaled once, then the verdict that vouches for both.
        QImage page(base + QStringLiteral(".new.png"));
        QFile::remove(base + QStringLiteral(".new.png"));
        if (!page.isNull()) {
          QSaveFile png(base + QStringLiteral(".png"));
          if (png.open(QIODevice::WriteOnly) &&
              page.scaled(192, 144, Qt::KeepAspectRatio, Qt::SmoothTransformation).save(&png, "PNG"))
            png.commit();
        }
        QSaveFile json(base + QStringLiteral(".json"));
        if (json.open(QIODevice::WriteOnly)) {
          json.write(QJsonDocument(QJsonObject{{"stamp", stamp}, {"summary", summary}}).toJson());
          json.commit();
        }
        for (int i = 0; i < list_->count(); ++i)
          if (list_->item(i)->data(Qt::UserRole).toString().toStdString() == path) Describe(list_->item(i));
        NextJob();
      });
      shot->start();
    });
    check->start();
  }

  void Guard(QProcess* p) {
    p->setProcessChannelMode(QProcess::SeparateChannels);
    p->setStandardErrorFile(QProcess::nullDevice());
    if (timer_) TheClock().CancelTimer(timer_);
    timer_ = TheClock().StartTimer(30000, [this, p] {
      timer_ = 0;
      if (job_ == p) p->kill();
    });
  }

  void ShowChoices() {
    const std::string path = Selected();
    const bool any = !path.empty();
    for (QWidget* w : std::initializer_list<QWidget*>{safe_, zoom_, keyboard_, codePage_, play_}) w->setEnabled(any);
    loading_ = true;
    Choices().beginGroup(Hash(path));
    const bool suggested = any && CameFromTheWeb(path);
    safe_->setChecked(Choices().value("safe", suggested).toBool());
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
    Choices().setValue("path", QString::fromStdString(path));
    Choices().setValue("safe", safe_->isChecked());
    Choices().setValue("zoom", zoom_->currentText());
    Choices().setValue("keyboard", keyboard_->isChecked());
    Choices().setValue("codepage", codePage_->currentData().toInt());
    Choices().endGroup();
    Choices().sync();
  }

  void OpenFile() {
    const QString file = QFileDialog::getOpenFileName(
        this, QStringLiteral("Open a publication"), QDir::homePath(),
        QStringLiteral("Publications and disc images (*.pkg *.exe *.iso *.cue *.PKG *.EXE *.ISO *.CUE);;All files (*)"));
    if (!file.isEmpty()) Choose(file.toStdString(), true);
  }

  void PlaySelected() {
    if (!Selected().empty()) Choose(Selected(), false);
  }

  // Plays `path` with the choices kept for it; a file that cannot be played
  // is said so, in the window, and nothing else happens.
  void Choose(const std::string& given, bool) {
    const std::string path = QFileInfo(QString::fromStdString(given)).absoluteFilePath().toStdString();
    const std::string why = WhyNotPlayable(path);
    if (!why.empty()) {
      const QString text = QStringLiteral("%1 cannot be played: %2")
                               .arg(QFileInfo(QString::fromStdString(path)).fileName(), QString::fromStdString(why));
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
    choice_.zoom = zoom == QLatin1String("Fit the screen") ? "fit"
                   : zoom == QLatin1String("100%")          ? ""
                                                            : QString::number(zoom.chopped(1).toDouble() / 100).toStdString();
    choice_.keyboard = Choices().value("keyboard", false).toBool();
    choice_.codePage = Choices().value("codepage", 0).toInt();
    Choices().endGroup();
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
  QProcess* job_ = nullptr;
  Clock::TimerId timer_ = 0;
};

}  // namespace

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
  QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  if (downloads.isEmpty() || downloads == QDir::homePath()) downloads = QDir::homePath() + QStringLiteral("/Downloads");
  const QString file = QFileInfo(QString::fromStdString(path)).absoluteFilePath();
  return file.startsWith(QDir(downloads).absolutePath() + '/');
}

std::string WhyNotPlayable(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::strerror(errno);
  if (!S_ISREG(st.st_mode)) return "it is not a file";
  if (::access(path.c_str(), R_OK) != 0) return std::strerror(errno);
  if (IsDiscImagePath(path)) {
    std::string why;
    return TDiscImage::Open(path, why) ? std::string() : "the disc image " + why;
  }
  TPackage probe;
  const bool ok = probe.OpenPackage(Utf8ToAnsi(path)) == kPackageOpen ||
                  probe.OpenPackage(Utf8ToAnsi(path), true) == kPackageOpen;
  probe.ClosePackage(false);
  if (ok) return {};
  std::ifstream f(path, std::ios::binary);
  char head[2] = {};
  f.read(head, 2);
  if (head[0] == 'M' && head[1] == 'Z') return "it is a Windows program of another kind, not a publication";
  if (st.st_size == 0) return "the file is empty";
  return "it is not a publication (no package at its end), or the package is damaged";
}

bool RunStartWindow(int argc, char** argv, TStartChoice& choice) {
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
  if (chosen) AddRecentPublication(choice.path);
  return chosen;
}

}  // namespace vl
