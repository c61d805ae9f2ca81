// The display switch: a package may ask for a display mode when it opens.
// Only an ordinary windowed publication of a windowed run switches, and only
// when the user asked for it (--display-switch): switching the mode of
// today's screens (several monitors, Wayland) disturbs the whole desktop. A
// headless run leaves the screen alone; a chained load switches without the
// black cover, the window being there already.
#include "platform/DisplayMode.h"
#include "runtime/Host.h"
#include "runtime/Lifecycle.h"
#include "runtime/Package.h"

namespace vl {
namespace {

class TDisplaySwitch : public PackageOpenHost {
 public:
  bool headless = false;
  bool chained = false;
  bool allowed = false;
  bool ChangeDisplay(uint32_t width, uint32_t height, uint8_t bits) override {
    if (headless || !allowed || ThePackage().Header().PublicationKind != 0) return false;
    return ChangeDisplayMode(static_cast<int>(width), static_cast<int>(height), bits, !chained) ==
           DisplayChange::Changed;
  }
  void RestoreDisplay() override {
    if (!headless) RestoreDisplayMode();
  }
};

TDisplaySwitch& Switch() {
  static TDisplaySwitch host;
  return host;
}

const LifecycleRegistrar kDisplaySwitch("display-switch", [](LifecycleParticipant& p) {
  p.opening = [](LifecycleContext& ctx) {
    TDisplaySwitch& host = Switch();
    host.headless = ctx.headless;
    host.chained = ctx.chained;
    host.allowed = ctx.displaySwitch;
    SetPackageOpenHost(&host);
  };
});

}  // namespace
}  // namespace vl
