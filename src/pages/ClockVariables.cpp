// With USEUPDATETIMER= the variables that show the time are told once a
// second that they changed (the date ones when midnight has passed), from
// the first paint until the window closes, so that what shows them follows.
#include <memory>

#include "actions/DateTime.h"
#include "actions/Vars.h"
#include "pages/RT_Main.h"
#include "runtime/Clock.h"
#include "runtime/Lifecycle.h"
#include "runtime/Publication.h"

namespace vl {
namespace {

struct TClockVariables {
  TVelTimer timer;
  int64_t lastTickMs = -1;
};

std::unique_ptr<TClockVariables>& Ticker() {
  static std::unique_ptr<TClockVariables> ticker;
  return ticker;
}

void Tell(const char* name, TDateTime t) {
  Lifecycle().VarChanged(AnsiString("[") + name + "]", GetVariableValue(name, t));
}

void Tick() {
  TClockVariables& c = *Ticker();
  if (WorkForm() && WorkForm()->ShuttingDown()) return;
  const int64_t now = TheClock().WallMs();
  static const char* const kTime[] = {"TIME", "TIME24", "HOUR", "MINUTE", "SECOND"};
  static const char* const kDate[] = {"DATESHORT", "DATELONG", "MONTH", "MONTHNUM", "DAY", "DAYNUM", "YEAR"};
  const TDateTime t = NowDateTime();
  for (const char* n : kTime) Tell(n, t);
  // Midnight passed: the time of day is earlier than at the last tick.
  if (c.lastTickMs >= 0 && now % 86400000 < c.lastTickMs % 86400000)
    for (const char* n : kDate) Tell(n, t);
  c.lastTickMs = now;
  c.timer.SetInterval(1000);
}

const LifecycleRegistrar kClock("clock-variables", [](LifecycleParticipant& p) {
  p.started = [](LifecycleContext& ctx) {
    Ticker().reset();
    if (!ctx.publication || !ctx.publication->settings.useUpdateTimer) return;
    Ticker() = std::make_unique<TClockVariables>();
    Ticker()->timer.SetOnTimer(Tick);
    Ticker()->lastTickMs = TheClock().WallMs();
    Ticker()->timer.SetInterval(1000);
  };
  p.close = [](LifecycleContext&) { Ticker().reset(); };
  p.destroy = [](LifecycleContext&) { Ticker().reset(); };
});

}  // namespace
}  // namespace vl
