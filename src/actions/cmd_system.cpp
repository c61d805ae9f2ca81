// SystemInfo and ShowErrors.
#include <cstdlib>

#include "actions/CommandApi.h"
#include "actions/Vars.h"
#include "runtime/MachineFiles.h"

namespace vl {
namespace {

// A text containing "%" reads the machine's environment variable named by the text with every "%"
// removed ("%TEMP%" reads TEMP); an unset one gives empty. Any other text is read as a variable
// reference.
void DoSystemInfo(CommandContext& c) {
  const AnsiString& what = c.Arg(1);
  AnsiString value;
  if (what.find('%') != AnsiString::npos) {
    AnsiString name = what;
    std::erase(name, '%');
    if (const auto v = MachineEnv().Get(AnsiToUtf8(name))) value = Utf8ToAnsi(*v);
  } else {
    value = ExpandReference(what);
  }
  SetVariable(c.Arg(2), value);
}

void DoShowErrors(CommandContext& c) { VarsEnv().showErrors = SwitchIsOn(c.Arg(1)); }

const CommandBinder kBind{{cmd::SystemInfo, DoSystemInfo}, {cmd::ShowErrors, DoShowErrors}};

}  // namespace
}  // namespace vl
