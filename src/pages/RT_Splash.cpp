/*
 * Builds the splash window and manages the one splash shown while a publication starts. The
 * constructor decodes the package's picture into a label, or falls back to the "please wait" text,
 * puts a progress bar under it, centres the window on the primary screen and records the creation
 * time. The `splash` participant creates the shared splash once the package is open,
 * StartSplashProgress moves its bar, and CloseStartSplash (also run at destroy) waits out the
 * minimum time, fills the bar and schedules deletion. gStartSplash is a QPointer, so each entry
 * point does nothing once the window is gone.
 */
#include "pages/RT_Splash.h"

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

#include <QPointer>

#include "images/VL_ImageLib.h"
#include "pages/RT_Main.h"
#include "runtime/Clock.h"
#include "runtime/Lifecycle.h"
#include "runtime/Package.h"

namespace vl {
namespace {
constexpr int kProgressMax = 110;
constexpr int kMinimumShowMs = 1500;
}  // namespace

TSplashScreenForm::TSplashScreenForm(QWidget* owner, const std::string& picture, const AnsiString& pleaseWait)
    : QWidget(owner, Qt::SplashScreen | Qt::FramelessWindowHint) {
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(3, 3, 3, 4);
  lay->setSpacing(4);
  auto* label = new QLabel(this);
  if (!picture.empty()) {
    TVLImageView view;
    view.LoadFromMemory(picture);
    if (!view.BadImage() && !view.Bitmap().Image().isNull()) {
      label->setPixmap(QPixmap::fromImage(view.Bitmap().Image()));
      hasPicture_ = true;
    }
  }
  if (!hasPicture_) {
    label->setText(AnsiToQString(pleaseWait));
    label->setContentsMargins(12, 12, 12, 0);
  }
  lay->addWidget(label);
  bar_ = new QProgressBar(this);
  bar_->setRange(0, kProgressMax);
  bar_->setTextVisible(false);
  bar_->setFixedHeight(hasPicture_ ? 19 : 35);
  lay->addWidget(bar_);
  adjustSize();
  if (QScreen* s = QGuiApplication::primaryScreen()) move(s->geometry().center() - rect().center());
  shownAt_ = TheClock().NowMs();
}

void TSplashScreenForm::SetProgress(int position) {
  // Out-of-range positions are clamped, so 150 shows as 110 and -5 as 0. The repaint draws the bar
  // at once, without waiting for the event loop.
  bar_->setValue(position < 0 ? 0 : (position > kProgressMax ? kProgressMax : position));
  if (isVisible()) bar_->repaint();
}

int TSplashScreenForm::Progress() const { return bar_->value(); }

void TSplashScreenForm::CloseSplash() {
  if (hasPicture_) {
    // A splash created at 1000 ms and closed at 1800 ms gets left = 1000 + 1500 - 1800 = 700 and
    // sleeps 700 ms. One closed after 2500 ms does not wait, and a text-only splash never waits.
    int64_t left = shownAt_ + kMinimumShowMs - TheClock().NowMs();
    if (left > 0) TheClock().Sleep(left);
  }
  if (isVisible()) {
    bar_->setValue(kProgressMax);
    bar_->repaint();
    TheClock().Sleep(100);
  }
  close();
}

namespace {

QPointer<TSplashScreenForm> gStartSplash;

void ShowStartSplash(LifecycleContext& ctx) {
  // Any earlier splash is closed first, so at most one is shared.
  CloseStartSplash();
  if (ctx.headless || !ctx.package || !WorkForm()) return;
  const PackageHeader& h = ctx.package->Header();
  std::string data;
  if (h.SplashImage.empty() || ctx.package->LoadEntryToMemory(h.SplashImage, data) != kLoadOk) return;
  gStartSplash = new TSplashScreenForm(WorkForm(), data, AnsiString());
  gStartSplash->show();
  // Lets the splash paint before the publication's reading continues.
  QCoreApplication::processEvents();
}

const LifecycleRegistrar kSplash("splash", [](LifecycleParticipant& p) {
  p.opened = ShowStartSplash;
  p.destroy = [](LifecycleContext&) { CloseStartSplash(); };
});

}  // namespace

void StartSplashProgress(int percent) {
  if (gStartSplash) gStartSplash->SetProgress(percent);
}

void CloseStartSplash() {
  if (!gStartSplash) return;
  // The global is cleared before CloseSplash sleeps, so calls made meanwhile find no splash.
  TSplashScreenForm* s = gStartSplash;
  gStartSplash = nullptr;
  s->CloseSplash();
  s->deleteLater();
}

}  // namespace vl
