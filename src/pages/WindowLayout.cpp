// The main window's layout: its frame, size and place on the screen as the
// window style, WINDOWPROPS= and WINDOWPOS= ask (the saved placement is the
// `placement` participant's, pages/PlacementLifecycle.cpp), and what follows
// its moves and sizes.
#include <QApplication>
#include <QGridLayout>
#include <QMoveEvent>
#include <QScreen>

#include "actions/DateTime.h"
#include "actions/Vars.h"
#include "images/PictureCache.h"
#include "pages/PageView.h"
#include "pages/RT_Main.h"
#include "platform/ScreenScale.h"

namespace vl {
namespace {

// ColorToRgb's value holds red in the low byte, then green, then blue: 0x00FF8000 gives red 0x00,
// green 0x80, blue 0xFF.
QColor ToQColor(TColor c) {
  c = ColorToRgb(c);
  return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

}  // namespace

// Sides below 1 become 1. Without a screen, a 1024×768 work area is assumed. Clearing the window's
// minimum and maximum first lets an earlier setFixedSize give way to the new size.
void TWorkForm::LayoutWindow(int width, int height) {
  const TPublicationSettings& s = Settings();
  width = std::max(1, width);
  height = std::max(1, height);
  QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  QRect work = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  QRect whole = screen ? screen->geometry() : work;
  QWidget* client = centralWidget();
  QPalette pal = client->palette();
  const int style = s.windowStyle;
  // A chained load rebuilds the window from a sizeable frame, and keeps its
  // place unless the closing publication was full screen.
  setMinimumSize(0, 0);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  const bool keepPlace = chained_ && !(chainOptions_ & kChainFromFullScreen) && isVisible();
  const QPoint oldPos = pos();
  pubRect_ = QRect(0, 0, width, height);
  area_->SetPublicationRect(pubRect_);
  // Any order other than 1 (on top) or 2 (on bottom) is stored as 0.
  windowOrder_ = (s.windowOrder == 1 || s.windowOrder == 2) ? s.windowOrder : 0;
  setWindowFlag(Qt::WindowStaysOnTopHint, windowOrder_ == 1);
  setWindowFlag(Qt::WindowStaysOnBottomHint, windowOrder_ == 2);
  if (CoversScreen(style)) {
    // A page scaled to fill the screen sits between black bands.
    pal.setColor(QPalette::Window, style == kWindowFullScreen && StartScaleFillsScreen() && !s.screenAutoSize
                                       ? QColor(Qt::black)
                                       : ToQColor(s.bkndColor));
    ApplyWindowProps(0);
    if (s.screenAutoSize) {
      area_->setMinimumSize(0, 0);
      area_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
      area_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    } else {
      area_->setFixedSize(width, height);
    }
    // Full screen takes the whole screen; the other covering styles take only the available work
    // area.
    setGeometry(style == kWindowFullScreen ? whole : work);
  } else {
    pal.setColor(QPalette::Window, QApplication::palette().color(QPalette::Button));
    ApplyWindowProps(style == kWindowShaped ? 0 : s.windowProps);
    if (style == kWindowNormal && s.screenAutoSize) {
      area_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
      area_->setMinimumSize(1, 1);
    } else {
      area_->setFixedSize(width, height);
    }
    // The client's minimum size is raised for a moment so that the resize cannot leave it smaller
    // than the page, capped at the work area, and is then released.
    client->setMinimumSize(std::min(width, work.width()), std::min(height, work.height()));
    resize(std::min(width, work.width()), std::min(height, work.height()));
    client->setMinimumSize(0, 0);
    const int w = frameGeometry().width(), h = frameGeometry().height();
    const int p = s.windowPos;
    // Positions 3–5 go to the left edge, 6–8 to the right edge and the rest are centred; for the
    // top, 1, 3 and 6 go to the top edge, 2, 5 and 8 to the bottom and the rest are centred. With
    // p = 8, a work area 1920 wide and a window 800 wide, left = 1919 + 1 − 800 = 1120.
    int left = (p == 3 || p == 4 || p == 5) ? 0
               : (p == 6 || p == 7 || p == 8) ? work.right() + 1 - w
                                              : work.width() / 2 - w / 2;
    int top = (p == 1 || p == 3 || p == 6) ? 0
              : (p == 2 || p == 5 || p == 8) ? work.bottom() + 1 - h
                                             : work.height() / 2 - h / 2;
    // The saved placement, if any, is the `placement` participant's, at start.
    move(keepPlace ? oldPos : QPoint(left, top));
    if (!(s.windowProps & kPropSizeable) && style == kWindowNormal && !s.screenAutoSize) setFixedSize(size());
  }
  client->setPalette(pal);
}

// The close, minimise and maximise buttons come only with the system menu; without a title bar the
// window is frameless. setWindowFlags replaces every flag, so the stay-on-top and stay-on-bottom
// flags that LayoutWindow set are read back and kept.
void TWorkForm::ApplyWindowProps(int bits) {
  Qt::WindowFlags f = Qt::Window | Qt::CustomizeWindowHint;
  if (bits & kPropTitleBar) f |= Qt::WindowTitleHint;
  if (bits & kPropSystemMenu) {
    f |= Qt::WindowSystemMenuHint;
    if (!(bits & kPropNoClose)) f |= Qt::WindowCloseButtonHint;
    if (bits & kPropMinimiseBox) f |= Qt::WindowMinimizeButtonHint;
    if (bits & kPropMaximiseBox) f |= Qt::WindowMaximizeButtonHint;
  }
  if (!(bits & kPropTitleBar)) f |= Qt::FramelessWindowHint;
  const Qt::WindowFlags keep = windowFlags() & (Qt::WindowStaysOnTopHint | Qt::WindowStaysOnBottomHint);
  setWindowFlags(f | keep);
}

void TWorkForm::moveEvent(QMoveEvent* e) {
  // A pinned window that is not movable is moved back to pinnedPos_; otherwise, while visible, its
  // new place becomes the pinned one.
  QMainWindow::moveEvent(e);
  // A window without the "movable" bit keeps its place.
  if (pinned_ && isVisible() && !initialising_ && !closed_ && !(windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)) &&
      !CoversScreen(Settings().windowStyle) && !(Settings().windowProps & kPropMovable) && pos() != pinnedPos_)
    move(pinnedPos_);
  else if (pinned_ && isVisible())
    pinnedPos_ = pos();
  // What shows the window's place follows it.
  if (isVisible() && !initialising_ && !closed_)
    for (const char* n : {"WINDOWLEFT", "WINDOWTOP"})
      NotifyVariableChanged(AnsiString("[") + n + "]", GetVariableValue(n, NowDateTime()));
  TellWindowState(TWindowChange::Moved);
}

void TWorkForm::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  // The window state is reported before the early return, so listeners also hear resizes during
  // initialisation or after closing.
  TellWindowState(TWindowChange::Resized);
  if (!area_ || !area_->isVisible() || initialising_ || closed_) return;
  for (const char* n : {"WINDOWWIDTH", "WINDOWHEIGHT", "CLIENTWIDTH", "CLIENTHEIGHT", "WINDOWSTATE"})
    NotifyVariableChanged(AnsiString("[") + n + "]", GetVariableValue(n, NowDateTime()));
}

}  // namespace vl
