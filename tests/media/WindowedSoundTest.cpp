// A windowed run really sounds: the player, on an X server and a PulseAudio
// server of the test's own, plays a wave and then a MIDI file with Wait and
// exits; the null sink's monitor, recorded meanwhile, must hold sound for
// most of both files' lengths (either file failing to sound leaves too
// little).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "support/ChildProcess.h"
#include "support/PrivateAudio.h"
#include "support/TestSupport.h"

#if defined(VELLION_PATH) && defined(VLPACK_PATH) && defined(VL_SOUND_FIXTURES)

namespace fs = std::filesystem;

// An X server and a PulseAudio server of the test's own, both gone with the
// test; skipped where the programs are not installed.
class WindowedRun : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* program : {"Xvfb", "pulseaudio", "pactl", "parec"})
      if (!vltest::HaveProgram(program))
        GTEST_SKIP() << program << " is not installed (packages xvfb, pulseaudio, pulseaudio-utils)";
    audio_ = std::make_unique<vltest::PrivateAudio>(dir.path());
    if (!audio_->Ready()) GTEST_SKIP() << "no private PulseAudio server: " << audio_->Why();
    display_ = std::make_unique<vltest::PrivateDisplay>(dir.path());
    ASSERT_TRUE(display_->Ready()) << "Xvfb did not start";
  }

  vltest::TempDir dir;
  vltest::PrivateAudio& audio() { return *audio_; }
  vltest::PrivateDisplay& display() { return *display_; }

 private:
  std::unique_ptr<vltest::PrivateAudio> audio_;
  std::unique_ptr<vltest::PrivateDisplay> display_;
};
using WindowedSound = WindowedRun;
using WindowedVideo = WindowedRun;

TEST_F(WindowedSound, WaveAndMidiReachTheSink) {

  // tone.wav: a 440 Hz sine of 1.5 s; tune.mid: one note of 1 s, then a
  // second of rest (its length is 2 s).
  fs::create_directories(dir / "pub");
  fs::copy_file(fs::path(VL_SOUND_FIXTURES) / "tone.wav", dir / "pub" / "tone.wav");
  fs::copy_file(fs::path(VL_SOUND_FIXTURES) / "tune.mid", dir / "pub" / "tune.mid");
  vltest::WriteFileBytes(dir / "pub" / "RUNTIME.PUB",
                         "Title=Sound\r\nScreenWidth=320\r\nScreenHeight=200\r\nShowErrors=No\r\nMASTERPAGE\r\n"
                         "NEWPAGE=One\r\nPgEnterAction=PlaySoundFile \"tone.wav\" \"Wait\"\xB6"
                         "PlaySoundFile \"tune.mid\" \"Wait\"\xB6"
                         "Exit \"\" \"\"\r\n");
  const std::string pkg = (dir / "sound.pkg").string();
  vltest::ChildProcess pack({VLPACK_PATH, "build", "-o", pkg, (dir / "pub").string()}, {},
                            (dir / "vlpack.txt").string());
  ASSERT_EQ(pack.Wait(std::chrono::seconds(30)), 0) << vltest::ReadFileBytes(dir / "vlpack.txt");

  const std::string raw = (dir / "monitor.raw").string();
  vltest::ChildProcess rec({"parec", "-d", vltest::PrivateAudio::MonitorName(), "--raw", "--format=s16le",
                            "--rate=44100", "--channels=2", "--latency-msec=20", "--file-format=raw", raw},
                           audio().ClientEnv(), (dir / "parec.txt").string());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(rec.Running()) << vltest::ReadFileBytes(dir / "parec.txt");

  auto env = audio().ClientEnv();
  env["DISPLAY"] = display().Display();
  env["QT_QPA_PLATFORM"] = "xcb";
  vltest::ChildProcess player({VELLION_PATH, pkg}, env, (dir / "vellion.txt").string());
  const int status = player.Wait(std::chrono::seconds(60));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  rec.Stop();
  ASSERT_EQ(status, 0) << vltest::ReadFileBytes(dir / "vellion.txt");

  int loud = 0;
  vltest::SoundingFraction(vltest::ReadFileBytes(raw), 44100, 2, &loud);
  // 1.5 s of wave and 1 s of note are 250 windows of 10 ms; each alone
  // would give at most 150 or 100 (plus the note's release). The note is
  // heard only if the synthesizer is loud enough, and only whole if the
  // wave's time waited for its sink to begin (a server waking up takes most
  // of a second): otherwise the wave's end hides the note's start.
  EXPECT_GE(loud, 200) << "sounding 10 ms windows: " << loud << "\n" << vltest::ReadFileBytes(dir / "vellion.txt");
}

// A windowed run really shows a video: PlayVideoFile's window over the
// page, on an X server of the test's own, shows the test pattern's colours
// (the page is white, the player object's box black) while the video plays,
// and nothing of them once it has ended; then the media player object shows
// them in its box.
TEST_F(WindowedVideo, PicturesReachTheScreen) {

  // clip.mp4: the test pattern, 80 x 60, 1.5 s; shown at 160 x 120, then,
  // a second after its window went, in the media player object M.
  fs::create_directories(dir / "pub");
  fs::copy_file(fs::path(VL_SOURCE_DIR) / "tests/media/fixtures/h264-80x60-1500ms.mp4", dir / "pub" / "clip.mp4");
  vltest::WriteFileBytes(dir / "pub" / "RUNTIME.PUB",
                         "Title=Video\r\nScreenWidth=320\r\nScreenHeight=200\r\nShowErrors=No\r\nMASTERPAGE\r\n"
                         "NEWPAGE=One\r\nPAGECOLOR=16777215\r\n"
                         "PgEnterAction=PlayVideoFile \"10\" \"10\" \"160\" \"120\" \"clip.mp4\" \"Wait\"\xB6"
                         "Delay \"1000\"\xB6"
                         "MediaPlayerPlay \"M\"\xB6"
                         "Delay \"3000\"\xB6"
                         "Exit \"\" \"\"\r\n"
                         "ObjectType=18\r\nName=M\r\nX=180\r\nY=10\r\nW=130\r\nH=100\r\nFileName=clip.mp4\r\n"
                         "ShowControls=No\r\n");
  const std::string pkg = (dir / "video.pkg").string();
  vltest::ChildProcess pack({VLPACK_PATH, "build", "-o", pkg, (dir / "pub").string()}, {},
                            (dir / "vlpack.txt").string());
  ASSERT_EQ(pack.Wait(std::chrono::seconds(30)), 0) << vltest::ReadFileBytes(dir / "vlpack.txt");

  // Strong colours of the pattern: one channel high, another low.
  auto colourful = [&] {
    int w = 0, h = 0, n = 0;
    std::vector<uint32_t> px;
    if (!vltest::ReadScreen(display().ScreenFile(), w, h, px)) return -1;
    for (uint32_t p : px) {
      const int r = p >> 16 & 255, g = p >> 8 & 255, b = p & 255;
      n += std::max({r, g, b}) > 150 && std::min({r, g, b}) < 60;
    }
    return n;
  };
  ASSERT_GE(colourful(), 0) << "the screen file cannot be read";
  auto env = audio().ClientEnv();
  env["DISPLAY"] = display().Display();
  env["QT_QPA_PLATFORM"] = "xcb";
  vltest::ChildProcess player({VELLION_PATH, pkg}, env, (dir / "vellion.txt").string());
  int most = 0;
  for (int i = 0; i < 300 && player.Running() && most < 2000; ++i) {
    most = std::max(most, colourful());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // 160 x 120 pixels, most of them strong colours, while it plays.
  EXPECT_GE(most, 2000) << vltest::ReadFileBytes(dir / "vellion.txt");
  // After the video's 1.5 s its window goes, a second before the player
  // exits.
  bool goneBeforeExit = false;
  for (int i = 0; i < 100 && player.Running(); ++i) {
    if (colourful() == 0) {
      goneBeforeExit = player.Running();
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(goneBeforeExit);
  // The media player object shows the same pictures in its display box.
  most = 0;
  for (int i = 0; i < 300 && player.Running() && most < 2000; ++i) {
    most = std::max(most, colourful());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_GE(most, 2000) << "the media player object showed no pictures";
  ASSERT_EQ(player.Wait(std::chrono::seconds(60)), 0) << vltest::ReadFileBytes(dir / "vellion.txt");
}

#endif
