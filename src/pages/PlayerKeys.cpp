// The keys every player has, in windowed runs, offered after the
// publication's own (keys.page takes the page's hot-keys first, and a menu's
// MENUKEY= shortcut never reaches the window): a publication that uses one
// of these keys keeps it.
//   Alt+Enter        full screen on and off
//   Ctrl with + / -  zoom in and out in the browsers' steps; Ctrl+0 back to 100%
//   Ctrl+F5          a picture of the page, as PNG, in the user's pictures folder
#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QLabel>

#include "pages/RT_Main.h"
#include "platform/LiveZoom.h"
#include "runtime/Ansi.h"
#include "runtime/Clock.h"
#include "runtime/Lifecycle.h"
#include "runtime/MachineFiles.h"

namespace vl {
namespace {

bool Windowed() {
  const QString p = QGuiApplication::platformName();
  return p != "offscreen" && p != "minimal";
}

// A short notice at the top of the page, gone after three seconds; screen
// readers hear it (it is an alert).
void Notice(TWorkForm& form, const QString& text) {
  static QLabel* label = nullptr;
  static Clock::TimerId timer = 0;
  if (!label) {
    label = new QLabel(&form);
    label->setObjectName(QStringLiteral("playerNotice"));
    label->setAccessibleName(QStringLiteral("Notice"));
    label->setStyleSheet(QStringLiteral("QLabel { background: #303030; color: white; padding: 6px; border-radius: 4px; }"));
    QObject::connect(label, &QObject::destroyed, [] {
      label = nullptr;
      if (timer) TheClock().CancelTimer(timer);
      timer = 0;
    });
  }
  label->setText(text);
  label->setAccessibleDescription(text);
  label->adjustSize();
  label->move(std::max(0, (form.width() - label->width()) / 2), 8);
  label->show();
  label->raise();
  if (timer) TheClock().CancelTimer(timer);
  timer = TheClock().StartTimer(3000, [] {
    timer = 0;
    if (label) label->hide();
  });
}

QString PicturesFolder() {
  return QFile::decodeName(QByteArray::fromStdString(MachineEnv().UserFolderOf(UserFolder::Pictures)));
}

// "<title> 2026-12-14 02-20-31.png"; a title's characters that a file name
// should not hold become "_".
QString ShotName(const TWorkForm& form) {
  QString title = AnsiToQString(form.Settings().title).trimmed();
  if (title.isEmpty()) title = QStringLiteral("Vellion");
  for (QChar& c : title)
    if (c == '/' || c == '\\' || c == ':' || c.unicode() < 0x20) c = '_';
  if (title.startsWith('.')) title.prepend('_');
  const QDateTime now = QDateTime::fromMSecsSinceEpoch(MachineEnv().WallTimeNs() / 1000000);
  return title.left(80) + now.toString(QStringLiteral(" yyyy-MM-dd hh-mm-ss")) +
         QStringLiteral(".png");
}

void TakePicture(TWorkForm& form) {
  FileSystem& files = MachineFiles();
  const QString folder = PicturesFolder();
  files.MakeFolderTree(QFile::encodeName(folder).toStdString());
  QString path = folder + '/' + ShotName(form);
  FileInfo info;
  for (int n = 2; files.Stat(QFile::encodeName(path).toStdString(), info) == 0 && n < 100; ++n)
    path = folder + '/' + ShotName(form).chopped(4) + QStringLiteral(" (%1).png").arg(n);
  // Whole or not at all: written beside its name and renamed.
  QByteArray png;
  QBuffer buffer(&png);
  const QImage shot = form.Screenshot();
  const bool ok = buffer.open(QIODevice::WriteOnly) && shot.save(&buffer, "PNG") &&
                  files.WriteWhole(QFile::encodeName(path).toStdString(),
                                   std::string_view(png.constData(), static_cast<size_t>(png.size()))) == 0;
  Notice(form, ok ? QStringLiteral("Picture of the page saved: %1").arg(path)
                  : QStringLiteral("The picture of the page could not be saved in %1").arg(folder));
}

bool PlayerKey(int key, unsigned modifiers) {
  TWorkForm* form = WorkForm();
  if (!form || !Windowed() || !form->Started()) return false;
  const auto mods = Qt::KeyboardModifiers(static_cast<int>(modifiers)) &
                    (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) && mods == Qt::AltModifier) {
    if (form->isFullScreen()) form->showNormal();
    else form->showFullScreen();
    return true;
  }
  const bool ctrl = (mods & Qt::ControlModifier) && !(mods & (Qt::AltModifier | Qt::MetaModifier));
  if (ctrl && (key == Qt::Key_Plus || key == Qt::Key_Equal || key == Qt::Key_Minus || key == Qt::Key_0)) {
    const double to = key == Qt::Key_0 ? 1.0 : NextZoomStep(LiveZoom(), key != Qt::Key_Minus);
    if (SetLiveZoom(to)) Notice(*form, QStringLiteral("Zoom %1%").arg(qRound(LiveZoom() * 100)));
    return true;
  }
  if (key == Qt::Key_F5 && mods == Qt::ControlModifier) {
    TakePicture(*form);
    return true;
  }
  return false;
}

const LifecycleRegistrar kPlayerKeys("keys.player", [](LifecycleParticipant& p) { p.key = PlayerKey; });

}  // namespace
}  // namespace vl
