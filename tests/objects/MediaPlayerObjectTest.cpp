// The media player object on the virtual clock: its events (play, done,
// cancel) and when they come, the position shown in its variable or its
// position bar, pause and resume, rewind, looping, leaving the page, the
// tool bar's buttons and a missing file.
#include "ObjectsTestSupport.h"
#include "media/Mci.h"
#include "objects/ObjButtons.h"
#include "objects/ObjMediaPlayer.h"
#include "objects/ObjTrackBar.h"
#include "runtime/Host.h"

using namespace vl;
using namespace vltest;

namespace {

// Variable changes reach the objects, as the main window sends them.
struct ToObjects : VariableWatcher {
  void VarChanged(const AnsiString& bracketName, const AnsiString& value) override {
    TheObjects().VarChanged(bracketName, value);
  }
};

// A wave of 1500 ms.
std::string Wave() { return std::string(VL_SOURCE_DIR) + "/tests/media/fixtures/pcm16-mono-1500ms.wav"; }

class MediaPlayerObject : public ObjectsTest {
 protected:
  bool LoadPlayer(const std::string& extra, const std::string& file = Wave()) {
    SetVariable("[log]", "");
    return Load("NEWPAGE=One\nObjectType=18\nName=M\nX=10\nY=10\nW=200\nH=150\nFileName=" + file + "\n"
                "VarName=pos\n"
                "ObjPlayAction=SetVar \"[log]\" \"[log]play,\"\n"
                "ObjDoneAction=SetVar \"[log]\" \"[log]done,\"\n"
                "ObjCancelAction=SetVar \"[log]\" \"[log]cancel,\"\n" +
                extra + "NEWPAGE=Two\n");
  }
  TVellionMediaPlayer* M() { return As<TVellionMediaPlayer>("M"); }
  // Runs `ms` of virtual time and lets queued actions run.
  void Pass(int64_t ms) {
    RunFor(ms);
    Drain();
  }
};

TEST_F(MediaPlayerObject, PlaysToItsEndShowingThePositionThenRewindsAndRunsDoneOnce) {
  ASSERT_TRUE(LoadPlayer("ShowControls=No\n"));
  ASSERT_TRUE(M()->IsOpen());
  EXPECT_EQ(Var("pos"), "0");
  EXPECT_EQ(M()->Length(), 1500);
  Click("GetObjectInfo \"M\" \"MediaLength\" \"[len]\"");
  EXPECT_EQ(Var("len"), "1500");
  Click("MediaPlayerPlay \"M\"");
  Drain();
  EXPECT_EQ(Var("log"), "play,");
  // The position is shown every 100 ms while it plays.
  Pass(250);
  EXPECT_EQ(Var("pos"), "200");
  Pass(1249);
  EXPECT_EQ(Var("pos"), "1400");
  EXPECT_TRUE(M()->Playing());
  EXPECT_EQ(Var("log"), "play,");
  Pass(1);
  EXPECT_FALSE(M()->Playing());
  EXPECT_EQ(Var("pos"), "0");
  EXPECT_EQ(M()->Position(), 0);
  Pass(3000);
  EXPECT_EQ(Var("log"), "play,done,");
}

TEST_F(MediaPlayerObject, PauseHoldsThePositionAndASecondPauseGoesOnWithoutAPlayEvent) {
  ASSERT_TRUE(LoadPlayer("ShowControls=No\n"));
  Click("MediaPlayerPause \"M\"");  // stopped: nothing to pause
  EXPECT_FALSE(M()->Paused());
  Click("MediaPlayerPlay \"M\"");
  Pass(550);
  // The object hears of its own write of the position, as in the player,
  // and that must not seek (a seek would stop it).
  ToObjects watcher;
  SetVariableWatcher(&watcher);
  Click("MediaPlayerPause \"M\"");
  SetVariableWatcher(nullptr);
  EXPECT_TRUE(M()->Paused());
  EXPECT_EQ(Var("pos"), "550");
  Pass(2000);
  EXPECT_EQ(M()->Position(), 550);
  Click("MediaPlayerPause \"M\"");
  EXPECT_TRUE(M()->Playing());
  Pass(949);
  EXPECT_TRUE(M()->Playing());
  Pass(1);
  EXPECT_EQ(Var("log"), "play,done,");
}

TEST_F(MediaPlayerObject, LoopRestartsWithoutEventsAndStopRewindsWithCancel) {
  ASSERT_TRUE(LoadPlayer("ShowControls=No\nLoopPlayback=Yes\n"));
  Click("MediaPlayerPlay \"M\"");
  Pass(3200);
  EXPECT_TRUE(M()->Playing());
  EXPECT_EQ(M()->Position(), 200);
  EXPECT_EQ(Var("log"), "play,");
  Click("MediaPlayerRewind \"M\"");
  Drain();
  EXPECT_FALSE(M()->Playing());
  EXPECT_EQ(Var("pos"), "0");
  EXPECT_EQ(Var("log"), "play,");
  // Stop runs the cancel action even when nothing plays.
  Click("MediaPlayerStop \"M\"");
  Drain();
  EXPECT_EQ(Var("log"), "play,cancel,");
  Click("MediaPlayerPlay \"M\"");
  Pass(700);
  Click("MediaPlayerStop \"M\"");
  Pass(3000);
  EXPECT_EQ(M()->Position(), 0);
  EXPECT_EQ(Var("log"), "play,cancel,play,cancel,");
}

TEST_F(MediaPlayerObject, TheVariableSeeksWhileStoppedAndLeavingThePageClosesTheFile) {
  ASSERT_TRUE(LoadPlayer("ShowControls=No\n"));
  SetVariable("[pos]", "900");
  TheObjects().VarChanged("[POS]", "900");
  EXPECT_EQ(M()->Position(), 900);
  SetVariable("[pos]", "x");  // not a number: the start
  TheObjects().VarChanged("[POS]", "x");
  EXPECT_EQ(M()->Position(), 0);
  const int devices = TheMci().Count();
  Click("MediaPlayerPlay \"M\"");
  Pass(300);
  nav.ChangePage(2, false);
  EXPECT_FALSE(M()->IsOpen());
  EXPECT_EQ(TheMci().Count(), devices - 1);
  EXPECT_EQ(Var("pos"), "0");
  Pass(3000);
  EXPECT_EQ(Var("log"), "play,");
  // Back on the page it opens again, at the start.
  nav.ChangePage(1, false);
  EXPECT_TRUE(M()->IsOpen());
  EXPECT_EQ(M()->Position(), 0);
}

TEST_F(MediaPlayerObject, TheToolBarsButtonsAndPositionBarDriveThePlayer) {
  ASSERT_TRUE(LoadPlayer(""));
  TVellionTrackBar* bar = M()->PositionBar();
  ASSERT_NE(bar, nullptr);
  ASSERT_NE(M()->Button(1), nullptr);
  EXPECT_TRUE(bar->EnabledState);
  EXPECT_EQ(bar->Maximum(), 1500);
  // The strip: three 20-pixel buttons, the bar 4 pixels after them, 26
  // pixels high plus the line over it, at the bottom inside the outline.
  EXPECT_EQ(M()->Button(3)->geometry().right(), 59);
  EXPECT_EQ(bar->x(), 64);
  EXPECT_EQ(M()->DisplayBox()->parentWidget()->height(), 150 - 2 - 27);
  EXPECT_FALSE(M()->Button(2)->EnabledState);
  M()->Button(1)->DoClick();
  Drain();
  EXPECT_EQ(Var("log"), "play,");
  EXPECT_TRUE(M()->Button(2)->EnabledState);
  Pass(300);
  EXPECT_EQ(bar->Value(), 300);
  EXPECT_EQ(Var("pos"), "300");
  M()->Button(2)->DoClick();
  EXPECT_TRUE(M()->Paused());
  M()->Button(3)->DoClick();
  Drain();
  EXPECT_EQ(bar->Value(), 0);
  EXPECT_EQ(Var("log"), "play,cancel,");
  // Moving the bar while stopped seeks.
  bar->SetValue(1200);
  EXPECT_EQ(M()->Position(), 1200);
  EXPECT_EQ(Var("pos"), "1200");
}

TEST_F(MediaPlayerObject, AMissingFileSaysSoAndTheCommandsDoNothing) {
  ASSERT_TRUE(LoadPlayer("ShowControls=No\n", "missing.wav"));
  EXPECT_FALSE(M()->IsOpen());
  EXPECT_EQ(Var("LastError"), "File non trovato!");
  Click("MediaPlayerPlay \"M\"");
  Pass(100);
  EXPECT_FALSE(M()->Playing());
  EXPECT_EQ(Var("log"), "");
  Click("GetObjectInfo \"M\" \"MediaLength\" \"[len]\"");
  EXPECT_EQ(Var("len"), "0");
  // A file that is not media: the device's own words.
  ASSERT_TRUE(M()->CommandSetFileName(std::string(VL_SOURCE_DIR) + "/tests/objects/fixtures/anim.gif"));
  EXPECT_FALSE(M()->IsOpen());
  EXPECT_NE(Var("LastError"), "");
  Click("MediaPlayerPlay \"Nobody\"");
  EXPECT_NE(Var("LastError").find("Nobody"), std::string::npos);
}

}  // namespace
