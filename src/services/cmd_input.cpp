// SendKeys into the player's own window, and the mouse commands:
// SetMousePos, GetMousePos, ClickMouse (services/InputHost.h delivers them);
// SendKeys to another program types into its window (services/WindowHost.h).
#include <QGuiApplication>
#include <QScreen>
#include <cmath>
#include <cstdlib>

#include "actions/CommandApi.h"
#include "actions/Vars.h"
#include "runtime/Clock.h"
#include "runtime/Global.h"
#include "services/InputHost.h"
#include "services/Programs.h"
#include "services/SendKeys.h"
#include "services/cmd_windows.h"

namespace vl {
namespace {

constexpr int kMouseStep = 8;
constexpr int64_t kMouseStepMs = 15;
constexpr int64_t kClickMs = 100;

void DoSendKeys(CommandContext& c) {
  const SendKeysResult r = ParseSendKeys(c.Arg(2));
  if (!TrimView(c.Arg(1)).empty()) {
    ForeignWindow w = 0;
    if (!ForeignTarget(c, c.Arg(1), true, w)) return;
    AnsiString bad;
    if (!Windows().Type(w, r.strokes, bad)) {
      c.Fail(ErrBadKeyName, bad);
      return;
    }
  } else {
    for (const KeyStroke& k : r.strokes) Input().Key(k);
  }
  if (r.error) c.Fail(r.error, r.errorText);
}

QPoint PageOrigin() {
  auto& f = ProgramWindowLink().pageOrigin;
  return f ? f() : QPoint();
}

// Where the pointer can go: the screens' whole area (and the player's
// window, which on the offscreen platform may lie beyond it).
QRect Desktop() {
  QRect d(0, 0, 1, 1);
  if (QScreen* s = QGuiApplication::primaryScreen()) d = s->virtualGeometry();
  if (auto& main = ProgramWindowLink().mainWindow)
    if (QWidget* w = main()) d |= w->frameGeometry();
  return d;
}

int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

void DoSetMousePos(CommandContext& c) {
  const QRect d = Desktop();
  const QPoint o = PageOrigin();
  // A target off the screens is taken to its nearest edge (the pointer
  // cannot go further, and the steps would never arrive).
  const auto coord = [](const AnsiString& a) {
    const double v = std::atof(a.c_str());
    return static_cast<int>(std::isfinite(v) ? std::fmax(-1e8, std::fmin(1e8, v)) : 0);
  };
  const QPoint target(Clamp(o.x() + coord(c.Arg(1)), d.left(), d.right()),
                      Clamp(o.y() + coord(c.Arg(2)), d.top(), d.bottom()));
  QPoint p = Input().PointerPos();
  const QPoint start = p;
  const int dx = target.x() - start.x(), dy = target.y() - start.y();
  const int longest = std::max(std::abs(dx), std::abs(dy));
  for (int moved = kMouseStep; p != target && !c.ShouldStop(); moved += kMouseStep) {
    const double f = longest ? std::min(1.0, double(moved) / longest) : 1.0;
    p = QPoint(start.x() + static_cast<int>(std::lround(dx * f)), start.y() + static_cast<int>(std::lround(dy * f)));
    Input().SetPointerPos(p);
    if (p != target) TheClock().Sleep(kMouseStepMs, [&] { return c.ShouldStop(); });
  }
}

void DoGetMousePos(CommandContext& c) {
  const QPoint p = Input().PointerPos() - PageOrigin();
  SetVariable(c.Arg(1), std::to_string(p.x()));
  SetVariable(c.Arg(2), std::to_string(p.y()));
}

void DoClickMouse(CommandContext&) {
  Input().Button(true);
  TheClock().Sleep(kClickMs);
  Input().Button(false);
}

const CommandBinder kBind{{cmd::SendKeys, DoSendKeys},
                          {cmd::SetMousePos, DoSetMousePos},
                          {cmd::GetMousePos, DoGetMousePos},
                          {cmd::ClickMouse, DoClickMouse}};

}  // namespace
}  // namespace vl
