// The cartoon file reader and the cartoon player's path and timing on the
// virtual clock (no window: the sprite's pixels are pinned by a scenario).
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <filesystem>
#include <fstream>
#include <string>

#include "media/CartoonFile.h"
#include "media/Cartoons.h"
#include "media/MediaList.h"
#include "runtime/Clock.h"
#include "runtime/Session.h"

using namespace vl;

namespace {

std::string Le32(uint32_t v) {
  return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}

// A cartoon file: the header, `gap` bytes, then `picture`.
std::string Cartoon(uint16_t frames, const std::string& picture, uint32_t offset = 12, const char* magic = "SN") {
  std::string d = std::string(magic, 2) + Le32(offset) + Le32(0) +
                  std::string{static_cast<char>(frames & 0xFF), static_cast<char>(frames >> 8)};
  d.resize(offset, '\0');
  return d + picture;
}

// A strip of `frames` frames 10 by 8, magenta (the bottom-left pixel: the
// transparent colour) around a block of its own colour per frame.
std::string StripBmp(int frames, int frameWidth = 10) {
  QImage img(frames * frameWidth, 8, QImage::Format_RGB32);
  img.fill(QColor(255, 0, 255));
  for (int f = 0; f < frames; ++f)
    for (int y = 2; y < 6; ++y)
      for (int x = 2; x < frameWidth - 2; ++x) img.setPixelColor(f * frameWidth + x, y, QColor(f * 25 % 256, 100, 0));
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "BMP");
  return bytes.toStdString();
}

class CartoonPlayerTest : public ::testing::Test {
 protected:
  SessionScope session_;
  void SetUp() override {
    InstallClock(MakeVirtualClock(0));
    dir_ = std::filesystem::temp_directory_path() / ("vl-cartoon-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    StopAllMedia();
    std::filesystem::remove_all(dir_);
  }
  std::string Write(const std::string& name, const std::string& bytes) {
    std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  static void RunFor(int64_t ms) {
    const int64_t until = TheClock().NowMs() + ms;
    TheClock().RunUntil([] { return false; }, until);
  }
  static TCartoonState State() {
    TCartoonState s;
    EXPECT_TRUE(NewestCartoonState(s));
    return s;
  }
  TCartoonStart Start(const std::string& file, int x1, int y1, int x2, int y2, int loops, int delay,
                      uint8_t mode = kMediaNormal) {
    TCartoonStart s;
    s.file = file;
    s.x1 = x1, s.y1 = y1, s.x2 = x2, s.y2 = y2;
    s.loops = loops, s.delayMs = delay, s.mode = mode;
    s.areaWidth = 640, s.areaHeight = 480;
    return s;
  }
  std::filesystem::path dir_;
};

}  // namespace

TEST(CartoonFile, HeaderChecks) {
  const std::string pic(40, 'x');
  struct Case {
    const char* what;
    std::string data;
    bool ok;
  } cases[] = {
      {"good", Cartoon(4, pic), true},
      {"picture further on", Cartoon(4, pic, 30), true},
      {"wrong signature", Cartoon(4, pic, 12, "NS"), false},
      {"empty file", "", false},
      {"signature only", "SN", false},
      {"header cut short", Cartoon(4, pic).substr(0, 11), false},
      {"zero frames", Cartoon(0, pic), false},
      {"offset inside the header", Cartoon(4, pic).replace(2, 4, Le32(4)), false},
      {"offset at the end", Cartoon(4, "", 12), false},
      {"offset far past the end", Cartoon(4, pic).replace(2, 4, Le32(0xFFFFFFF0u)), false},
  };
  for (const Case& c : cases) {
    TCartoonHeader h;
    EXPECT_EQ(ReadCartoonHeader(c.data, h) == nullptr, c.ok) << c.what;
  }
  TCartoonHeader h;
  ASSERT_EQ(ReadCartoonHeader(Cartoon(0x0102, pic, 20), h), nullptr);
  EXPECT_EQ(h.pictureOffset, 20u);
  EXPECT_EQ(h.frameCount, 0x0102);
}

TEST(CartoonFile, FramesMustFitTheStrip) {
  EXPECT_EQ(CheckCartoonFrames(4, 40, 8), nullptr);
  EXPECT_EQ(CheckCartoonFrames(40, 40, 8), nullptr);  // one pixel each
  EXPECT_NE(CheckCartoonFrames(41, 40, 8), nullptr);  // frames of no pixels
  EXPECT_NE(CheckCartoonFrames(0, 40, 8), nullptr);
  EXPECT_NE(CheckCartoonFrames(1, 0, 0), nullptr);
}

// Ten steps of 20 pixels, one per delay; the sprite goes after passing 300.
TEST_F(CartoonPlayerTest, MovingCartoonCrossesItsPathOnceAndWaitTakesItsTime) {
  const std::string file = Write("bird.car", Cartoon(10, StripBmp(10)));
  const int64_t t0 = TheClock().NowMs();
  ASSERT_TRUE(StartCartoon(Start(file, 100, 100, 300, 100, 1, 100, kMediaWait), {}));
  // Frames drawn at 100, 120, ..., 300 (eleven), then one more step off the path.
  EXPECT_EQ(TheClock().NowMs() - t0, 1100);
  EXPECT_EQ(CartoonCount(), 0);
  EXPECT_EQ(MediaCount(), 0);

  ASSERT_TRUE(StartCartoon(Start(file, 300, 140, 100, 100, 1, 100), {}));
  EXPECT_EQ(MediaCount(), 1);
  RunFor(250);
  TCartoonState s = State();
  EXPECT_EQ(s.x, 260);  // backwards, from the start point given
  EXPECT_EQ(s.y, 132);
  EXPECT_EQ(s.frameIndex, 2);
  EXPECT_EQ(s.frameWidth, 10);
  EXPECT_EQ(s.frameHeight, 8);
  RunFor(900);
  EXPECT_EQ(CartoonCount(), 0);
}

// Loops 3 of 4 frames in place: twelve frames, then the sprite goes.
TEST_F(CartoonPlayerTest, StationaryCartoonPlaysItsLoops) {
  const std::string file = Write("spin.car", Cartoon(4, StripBmp(4)));
  const int64_t t0 = TheClock().NowMs();
  ASSERT_TRUE(StartCartoon(Start(file, 50, 50, 50, 50, 3, 50, kMediaWait), {}));
  EXPECT_EQ(TheClock().NowMs() - t0, 600);
  // Loops 0 counts as 1.
  const int64_t t1 = TheClock().NowMs();
  ASSERT_TRUE(StartCartoon(Start(file, 50, 50, 50, 50, 0, 50, kMediaWait), {}));
  EXPECT_EQ(TheClock().NowMs() - t1, 200);
}

TEST_F(CartoonPlayerTest, LoopRunsUntilStoppedAsAVideo) {
  const std::string file = Write("loop.car", Cartoon(2, StripBmp(2)));
  ASSERT_TRUE(StartCartoon(Start(file, 0, 0, 40, 0, 1, 10, kMediaLoop), {}));
  RunFor(10000);
  ASSERT_EQ(CartoonCount(), 1);
  EXPECT_LE(State().x, 40);  // jumped back to the start each time it passed the end
  StopMedia("SOUND");
  EXPECT_EQ(CartoonCount(), 1);
  StopMedia("VIDEO");
  EXPECT_EQ(CartoonCount(), 0);
  EXPECT_EQ(MediaCount(), 0);

  // "Wait" on a looping cartoon waits only when asked to; a stop request ends it.
  ASSERT_TRUE(StartCartoon(Start(file, 0, 0, 40, 0, 1, 10, kMediaLoop), {}));
  const int64_t t0 = TheClock().NowMs();
  TCartoonStart waiting = Start(Write("loop2.car", Cartoon(2, StripBmp(2))), 0, 0, 40, 0, 1, 10, kMediaLoop);
  waiting.mode = kMediaWait;  // a journey of its own: ends by itself
  ASSERT_TRUE(StartCartoon(waiting, [t0] { return TheClock().NowMs() - t0 >= 5000; }));
  EXPECT_EQ(TheClock().NowMs() - t0, 30);
  EXPECT_EQ(CartoonCount(), 1);
}

TEST_F(CartoonPlayerTest, SameFileRestartsAndPauseHoldsTheClock) {
  const std::string file = Write("walk.car", Cartoon(10, StripBmp(10)));
  ASSERT_TRUE(StartCartoon(Start(file, 0, 0, 100, 0, 1, 100), {}));
  RunFor(350);
  EXPECT_EQ(State().x, 30);
  ASSERT_TRUE(StartCartoon(Start(file, 0, 0, 100, 0, 1, 100), {}));
  EXPECT_EQ(CartoonCount(), 1);
  EXPECT_EQ(MediaCount(), 1);
  EXPECT_EQ(State().x, 0);
  // A file whose name is a StopMedia key word is still only itself.
  const std::string sound = Write("SOUND", Cartoon(10, StripBmp(10)));
  ASSERT_TRUE(StartCartoon(Start(sound, 0, 0, 100, 0, 1, 100), {}));
  ASSERT_TRUE(StartCartoon(Start(sound, 0, 0, 100, 0, 1, 100), {}));
  EXPECT_EQ(CartoonCount(), 2);
  StopMedia((dir_ / "sound").string());
  EXPECT_EQ(CartoonCount(), 1);

  RunFor(150);  // drawn at 100, next step due at 200
  PauseCartoons();
  RunFor(1000);
  EXPECT_EQ(State().x, 10);
  ResumeCartoons();
  RunFor(49);
  EXPECT_EQ(State().x, 10);
  RunFor(2);
  EXPECT_EQ(State().x, 20);
}

TEST_F(CartoonPlayerTest, DamagedFilesStartNothing) {
  struct Case {
    const char* what;
    std::string data;
  } cases[] = {
      {"wrong signature", Cartoon(4, StripBmp(4), 12, "XY")},
      {"zero frames", Cartoon(0, StripBmp(4))},
      {"picture offset past the end", Cartoon(4, StripBmp(4)).replace(2, 4, Le32(100000))},
      {"frames wider than the strip", Cartoon(41, StripBmp(4))},
      {"picture that is no picture", Cartoon(4, std::string(200, 'q'))},
  };
  for (const Case& c : cases) {
    const std::string file = Write("bad.car", c.data);
    EXPECT_FALSE(StartCartoon(Start(file, 0, 0, 100, 0, 1, 10, kMediaWait), {})) << c.what;
    EXPECT_EQ(MediaCount(), 0) << c.what;
  }
  EXPECT_FALSE(StartCartoon(Start((dir_ / "missing.car").string(), 0, 0, 1, 1, 1, 1), {}));
  EXPECT_FALSE(StartCartoon(Start("", 0, 0, 1, 1, 1, 1), {}));
  EXPECT_EQ(MediaCount(), 0);
}
