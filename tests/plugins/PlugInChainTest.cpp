// Plug-ins go with their publication when another is loaded in its window.
#include <gtest/gtest.h>

#include <cstdlib>

#include "actions/CommandTable.h"
#include "actions/Vars.h"
#include "pages/RT_Main.h"
#include "plugins/PlugIns.h"
#include "runtime/Clock.h"
#include "runtime/Package.h"
#include "runtime/PackageWriter.h"
#include "runtime/Session.h"
#include "support/TestSupport.h"

namespace vl {
namespace {

// Builds a package holding `pub` as RUNTIME.PUB and, when `plugInFile` is not empty, that
// library's bytes as the plug-in entry "tp.so"; a failed write fails the test but the path is
// still returned.
std::string WritePackage(const vltest::TempDir& dir, const char* name, const std::string& pub,
                         const std::string& plugInFile = "") {
  PackageWriter w;
  w.AddEntry(PackageEntryInput{"RUNTIME.PUB", kEntryPublication, pub});
  if (!plugInFile.empty()) w.AddEntry(PackageEntryInput{"tp.so", kEntryPlugIn, vltest::ReadFileBytes(plugInFile)});
  AnsiString error;
  const std::string path = (dir / name).string();
  EXPECT_TRUE(w.WriteFile(path, "", error)) << error;
  return path;
}

TEST(PlugInChain, AChainedLoadUnloadsThePlugIns) {
  SessionScope session;
  InstallClock(MakeVirtualClock(0));
  CommandTable().BuildBuiltinTable();
  vltest::TempDir dir;
  const std::string log = (dir / "log.txt").string();
  ::setenv("VLTEST_PLUGIN_LOG", log.c_str(), 1);
  const char kPub[] = "Title=T\r\nScreenWidth=200\r\nScreenHeight=100\r\nShowErrors=No\r\nMASTERPAGE\r\nNEWPAGE=P\r\n";
  // Only the first package carries the plug-in; the second has the same publication without one.
  const std::string first = WritePackage(dir, "a.pkg", kPub, std::string(VL_PLUGIN_DIR) + "/tp_full.so");
  const std::string second = WritePackage(dir, "b.pkg", kPub);
  {
    TStartOptions o;
    o.packagePath = first;
    o.headless = true;
    o.channel = false;
    TWorkForm form(o);
    ASSERT_TRUE(form.FormCreate()) << form.StartError();
    form.FormShow();
    ASSERT_TRUE(TheClock().RunUntil([&] { return form.Started(); }, TheClock().NowMs() + 5000));
    EXPECT_EQ(ThePlugIns().LoadedCount(), 1);
    EXPECT_NE(CommandTable().FindCommand("TpEcho"), nullptr);
    ASSERT_TRUE(form.LoadChainedPublication(second, false, false));
    // The predicate is never true, so this simply runs the clock 500 ms for the chained load to
    // finish.
    TheClock().RunUntil([] { return false; }, TheClock().NowMs() + 500);
    EXPECT_EQ(ThePlugIns().LoadedCount(), 0);
    EXPECT_EQ(CommandTable().FindCommand("TpEcho"), nullptr);
    // Built-in commands stay in the table after the plug-in's commands are removed.
    EXPECT_NE(CommandTable().FindCommand("SetVar"), nullptr);
    const std::string text = vltest::ReadFileBytes(log);
    // The plug-in gets event 2, as at a close, immediately before it is unloaded.
    EXPECT_NE(text.find("TestPlug event 2 0\nTestPlug unload\n"), std::string::npos) << text;
  }
  ::unsetenv("VLTEST_PLUGIN_LOG");
}

}  // namespace
}  // namespace vl
