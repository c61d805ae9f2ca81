#pragma once
// A run of its own (a clean variable store) with fixed English date settings and "." as decimal
// symbol, so results do not depend on the machine's locale.
#include <gtest/gtest.h>

#include "actions/DateTime.h"
#include "actions/MathExpr.h"
#include "actions/Vars.h"
#include "runtime/Host.h"
#include "runtime/Session.h"
#include "support/OwnMachine.h"

namespace vltest {

// Records every dialog and answers with the first button.
class RecordingDialogs : public vl::DialogService {
 public:
  std::vector<vl::QueryRequest> queries;
  int Query(const vl::QueryRequest& req) override {
    queries.push_back(req);
    return 0;
  }
  bool Input(const vl::InputRequest&, vl::AnsiString&) override { return false; }
  bool ChooseFile(const vl::FileRequest&, vl::AnsiString&) override { return false; }
};

// A fresh run inside a test, without error boxes as in the fixture's own:
// for cases that each start from a clean store, or a later run of the same
// publication.
struct VarsRun {
  VarsRun() { vl::VarsEnv().showErrors = false; }
  vl::SessionScope session;
};

class VarsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    vl::FormatSettings() = vl::EnglishFormatSettings();
    vl::SetDecimalSymbol('.');
    vl::VarsEnv().showErrors = false;
    vl::SetDialogService(&dialogs);
  }
  static vl::AnsiString Get(std::string_view name) { return vl::ExpandReference(name); }
  static bool Exists(std::string_view name) {
    return vl::GlobalVars().Find(name) || (vl::LocalVars() && vl::LocalVars()->Find(name));
  }
  RecordingDialogs dialogs;
  // A machine of the test's own, so the dialogs installed go with it, and a
  // run of its own.
  OwnNullMachine machine_;
  vl::SessionScope session_;
};

}  // namespace vltest
