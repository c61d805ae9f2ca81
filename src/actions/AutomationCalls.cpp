#include "actions/AutomationCalls.h"

#include "actions/Vars.h"
#include "runtime/Global.h"

namespace vl {

namespace {

// "[X]" and "X" name the same variable; blanks around the name do not count.
bool NameOf(std::string_view given, AnsiString& name, AnsiString& error) {
  std::string_view n = TrimView(given);
  if (n.size() >= 2 && n.front() == '[' && n.back() == ']') n = TrimView(n.substr(1, n.size() - 2));
  if (n.empty()) {
    error = "The variable name is empty.";
    return false;
  }
  name = "[" + AnsiString(n) + "]";
  return true;
}

}  // namespace

bool AutomationGetVar(std::string_view given, AnsiString& value, AnsiString& error) {
  AnsiString name;
  if (!NameOf(given, name, error)) return false;
  value = ExpandVariables(name);
  // Only a value that holds a reference is expanded: a lone "]" in a plain
  // value would otherwise cut it short.
  if (value.find('[') != AnsiString::npos) value = ExpandVariables(value);
  return true;
}

bool AutomationSetVar(std::string_view given, std::string_view value, AnsiString& error) {
  AnsiString name;
  if (!NameOf(given, name, error)) return false;
  SetVariable(name, value);
  return true;
}

}  // namespace vl
