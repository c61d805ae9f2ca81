#pragma once
// The variable calls of the player's automation object, shared by the
// scripts of web pages and of function files: the same names, the same
// rules, whatever language the script is written in.
#include <string_view>

#include "runtime/Ansi.h"

namespace vl {

// The variable's value (the name with or without brackets), with the
// variable references inside the value expanded once. False with `error`
// set for an empty name.
bool AutomationGetVar(std::string_view name, AnsiString& value, AnsiString& error);

// Sets the variable through the one assignment path. False with `error`
// set for an empty name.
bool AutomationSetVar(std::string_view name, std::string_view value, AnsiString& error);

}  // namespace vl
