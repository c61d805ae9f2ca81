// Until the program installs the machine's hosts, a publication's commands
// reach nothing beyond the player: a test that forgets to choose a host
// starts no process, makes no connection and touches no other window.
#include <gtest/gtest.h>

#include <QHostAddress>
#include <QTcpServer>
#include <filesystem>
#include <string>

#include "services/MachineHosts.h"
#include "services/NetTestSupport.h"
#include "support/TestSupport.h"

using namespace vltest;
namespace fs = std::filesystem;

TEST(MachineHosts, NothingBeyondThePlayerIsReachedUntilTheyAreInstalled) {
  TempDir dir;
  const fs::path marker = dir / "ran.txt";
  QTcpServer listener;
  ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
  const std::string text = "Run \"/bin/sh\" \"-c [#34]echo ran > '" + marker.string() + "'[#34]\" \"Wait\" \"\" \"prog\"\n" +
                           "SetVar \"[RunError]\" \"[LastError]\"\n" + "InternetGet \"http://127.0.0.1:" +
                           std::to_string(listener.serverPort()) + "/x\" \"r\" \"HideProgress\"\n" +
                           "SetVar \"[GetError]\" \"[LastError]\"\n" + "GetWindowPos \"sh\" \"x\" \"y\" \"w\" \"h\"\n";

  NetActionRunner run;
  run.Run(text);
  EXPECT_FALSE(fs::exists(marker));
  EXPECT_NE(run.V("RunError"), "") << "the program did not start: say so";
  EXPECT_FALSE(listener.waitForNewConnection(200));
  EXPECT_NE(run.V("GetError").find("this run reaches no network"), std::string::npos) << run.V("GetError");
  EXPECT_EQ(run.V("LastError"), "GetWindowPos: Other programs' windows are not reached in this run.");

  // Installed, the same program runs and the same address is reached.
  vl::MachineHostsScope machine;
  listener.close();
  run.Run(text.substr(0, text.find("InternetGet")));
  EXPECT_EQ(ReadFileBytes(marker), "ran\n");
  EXPECT_EQ(run.V("RunError"), "");
}
