// The parameters of the command line that shape the start: /B bypasses the
// print dialog, /K<name> starts on the page of that name (the first page
// when there is none) unless a screen saver's settings asked for theirs.
#include "runtime/Global.h"
#include "runtime/Lifecycle.h"
#include "runtime/Publication.h"

namespace vl {
namespace {

// A parameter "/X..." or "-X..." with the letter `letter` in either case.
bool IsSwitch(const AnsiString& p, char letter) {
  return p.size() >= 2 && (p[0] == '/' || p[0] == '-') && (p[1] == letter || p[1] == letter + ('a' - 'A'));
}

void ReadSwitches(LifecycleContext& ctx) {
  if (!ctx.publication) return;
  for (const AnsiString& p : ctx.args)
    if (IsSwitch(p, 'B')) ctx.publication->settings.bypassPrintDlg = true;
  if (ctx.startPage != 0) return;
  for (const AnsiString& p : ctx.args)
    if (IsSwitch(p, 'K') && p.size() > 2) {
      const int found = ctx.publication->FindPage(AnsiUpper(std::string_view(p).substr(2)));
      ctx.startPage = found > 0 ? found : 1;
      return;
    }
}

const LifecycleRegistrar kSwitches("start-switches",
                                   [](LifecycleParticipant& p) { p.load = ReadSwitches; });

}  // namespace
}  // namespace vl
