// Publications played from disc images in place: an ISO image and raw
// BIN/CUE pairs the test makes itself, the files of the disc reached by its
// drive letter and by [PubDrive], the disc read-only, nothing of it left
// outside the run's folder; vlpack reading the same images; damaged and
// hostile images refused with a reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/DiscImages.h"
#include "support/PrintedPdf.h"
#include "support/TestSupport.h"

#if defined(VELLION_PATH) && defined(VLPACK_PATH)
namespace fs = std::filesystem;

namespace {

bool HaveXorriso() { return std::system("command -v xorriso >/dev/null") == 0; }
bool HaveBwrap() { return std::system("bwrap --ro-bind / / --unshare-net --dev /dev true >/dev/null 2>&1") == 0; }

const char kHello[] = "hello from the disc";

class DiscPlay : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveXorriso()) GTEST_SKIP() << "xorriso is not installed";
    const fs::path src = dir / "src";
    fs::create_directories(src / "PLAY");
    fs::create_directories(src / "Data");
    fs::create_directories(dir / "pub");
    vltest::WriteFileBytes(dir / "pub" / "RUNTIME.PUB",
                           "Title=On a disc\r\nScreenWidth=320\r\nScreenHeight=200\r\nShowErrors=No\r\nMASTERPAGE\r\n"
                           "NEWPAGE=P\r\n");
    ASSERT_EQ(vltest::RunCommand(std::string(VLPACK_PATH) + " build -o " + vltest::Quoted(src / "PLAY" / "PUB.EXE") +
                                 " " + vltest::Quoted(dir / "pub")),
              0);
    // A decoy program without a package: the autorun names the publication.
    vltest::WriteFileBytes(src / "SETUP.EXE", "MZ not a publication");
    vltest::WriteFileBytes(src / "AUTORUN.INF", "[autorun]\r\nopen=PLAY\\PUB.EXE\r\nicon=PLAY\\PUB.EXE,0\r\n");
    vltest::WriteFileBytes(src / "Data" / "Hello.txt", kHello);
    vltest::WriteFileBytes(src / "big.dat", std::string(3 << 20, 'b'));
    ASSERT_TRUE(vltest::MakeIso(src, dir / "disc.iso"));
    fs::create_directories(dir / "cd");
    vltest::WriteRawBinCue(dir / "disc.iso", dir / "cd" / "disc.bin", dir / "cd" / "mode1.cue", vltest::RawMode::Mode1);
    vltest::WriteRawBinCue(dir / "disc.iso", dir / "cd" / "disc2.bin", dir / "cd" / "mode2.cue",
                           vltest::RawMode::Mode2Form1);
  }

  struct Run {
    int status = -1;
    std::string vars, err;
  };
  Run Play(const fs::path& image, const std::string& steps, const std::string& options = "") {
    const fs::path home = dir / "home";
    fs::create_directories(home / "tmp");
    vltest::WriteFileBytes(dir / "s.txt", steps + "close\n");
    Run r;
    r.status = vltest::RunCommand("{ TMPDIR=" + vltest::Quoted(home / "tmp") + " HOME=" + vltest::Quoted(home) +
                                  " XDG_DATA_HOME=" + vltest::Quoted(home / "data") + " XDG_CONFIG_HOME=" +
                                  vltest::Quoted(home / "config") + " timeout 90 " + VELLION_PATH + " --headless" +
                                  options + " --timeout 60 --script " + vltest::Quoted(dir / "s.txt") +
                                  " --dump-vars " + vltest::Quoted(dir / "vars.txt") + " " + vltest::Quoted(image) +
                                  " 2>" + vltest::Quoted(dir / "err.txt") + "; }");
    r.vars = vltest::ReadFileBytes(dir / "vars.txt");
    r.err = vltest::ReadFileBytes(dir / "err.txt");
    return r;
  }

  // No file of the disc is left anywhere the run could write, and nothing
  // but the sheet's, the image's and the test's own files are beside them.
  void ExpectNothingLeft() {
    for (const auto& e : fs::recursive_directory_iterator(dir / "home")) {
      if (!e.is_regular_file()) continue;
      EXPECT_EQ(vltest::ReadFileBytes(e.path()).find(kHello), std::string::npos) << e.path();
      EXPECT_NE(e.path().filename(), "big.dat") << e.path();
    }
  }

  vltest::TempDir dir;
};

// A data file's name written out in an action stands for the publication's
// own file of that name: the paths are made of variables.
const char kReads[] =
    "run SetVar \"[Letter]\" \"D:\\Data\"\n"
    "run SetVar \"[Root]\" \"\\data\"\n"
    "run FileToVar \"[Letter]\\Hello.txt\" \"[ByLetter]\"\n"
    "run FileToVar \"[PubDrive]\\DATA\\HELLO.TXT\" \"[ByPubDrive]\"\n"
    "run FileToVar \"[Root]\\hello.txt\" \"[ByRoot]\"\n"
    "run SetVar \"[Cd]\" \"[CDRomDrive]|[PubDrive]\"\n"
    "run FileSize \"D:\\big.dat\" \"[Size]\"\n"
    "run FileExists \"D:\\Data\\none.txt\" \"[None]\"\n"
    "run FileExists \"d:\\data\\hello.TXT\" \"[Found]\"\n"
    "run FileList \"D:\\Data\\*.*\" \"\" \"[List]\"\n"
    "run FileWrite \"[Letter]\\new.txt\" \"1\" \"written\"\n"
    "run FileToVar \"[Letter]\\new.txt\" \"[Back]\"\n";

bool Has(const std::string& vars, const std::string& line) { return vars.find(line + "\r\n") != std::string::npos; }

TEST_F(DiscPlay, PlaysFromIsoAndBinCueReadingTheDiscInPlace) {
  for (const fs::path image : {dir / "disc.iso", dir / "cd" / "mode1.cue", dir / "cd" / "mode2.cue"}) {
    SCOPED_TRACE(image.filename().string());
    const Run r = Play(image, kReads);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Has(r.vars, std::string("ByLetter=") + kHello)) << r.vars;
    EXPECT_TRUE(Has(r.vars, std::string("ByPubDrive=") + kHello));
    EXPECT_TRUE(Has(r.vars, std::string("ByRoot=") + kHello));
    EXPECT_TRUE(Has(r.vars, "Cd=D:|D:"));
    EXPECT_TRUE(Has(r.vars, "Size=3145728"));
    EXPECT_EQ(r.vars.find("None=True"), std::string::npos) << r.vars;
    EXPECT_TRUE(Has(r.vars, "Found=True")) << r.vars;
    EXPECT_NE(r.vars.find("Hello.txt"), std::string::npos);
    // The disc is read-only: the write failed and left nothing to read back.
    EXPECT_EQ(r.vars.find("Back=written"), std::string::npos) << r.vars;
    ExpectNothingLeft();
  }
}

// Safe mode: the image is the publication's folder; a write to the disc
// lands in the publication's data folder and reads back from there.
TEST_F(DiscPlay, SafeModeTakesTheImageAsThePublicationsFolder) {
  if (!HaveBwrap()) GTEST_SKIP() << "bubblewrap cannot make a sandbox here";
  const Run r = Play(dir / "cd" / "mode1.cue", kReads, " --safe");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Has(r.vars, std::string("ByLetter=") + kHello)) << r.vars << r.err;
  EXPECT_TRUE(Has(r.vars, "Back=written"));
  EXPECT_TRUE(Has(r.vars, "Size=3145728"));
}

TEST_F(DiscPlay, VlpackReadsThePublicationOnTheDisc) {
  fs::create_directories(dir / "home");
  for (const fs::path image : {dir / "disc.iso", dir / "cd" / "mode2.cue"}) {
    SCOPED_TRACE(image.filename().string());
    std::string out;
    ASSERT_EQ(vltest::RunCommand(std::string(VLPACK_PATH) + " list " + vltest::Quoted(image), &out), 0);
    EXPECT_NE(out.find("RUNTIME.PUB"), std::string::npos) << out;
    ASSERT_EQ(vltest::RunCommand(std::string(VLPACK_PATH) + " extract " + vltest::Quoted(image) + " -C " +
                                 vltest::Quoted(dir / "out")),
              0);
    EXPECT_TRUE(fs::exists(dir / "out" / "RUNTIME.PUB"));
    fs::remove_all(dir / "out");
    EXPECT_EQ(vltest::RunCommand("TMPDIR=" + vltest::Quoted(dir / "home") + " " + VLPACK_PATH + " check " +
                                 vltest::Quoted(image) + " >/dev/null"),
              0);
  }
  // vlpack's folder of the disc went with it.
  EXPECT_TRUE(fs::is_empty(dir / "home"));
}

// Two publications and no autorun: a headless run takes the one the fewest
// folders deep and says which it took and which it left.
TEST_F(DiscPlay, SeveralPublicationsHeadlessTakesTheShallowestAndSaysSo) {
  fs::create_directories(dir / "two" / "deep");
  fs::copy_file(dir / "src" / "PLAY" / "PUB.EXE", dir / "two" / "deep" / "A.EXE");
  fs::copy_file(dir / "src" / "PLAY" / "PUB.EXE", dir / "two" / "Z.EXE");
  ASSERT_TRUE(vltest::MakeIso(dir / "two", dir / "two.iso"));
  const Run r = Play(dir / "two.iso", "run SetVar \"[Dir]\" \"[PubDir]\"\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("several publications and no autorun names one: playing Z.EXE"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("not deep/A.EXE"), std::string::npos) << r.err;
}

TEST_F(DiscPlay, DamagedAndHostileImagesAreRefusedWithAReason) {
  std::string bytes = vltest::ReadFileBytes(dir / "disc.iso");
  vltest::WriteFileBytes(dir / "short.iso", bytes.substr(0, 16 * 2048));
  // A Rock Ridge and a Joliet name with a "/" in it.
  fs::create_directories(dir / "bad");
  vltest::WriteFileBytes(dir / "bad" / "aXb.txt", "x");
  ASSERT_TRUE(vltest::MakeIso(dir / "bad", dir / "bad.iso"));
  std::string bad = vltest::ReadFileBytes(dir / "bad.iso");
  for (const std::string& from : {std::string("aXb.txt"), std::string("a\0X\0b", 5)}) {
    for (size_t at = bad.find(from); at != std::string::npos; at = bad.find(from, at + 1))
      bad[at + (from.size() == 5 ? 2 : 1)] = '/';
  }
  vltest::WriteFileBytes(dir / "bad.iso", bad);
  vltest::WriteFileBytes(dir / "cd" / "escape.cue", "FILE \"../disc.iso\" BINARY\n TRACK 01 MODE1/2048\n INDEX 01 00:00:00\n");
  const struct {
    const char* image;
    const char* reason;
  } cases[] = {{"short.iso", "no ISO 9660 file system"},
               {"bad.iso", "cannot be a file name"},
               {"cd/escape.cue", "not a file beside it"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.image);
    const Run r = Play(dir / c.image, "");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("this disc image cannot be played"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    std::string out;
    EXPECT_EQ(vltest::RunCommand("{ " + std::string(VLPACK_PATH) + " list " + vltest::Quoted(dir / c.image) + " 2>&1; }", &out), 1);
    EXPECT_NE(out.find(c.reason), std::string::npos) << out;
  }
}

}  // namespace
#endif
