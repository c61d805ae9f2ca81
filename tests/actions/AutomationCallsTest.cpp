/*
 * Checks the automation calls that read and set variables by name: brackets and surrounding spaces
 * around a name are optional, names ignore case, a bracketed name inside a name is resolved, a
 * stored value's references are expanded once when read, and a name that is empty after trimming
 * is refused with an error.
 */
#include <gtest/gtest.h>

#include "VarsTestSupport.h"
#include "actions/AutomationCalls.h"

using namespace vl;
using vltest::VarsFixture;

namespace {

class AutomationCalls : public VarsFixture {};

TEST_F(AutomationCalls, ReadsWithOrWithoutBracketsAndExpandsTheValueOnce) {
  AnsiString error;
  ASSERT_TRUE(AutomationSetVar(" [Who] ", "Ann", error));
  ASSERT_TRUE(AutomationSetVar("Inner", "[Who]", error));
  ASSERT_TRUE(AutomationSetVar("Greeting", "Hi [Who], [Inner]!", error));
  ASSERT_TRUE(AutomationSetVar("Odd", "a]b", error));
  ASSERT_TRUE(AutomationSetVar("Cell[Who]", "nested name", error));
  const std::pair<const char*, const char*> cases[] = {
      {"Who", "Ann"},
      {"[who]", "Ann"},                  // names ignore case
      {"Greeting", "Hi Ann, [Who]!"},    // the value's references, once
      {"Odd", "a]b"},                    // a plain value is kept whole
      {"CellAnn", "nested name"},
      {"Nobody", ""},
  };
  for (auto [name, want] : cases) {
    AnsiString value;
    EXPECT_TRUE(AutomationGetVar(name, value, error)) << name;
    EXPECT_EQ(value, want) << name;
  }
}

TEST_F(AutomationCalls, AnEmptyNameIsRefusedAndChangesNothing) {
  // Each of these is empty once spaces and brackets are taken off.
  for (const char* name : {"", "  ", "[]", "[ ]"}) {
    AnsiString value = "unchanged", error;
    EXPECT_FALSE(AutomationGetVar(name, value, error)) << name;
    EXPECT_EQ(error, "The variable name is empty.");
    error.clear();
    EXPECT_FALSE(AutomationSetVar(name, "x", error)) << name;
    EXPECT_FALSE(error.empty());
  }
  // No refused set stored "x" under any name.
  EXPECT_EQ(GlobalVarsAsText().find("=x"), AnsiString::npos);
}

}  // namespace
