// Disc images read in place: the file system of ISO and raw BIN/CUE images,
// the disc shown as a folder, the choice of its publication, and images that
// are damaged or hostile.
#include "runtime/DiscImage.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/DiscImages.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Deterministic pseudo-random bytes: a linear congruential step over a 32-bit state that wraps
// modulo 2^32, keeping bits 16 to 23 for each byte, so a test can rebuild a file's expected
// content from its length alone.
std::string Pattern(size_t n) {
  std::string s(n, '\0');
  uint32_t x = 12345;
  for (auto& c : s) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 16);
  }
  return s;
}

// A disc: two folders deep, a name only Joliet and Rock Ridge keep, a file
// that spans many sectors.
void MakeDiscFolder(const fs::path& root) {
  fs::create_directories(root / "Data" / "deeper");
  vltest::WriteFileBytes(root / "Data" / "Hello World.txt", "hello from the disc\r\n");
  vltest::WriteFileBytes(root / "Data" / "deeper" / "x.txt", "x");
  // 300000 bytes fill 147 sectors of 2048 bytes, the last one only partly.
  vltest::WriteFileBytes(root / "big.bin", Pattern(300000));
  // A folder of many sectors: raw frames must be read one by one there too.
  fs::create_directories(root / "many");
  // Each file holds its own number as text, so the last one reads back as 299.
  for (int i = 0; i < 300; ++i)
    vltest::WriteFileBytes(root / "many" / ("a file with a long name " + std::to_string(i) + ".txt"), std::to_string(i));
}

// The TempDir member exists before SetUp, which fills src and builds disc.iso from it afresh for
// every test.
class DiscImages : public ::testing::Test {
 protected:
  void SetUp() override {
    // command -v fails when xorriso is not on the search path; skipping from SetUp skips the test
    // body too.
    if (std::system("command -v xorriso >/dev/null") != 0) GTEST_SKIP() << "xorriso is not installed";
    MakeDiscFolder(dir / "src");
    ASSERT_TRUE(vltest::MakeIso(dir / "src", dir / "disc.iso"));
  }
  vltest::TempDir dir;
};

TEST_F(DiscImages, ReadsTheFilesOfEveryLayout) {
  // The same ISO rewrapped as raw BIN/CUE images in two sector modes; each must yield the same
  // files.
  vltest::WriteRawBinCue(dir / "disc.iso", dir / "m1.bin", dir / "m1.cue", vltest::RawMode::Mode1);
  vltest::WriteRawBinCue(dir / "disc.iso", dir / "m2.bin", dir / "m2.cue", vltest::RawMode::Mode2Form1);
  // Windows made the sheet: its track file's name in another case.
  vltest::WriteRawBinCue(dir / "disc.iso", dir / "Upper.BIN", dir / "upper.cue", vltest::RawMode::Mode1, "UPPER.bin");
  const std::string big = Pattern(300000);
  for (const char* image : {"disc.iso", "m1.cue", "m2.cue", "upper.cue"}) {
    SCOPED_TRACE(image);
    std::string why;
    auto img = vl::TDiscImage::Open((dir / image).string(), why);
    ASSERT_TRUE(img) << why;
    // Rock Ridge shows in all four because the raw images carry disc.iso's file system, and
    // MakeIso builds it without --norock.
    EXPECT_NE(img->Format().find("Rock Ridge"), std::string::npos);
    EXPECT_EQ(img->VolumeId(), "TESTDISC");
    // Find gives an index into Entries(), or -1 when no entry has exactly that path; a positive
    // index counts as found.
    const int hello = img->Find("Data/Hello World.txt");
    ASSERT_GT(hello, 0);
    std::string text(64, '\0');
    // Read returns the bytes it copied, so the 64-byte buffer shrinks to the file's 21 bytes.
    text.resize(static_cast<size_t>(img->Read(hello, 0, text.data(), 64)));
    EXPECT_EQ(text, "hello from the disc\r\n");
    EXPECT_GT(img->Find("Data/deeper/x.txt"), 0);
    const int last = img->Find("many/a file with a long name 299.txt");
    ASSERT_GT(last, 0);
    EXPECT_EQ(img->Entries()[static_cast<size_t>(img->Find("many"))].children.size(), 300u);
    char digits[8] = {};
    // digits starts zeroed, so the three bytes read leave a terminated string for EXPECT_STREQ.
    EXPECT_EQ(img->Read(last, 0, digits, sizeof digits), 3);
    EXPECT_STREQ(digits, "299");
    EXPECT_EQ(img->Find("data/hello world.txt"), -1);  // exact names: the path layer folds case
    // A read that starts inside one sector and ends many sectors later.
    const int b = img->Find("big.bin");
    ASSERT_GT(b, 0);
    std::string part(100000, '\0');
    // Offset 3000 is 952 bytes into the second sector, and the read ends at byte 103000, inside
    // the 51st.
    ASSERT_EQ(img->Read(b, 3000, part.data(), 100000), 100000);
    EXPECT_EQ(part, big.substr(3000, 100000));
    std::string tail(10, '\0');
    // Only 5 bytes remain after 299995 of 300000, so a 10-byte request returns 5.
    EXPECT_EQ(img->Read(b, 299995, tail.data(), 10), 5);
    std::string loc;
    int64_t offset = 0;
    // Only the plain ISO holds a file as one contiguous run; in the raw images each 2048-byte
    // sector sits inside a 2352-byte frame, so InPlace reports false there.
    EXPECT_EQ(img->InPlace(b, loc, offset), std::string(image) == "disc.iso");
  }
}

TEST_F(DiscImages, PlainIsoNamesLoseTheirVersion) {
  ASSERT_TRUE(vltest::MakeIso(dir / "src", dir / "plain.iso", "--norock"));
  std::string why;
  auto img = vl::TDiscImage::Open((dir / "plain.iso").string(), why);
  ASSERT_TRUE(img) << why;
  EXPECT_EQ(img->Format(), "ISO 9660");
  // Without Rock Ridge or Joliet the names are the upper-case ISO 9660 ones, found without their
  // ;1 suffix.
  EXPECT_GT(img->Find("BIG.BIN"), 0);
  EXPECT_GT(img->Find("DATA/DEEPER/X.TXT"), 0);
}

// The folder fills as it is used: listings are right at once, bytes come
// only for the files named.
TEST_F(DiscImages, FolderShowsEntriesAndFillsNamedFiles) {
  std::string why;
  auto img = vl::TDiscImage::Open((dir / "disc.iso").string(), why);
  ASSERT_TRUE(img) << why;
  {
    // The folder lives only inside this block, so its removal at destruction can be checked after
    // the block.
    vl::TDiscFolder folder(img, (dir / "shown").string(), true);
    const std::string root = folder.Root();
    // Revealing a folder creates its entries with their final sizes at once, before any file bytes
    // are copied.
    ASSERT_TRUE(folder.Reveal(root + "/Data"));
    EXPECT_TRUE(fs::is_directory(root + "/Data/deeper"));
    EXPECT_EQ(fs::file_size(root + "/big.bin"), 300000u);
    EXPECT_EQ(fs::file_size(root + "/Data/Hello World.txt"), 21u);
    struct stat st {};
    ASSERT_EQ(::stat((root + "/big.bin").c_str(), &st), 0);
    // st_blocks counts 512-byte units, so fewer than 300000 allocated bytes means the size was set
    // without writing the data.
    EXPECT_LT(st.st_blocks * 512, 300000) << "an unnamed file is a sparse stand-in";
    ASSERT_TRUE(folder.Reveal(root + "/Data/Hello World.txt"));
    EXPECT_EQ(vltest::ReadFileBytes(root + "/Data/Hello World.txt"), "hello from the disc\r\n");
    ASSERT_TRUE(folder.Reveal(root + "/big.bin"));
    EXPECT_EQ(vltest::ReadFileBytes(root + "/big.bin"), Pattern(300000));
    EXPECT_FALSE(folder.Reveal(root + "/Data/missing.txt"));
    // A path that climbs out of the root through .. is refused like a missing one.
    EXPECT_FALSE(folder.Reveal(root + "/../x"));
    EXPECT_FALSE(fs::exists(root + "/Data/deeper/x.txt")) << "a folder not passed through stays empty";
  }
  EXPECT_FALSE(fs::exists(dir / "shown"));
}

// Takes the name after the last slash (the whole path when there is none, since npos + 1 is 0) and
// checks through rfind at position 0 whether it begins with pub or PUB; a mixed case such as Pub
// does not match.
bool NamedPub(const std::string& path) {
  const std::string name = path.substr(path.rfind('/') + 1);
  return name.rfind("pub", 0) == 0 || name.rfind("PUB", 0) == 0;
}

TEST(DiscPublications, AutorunFirstElseFewestFoldersThenName) {
  if (std::system("command -v xorriso >/dev/null") != 0) GTEST_SKIP() << "xorriso is not installed";
  // Each case builds its own disc from an AUTORUN.INF text or none and the files to create, then
  // states the autorun to report and every publication found, in order.
  struct Case {
    const char* autorun;
    std::vector<const char*> files;
    std::string wantAutorun;
    std::vector<std::string> wantFound;
  } cases[] = {
      {"[autorun]\r\nopen=SUB\\PUBB.EXE /x\r\nicon=a.ico\r\n", {"sub/pubb.exe", "puba.exe", "setup.exe"}, "sub/pubb.exe",
       {"puba.exe", "sub/pubb.exe"}},
      // open= of another section, and a program without a package, are not the autorun.
      {"[other]\r\nopen=puba.exe\r\n[autorun]\r\nopen=\"setup.exe\"\r\n", {"puba.exe", "setup.exe"}, "", {"puba.exe"}},
      {nullptr, {"z/pubz.pkg", "pubm.exe", "a/b/puba.exe", "pubc.EXE", "pubx.txt"}, "",
       {"pubc.EXE", "pubm.exe", "z/pubz.pkg", "a/b/puba.exe"}},
  };
  for (const auto& c : cases) {
    vltest::TempDir dir;
    fs::create_directories(dir / "src");
    // Without an autorun text the disc carries no AUTORUN.INF at all.
    if (c.autorun) vltest::WriteFileBytes(dir / "src" / "AUTORUN.INF", c.autorun);
    for (const char* f : c.files) {
      fs::create_directories((dir / "src" / f).parent_path());
      vltest::WriteFileBytes(dir / "src" / f, "x");
    }
    ASSERT_TRUE(vltest::MakeIso(dir / "src", dir / "d.iso"));
    std::string why;
    auto img = vl::TDiscImage::Open((dir / "d.iso").string(), why);
    ASSERT_TRUE(img) << why;
    vl::TDiscFolder folder(img, (dir / "shown").string(), true);
    // In the first case SUB\PUBB.EXE, given with an argument, resolves to the disc's sub/pubb.exe;
    // found lists names by depth and then alphabetically, so the third case yields pubc.EXE,
    // pubm.exe, z/pubz.pkg, a/b/puba.exe, and pubx.txt is left out though NamedPub accepts it.
    const vl::TDiscPublications p = vl::FindDiscPublications(folder, NamedPub);
    EXPECT_EQ(p.autorun, c.wantAutorun);
    EXPECT_EQ(p.found, c.wantFound);
  }
}

// ---------------------------------------------------------------------------
// Damaged and hostile images.

// Replaces every occurrence of `from` in the file by `to` (same length).
void Patch(const fs::path& file, const std::string& from, const std::string& to) {
  // Each pass overwrites to.size() bytes at the match and searches on from the next byte; n counts
  // the passes, so a pattern absent from the image is reported as a failure.
  std::string bytes = vltest::ReadFileBytes(file);
  size_t n = 0;
  for (size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + 1), ++n)
    bytes.replace(at, to.size(), to);
  ASSERT_GT(n, 0u) << from;
  vltest::WriteFileBytes(file, bytes);
}

// The directory record of `name` in a plain ISO 9660 image: its offset.
size_t RecordOf(const std::string& bytes, const std::string& name) {
  // In an ISO 9660 directory record the file identifier begins at byte 33, so the record starts 33
  // bytes before the first match of the name; a missing name stays npos.
  const size_t at = bytes.find(name);
  return at == std::string::npos ? at : at - 33;
}

// ISO 9660 stores the extent location twice, little-endian in record bytes 2 to 5 and big-endian
// in 6 to 9. For 0x00FFFFFF, bytes 2 to 5 become FF FF FF 00 and bytes 6 to 9 become 00 FF FF FF.
void SetExtent(std::string& bytes, size_t record, uint32_t lsn) {
  for (int i = 0; i < 4; ++i) {
    bytes[record + 2 + i] = static_cast<char>(lsn >> (8 * i));
    bytes[record + 9 - i] = static_cast<char>(lsn >> (8 * i));
  }
}

// Reads back only the little-endian copy, from byte 5 down to byte 2.
uint32_t ExtentOf(const std::string& bytes, size_t record) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[record + 2 + i]);
  return v;
}

TEST(DiscImagesHostile, FailWithAReason) {
  if (std::system("command -v xorriso >/dev/null") != 0) GTEST_SKIP() << "xorriso is not installed";
  vltest::TempDir dir;
  fs::create_directories(dir / "src" / "SUB");
  vltest::WriteFileBytes(dir / "src" / "AXB.TXT", "x");
  vltest::WriteFileBytes(dir / "src" / "BIG.BIN", Pattern(10000));
  vltest::WriteFileBytes(dir / "src" / "SUB" / "IN.TXT", "in");
  ASSERT_TRUE(vltest::MakeIso(dir / "src", dir / "good.iso", "--norock"));
  // Each case starts from these bytes of an intact image without Rock Ridge, whose names keep the
  // ;1 suffix that Patch and RecordOf search for.
  const std::string good = vltest::ReadFileBytes(dir / "good.iso");

  // Both patches keep the record's length, the dotted name padded with \1 bytes to the nine of
  // AXB.TXT;1; the empty reason of short.iso matches any reason, since find of an empty string
  // returns 0.
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> damage;
    const char* reason;
  } cases[] = {
      {"slash.iso", [](const fs::path& p) { Patch(p, "AXB.TXT;1", "A/B.TXT;1"); }, "cannot be a file name"},
      {"dots.iso", [](const fs::path& p) { Patch(p, "AXB.TXT;1", "..;1\1\1\1\1\1"); }, "cannot be a file name"},
      {"beyond.iso",
       [](const fs::path& p) {
         std::string b = vltest::ReadFileBytes(p);
         // Extent 0x00FFFFFF lies about 32 GiB into the image, far past the end of this small one.
         SetExtent(b, RecordOf(b, "BIG.BIN;1"), 0x00FFFFFF);
         vltest::WriteFileBytes(p, b);
       },
       "beyond the end"},
      {"loop.iso",
       [](const fs::path& p) {
         std::string b = vltest::ReadFileBytes(p);
         // SUB's record in the root folder points back at the root.
         const size_t rootRecord = 16 * 2048 + 156;
         const size_t sub = b.find(std::string("\x01\x00\x00\x01\x03SUB", 9));
         ASSERT_NE(sub, std::string::npos);
         // SUB's name starts 5 bytes into the match, and a record's name starts at its byte 33, so
         // the record begins 28 bytes before the match.
         SetExtent(b, sub - 28, ExtentOf(b, rootRecord));
         vltest::WriteFileBytes(p, b);
       },
       "loop"},
      {"short.iso", [&](const fs::path& p) { vltest::WriteFileBytes(p, good.substr(0, 17 * 2048)); }, ""},
      {"noise.iso", [](const fs::path& p) { vltest::WriteFileBytes(p, Pattern(40 * 2048)); }, "no ISO 9660"},
      {"empty.iso", [](const fs::path& p) { vltest::WriteFileBytes(p, ""); }, "no ISO 9660"},
  };
  // Each case writes a fresh copy of the intact image before damaging it, so no damage carries
  // into the next case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vltest::WriteFileBytes(dir / c.name, good);
    c.damage(dir / c.name);
    std::string why;
    // Open must both fail and explain itself, with the case's reason somewhere inside the text.
    EXPECT_FALSE(vl::TDiscImage::Open((dir / c.name).string(), why));
    EXPECT_FALSE(why.empty());
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
  }
}

TEST(DiscImagesHostile, CueSheetsPointNowhereElse) {
  if (std::system("command -v xorriso >/dev/null") != 0) GTEST_SKIP() << "xorriso is not installed";
  vltest::TempDir dir;
  fs::create_directories(dir / "src");
  vltest::WriteFileBytes(dir / "src" / "a.txt", "a");
  ASSERT_TRUE(vltest::MakeIso(dir / "src", dir / "d.iso"));
  fs::create_directories(dir / "cd");
  // The track path climbs to the parent folder here and is absolute in abs.cue; both track files
  // exist, yet each must lie beside its sheet.
  vltest::WriteRawBinCue(dir / "d.iso", dir / "d.bin", dir / "cd" / "up.cue", vltest::RawMode::Mode1, "../d.bin");
  vltest::WriteRawBinCue(dir / "d.iso", dir / "cd" / "d.bin", dir / "cd" / "abs.cue", vltest::RawMode::Mode1,
                         (dir / "cd" / "d.bin").string());
  vltest::WriteFileBytes(dir / "cd" / "missing.cue", "FILE \"nothere.bin\" BINARY\n TRACK 01 MODE1/2352\n INDEX 01 00:00:00\n");
  // An AUDIO track leaves the sheet without any data track to read.
  vltest::WriteFileBytes(dir / "cd" / "audio.cue", "FILE \"d.bin\" BINARY\n TRACK 01 AUDIO\n INDEX 01 00:00:00\n");
  // MODE1/2048 disagrees with the 2352-byte raw frames the track file is expected to hold.
  vltest::WriteFileBytes(dir / "cd" / "wrong.cue", "FILE \"d.bin\" BINARY\n TRACK 01 MODE1/2048\n INDEX 01 00:00:00\n");
  // A cue time is minutes, seconds and frames, so 99 seconds is out of range.
  vltest::WriteFileBytes(dir / "cd" / "time.cue", "FILE \"d.bin\" BINARY\n TRACK 01 MODE1/2352\n INDEX 01 00:99:00\n");
  const struct {
    const char* cue;
    const char* reason;
  } cases[] = {{"up.cue", "not a file beside it"},   {"abs.cue", "not a file beside it"},
               {"missing.cue", "is missing"},       {"audio.cue", "no track of data"},
               {"wrong.cue", "frames are of 2352"}, {"time.cue", "not a time"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cue);
    std::string why;
    EXPECT_FALSE(vl::TDiscImage::Open((dir / "cd" / c.cue).string(), why));
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
  }
}

}  // namespace
