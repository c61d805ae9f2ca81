#pragma once
// The window that holds another program's window inside a page object
// (RunInRectangle): a child of the object covering its area inside its
// border, painted in the object's fill colour, with the program's window
// made its child and sized to it. It follows the object's size; the page
// hides and shows it with the object. When it goes (the program ended, the
// player closes, the object is freed) a window still in it is given back
// to the desktop, so a program that runs on keeps a window.
//
// On the X11 platform the panel is a native window of its own (its
// ancestors stay light widgets) and the program's window is reparented
// into it (services/WindowHost.h); on the offscreen platform it is a plain
// widget that only shows the fill.
#include <QColor>
#include <QRect>
#include <QWidget>

#include "services/WindowHost.h"

namespace vl {

class TProgramPanel : public QWidget {
 public:
  // `owner` is the page object; `inset` its line width.
  TProgramPanel(QWidget* owner, const QColor& fill, int inset, bool native);
  ~TProgramPanel() override;

  // The area of an object of `size` inside a border of `inset` pixels.
  static QRect AreaOf(const QSize& size, int inset);

  // Makes `w` the panel's child, filling it; with `coverSizeBox` a small
  // piece of the panel's colour hides the window's bottom-right corner,
  // where programs draw their size grip. False when it could not be moved.
  bool Embed(ForeignWindow w, bool coverSizeBox);
  ForeignWindow Embedded() const { return window_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void Follow();
  void PlaceCover();

  QColor fill_;
  int inset_;
  ForeignWindow window_ = 0;
  QWidget* cover_ = nullptr;
};

}  // namespace vl
