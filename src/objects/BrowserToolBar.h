#pragma once
// The web-browser object's tool bar: a strip along the top of the object
// with four buttons, 1 back, 2 forward, 3 stop and 4 refresh, in the
// object's fill. The buttons show the package's library pictures
// ("EsploraPrecedente.png" ...) when it has them, else the standard icons
// of the style. Back and forward follow the engine's history; stop is
// enabled while a page loads and refresh while none does.
#include <QPointer>
#include <functional>

#include "objects/VellionObj.h"

namespace vl {

class TVellionPushBtn;

class TBrowserToolBar : public TVellionObj {
 public:
  // `browser` is the object it belongs to (its parent); `press` is called
  // with the number of the button clicked.
  TBrowserToolBar(TVellionObj& browser, bool floating, std::function<void(int number)> press);

  // Places the strip at the top of `inner` (the object's client area) and
  // gives its height.
  int LayOut(const QRect& inner);
  void SetHistory(bool canBack, bool canForward);
  void SetLoading(bool loading);
  TVellionPushBtn* Button(int number) const;  // 1 back, 2 forward, 3 stop, 4 refresh

  void DrawShape(QPainter& p) override;

 private:
  const TVellionObj& browser_;
  QPointer<TVellionPushBtn> buttons_[4];
};

}  // namespace vl
