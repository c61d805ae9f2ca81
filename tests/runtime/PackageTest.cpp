/*
 * Tests TPackage by building package bytes with PackageWriter, or by hand with EncodeDirectory and
 * DirectoryBlockAndTrailer, writing them to a temporary file on the real disk and opening them
 * with OpenPackage. Each test reuses one fixture path, so every open replaces the previous
 * package. The checks cover header round trips, name lookup rules, host bytes before and foreign
 * bytes after a package, refusal of damaged directories and entries, raw stored reads, a streaming
 * reader that outlives the close, the start-up hooks, embedded-name mapping and the name helpers.
 */
#include "runtime/Package.h"

#include <gtest/gtest.h>

#include <iostream>

#include "runtime/MachineFiles.h"
#include "runtime/PackageWriter.h"
#include "support/OwnMachine.h"
#include "support/TestSupport.h"

using namespace vl;
using vltest::ReadFileBytes;
using vltest::TempDir;
using vltest::WriteFileBytes;

namespace {

// Deterministic filler text: a 32-bit linear congruential step, wrapping mod 2^32, picks one of
// the 11 characters of the literal from bits 16 and up. The same n and seed always give the same
// string, so a test can rebuild the expected text by calling it again.
std::string Pattern(size_t n, unsigned seed = 1) {
  std::string s(n, '\0');
  uint32_t x = seed;
  for (auto& c : s) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>("abcdefgh \r\n"[(x >> 16) % 11]);
  }
  return s;
}

// Defaults to a compressed entry of type 2; tests pass the type they need explicitly.
PackageEntryInput Entry(AnsiString name, std::string data, bool compress = true, uint8_t type = 2) {
  PackageEntryInput e;
  e.name = std::move(name);
  e.data = std::move(data);
  e.compress = compress;
  e.type = type;
  return e;
}

struct PackageFixture : ::testing::Test {
  // The package is read from a file on the real disk.
  vl::DesktopMachineScope machine;
  TempDir dir;
  TPackage pkg;
  // Members initialise in declaration order, so dir exists before path is built from it and
  // machine is in force before anything touches the disk.
  std::string path = (dir / "pub.pkg").string();

  // Host bytes go in front of the built package and the after bytes behind it. On failure the
  // reason is printed so a failed assertion shows why the open was refused.
  int Write(const PackageWriter& w, std::string_view host = {}, std::string_view after = {}) {
    std::string bytes = w.Build(host);
    bytes += after;
    WriteFileBytes(path, bytes);
    AnsiString why;
    int rc = pkg.OpenPackage(path, false, &why);
    if (rc != kPackageOpen) std::cerr << "open: " << why << "\n";
    return rc;
  }
  // Opens exactly the given bytes, with OpenPackage's default arguments and no reason string.
  int OpenBytes(std::string_view bytes) {
    WriteFileBytes(path, bytes);
    return pkg.OpenPackage(path);
  }
};

}  // namespace

// The worked example of the format: a 4,096-byte host and one raw 9-byte text.
TEST_F(PackageFixture, ReadsTheWorkedExampleByteForByte) {
  // Ten zero header bytes, then a name with a 16-bit length of 11, then type 1, a zero 32-bit
  // field, and 4096 and 9 as little-endian 32-bit values: 10 + 13 + 13 = 36 bytes.
  std::string dirBytes = std::string(10, '\0') + std::string("\x0B\0RUNTIME.PUB", 13) +
                         std::string("\x01\0\0\0\0\x00\x10\0\0\x09\0\0\0", 13);
  ASSERT_EQ(dirBytes.size(), 36u);
  LibRec rec;
  rec.Name = "RUNTIME.PUB";
  rec.Type = 1;
  rec.Offset = 4096;
  rec.StoredSize = 9;
  EXPECT_EQ(EncodeDirectory(PackageHeader{}, {rec}), dirBytes);

  std::string file(4096, 'H');
  file += "TITLE=abc";
  // The directory starts right after the 4096 host bytes and the 9 text bytes, at 4105.
  std::string tail = DirectoryBlockAndTrailer(4105, dirBytes);
  EXPECT_EQ(tail.substr(0, 4), std::string("\x24\0\0\0", 4));
  // The tail ends with a 32-bit position and the seven-byte signature: 0x0F34 is 3892, which is
  // 4105 minus kDirectoryBias, so the test fixes that bias at 213.
  EXPECT_EQ(tail.substr(tail.size() - 11), std::string("\x34\x0F\0\0#n%B&e)", 11));
  file += tail;
  ASSERT_EQ(OpenBytes(file), kPackageOpen);
  std::string text;
  // The lookup ignores case: the directory says RUNTIME.PUB.
  EXPECT_EQ(pkg.LoadEntryToMemory("runtime.pub", text), kLoadOk);
  EXPECT_EQ(text, "TITLE=abc");
  // All ten header bytes are zero, yet the start page reads as 1.
  EXPECT_EQ(pkg.Header().StartPage, 1u);
}

TEST_F(PackageFixture, HeaderFieldsSurviveEveryForm) {
  struct Case {
    const char* what;
    PackageHeader h;
  };
  std::vector<Case> cases;
  {
    PackageHeader h;
    h.BuildStamp = 0xDEADBEEF;
    h.RunModeWas3 = true;
    h.RunMode = 2;
    h.StartPage = 7;
    h.DebugLibraryFolder = "C:\\dbg";
    h.FunctionFileFolder = "C:\\fn";
    h.MediaPictureFolder = "C:\\media";
    h.ChangeDisplay = 1;
    h.DisplayWidth = 1024;
    h.DisplayHeight = 768;
    h.DisplayBits = 16;
    h.SplashImage = "splash.jpg";
    h.SingleInstance = 1;
    cases.push_back({"test run from a page, display switch", h});
  }
  {
    PackageHeader h;
    h.PublicationKind = 1;
    h.SplashImage = "s.bmp";
    h.PreviewImage = "preview.bmp";
    cases.push_back({"screen saver", h});
  }
  {
    PackageHeader h;
    h.RunMode = 1;
    h.ShortForm = true;
    h.PublicationKind = 3;
    cases.push_back({"chained short form", h});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PackageWriter w;
    w.header = c.h;
    w.AddEntry(Entry("RUNTIME.PUB", "x", false, 1));
    WriteFileBytes(path, w.Build());
    // OpenPackage is given the same ShortForm flag the writer's header used.
    ASSERT_EQ(pkg.OpenPackage(path, c.h.ShortForm), kPackageOpen);
    const PackageHeader& r = pkg.Header();
    EXPECT_EQ(r.BuildStamp, c.h.BuildStamp);
    EXPECT_EQ(r.RunMode, c.h.RunMode);
    EXPECT_EQ(r.RunModeWas3, c.h.RunModeWas3);
    EXPECT_EQ(r.StartPage, c.h.StartPage);
    EXPECT_EQ(r.DebugLibraryFolder, c.h.DebugLibraryFolder);
    EXPECT_EQ(r.MediaPictureFolder, c.h.MediaPictureFolder);
    EXPECT_EQ(r.PublicationKind, c.h.PublicationKind);
    EXPECT_EQ(r.SingleInstance, c.h.SingleInstance);
    EXPECT_EQ(r.DisplayWidth, c.h.DisplayWidth);
    EXPECT_EQ(r.DisplayBits, c.h.DisplayBits);
    EXPECT_EQ(r.SplashImage, c.h.SplashImage);
    EXPECT_EQ(r.PreviewImage, c.h.PreviewImage);
    ASSERT_EQ(pkg.Entries().size(), 1u);
    EXPECT_EQ(pkg.Entries()[0].Name, "RUNTIME.PUB");
  }
}

TEST_F(PackageFixture, LookupsFollowTheDirectoryRules) {
  PackageWriter w;
  w.AddEntry(Entry("RUNTIME.PUB", "TITLE=x", true, 1));
  w.AddEntry(Entry("C:\\pics\\a.jpg", "first", false, 3));
  w.AddEntry(Entry("C:\\pics\\a.jpg", "second", false, 3));
  w.AddEntry(Entry(":b.wav", "wave", false, 4));
  // The literal holds three backslashes after the colon.
  w.AddEntry(Entry("embedded:\\\\\\c.txt", "emb", true));
  w.AddEntry(Entry("empty.dat", "", false));
  ASSERT_EQ(Write(w), kPackageOpen);

  std::string data;
  // Backslashes and slashes are interchangeable in a lookup, and so are upper and lower case.
  for (const char* name : {"C:\\pics\\a.jpg", "C:/pics/a.jpg", "c:\\PICS\\A.JPG"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(pkg.LoadEntryToMemory(name, data), kLoadOk);
    EXPECT_EQ(data, "second");  // the later record of the directory wins
  }
  // A load needs the full stored name; ResolveBareName turns a bare file name into the directory
  // name that ends with it, and it returns an unknown name unchanged.
  EXPECT_EQ(pkg.LoadEntryToMemory("a.jpg", data), kLoadNoEntry);
  EXPECT_EQ(pkg.ResolveBareName("a.jpg"), "C:\\pics\\a.jpg");
  EXPECT_EQ(pkg.ResolveBareName("B.WAV"), ":b.wav");
  EXPECT_EQ(pkg.ResolveBareName("c.txt"), "embedded:\\\\\\c.txt");
  EXPECT_EQ(pkg.ResolveBareName("none.txt"), "none.txt");
  ASSERT_EQ(pkg.LoadEntryToMemory("embedded:\\\\\\C.TXT", data), kLoadOk);
  EXPECT_EQ(data, "emb");
  ASSERT_EQ(pkg.LoadEntryToMemory("empty.dat", data), kLoadOk);
  EXPECT_EQ(data, "");

  ASSERT_NE(pkg.FindEntry("runtime.pub"), nullptr);
  // Once the publication is marked loaded, RUNTIME.PUB is hidden from both FindEntry and loading.
  pkg.SetPublicationLoaded(true);
  EXPECT_EQ(pkg.FindEntry("RUNTIME.PUB"), nullptr);
  EXPECT_EQ(pkg.LoadEntryToMemory("RUNTIME.PUB", data), kLoadNoEntry);
}

TEST_F(PackageFixture, OpensWithHostBytesBeforeAndForeignBytesAfter) {
  PackageWriter w;
  w.AddEntry(Entry("RUNTIME.PUB", Pattern(5000), true, 1));
  // Foreign bytes that contain the signature's characters and a cut signature.
  std::string after = std::string(300, 'x') + "#n%B&eX" + std::string(40, ')') + "%B&e)#n%";
  ASSERT_EQ(Write(w, std::string(12345, '\x7F'), after), kPackageOpen);
  std::string data;
  ASSERT_EQ(pkg.LoadEntryToMemory("RUNTIME.PUB", data), kLoadOk);
  EXPECT_EQ(data, Pattern(5000));
  // Offsets count from the start of the file, so 12345 host bytes put the first entry at 12345.
  EXPECT_EQ(pkg.Entries()[0].Offset, 12345);

  // Beyond the search window the package is not found.
  EXPECT_EQ(Write(w, {}, std::string(10000, 'z')), kPackageUnusable);
  EXPECT_FALSE(pkg.IsOpen());
}

TEST_F(PackageFixture, DamagedPackagesGiveOneHundred) {
  PackageWriter w;
  w.AddEntry(Entry("RUNTIME.PUB", "TITLE=x", true, 1));
  w.AddEntry(Entry("pic.bmp", "BMxxxx", false, 3));
  const std::string good = w.Build();

  // Every truncation of a package (the trailer is gone or cut) is refused.
  for (size_t n = 0; n < good.size(); ++n) {
    ASSERT_EQ(OpenBytes(good.substr(0, n)), kPackageUnusable) << n;
  }

  // Builds a tail by hand: the 32-bit little-endian directory length, the stream, the directory
  // position minus kDirectoryBias, and the signature. With no host bytes the tail is the whole
  // file, so a position of 0 points at its own length field.
  auto tail = [](int64_t dirPos, uint32_t len, std::string_view stream) {
    std::string s;
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((len >> (8 * i)) & 0xFF));
    s += stream;
    // A negative position wraps when cast to 32 bits, so the -100 case still writes four bytes.
    uint32_t p = static_cast<uint32_t>(dirPos - kDirectoryBias);
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((p >> (8 * i)) & 0xFF));
    return s + "#n%B&e)";
  };
  PackageHeader h;
  LibRec rec;
  rec.Name = "RUNTIME.PUB";
  rec.Type = 1;
  rec.StoredSize = 0;
  const std::string dirb = EncodeDirectory(h, {rec});
  const std::string z = ZlibCompress(dirb);
  std::string badString = dirb.substr(0, 10) + "\xFF\x00" "abc";  // splash name claims 255 bytes

  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"directory position before the file", tail(-100, (uint32_t)dirb.size(), z)},
      {"directory position after the trailer", tail(1 << 20, (uint32_t)dirb.size(), z)},
      {"directory inflates to more than its length", tail(0, (uint32_t)dirb.size() - 1, z)},
      {"directory inflates to less than its length", tail(0, (uint32_t)dirb.size() + 1, z)},
      {"directory length of zero", tail(0, 0, z)},
      {"directory length of gigabytes", tail(0, 0xFFFFFFF0u, z)},
      {"directory is not a zlib stream", tail(0, (uint32_t)dirb.size(), "not zlib at all")},
      {"zlib stream cut short", tail(0, (uint32_t)dirb.size(), z.substr(0, z.size() - 3))},
      {"package string past the end", tail(0, (uint32_t)badString.size(), ZlibCompress(badString))},
      {"header cut short", tail(0, 3, ZlibCompress("\0\0\0"))},
      {"signature only", "#n%B&e)"},
  };
  for (const auto& c : cases) {
    AnsiString why;
    WriteFileBytes(path, c.bytes);
    // Each refusal must give a reason and leave no entries behind from the earlier opens.
    EXPECT_EQ(pkg.OpenPackage(path, false, &why), kPackageUnusable) << c.what;
    EXPECT_FALSE(why.empty()) << c.what;
    EXPECT_TRUE(pkg.Entries().empty()) << c.what;
  }
  EXPECT_EQ(pkg.OpenPackage((dir / "missing.pkg").string()), kPackageUnusable);
  // Opening a folder path is refused like a missing file.
  EXPECT_EQ(pkg.OpenPackage(dir.path().string()), kPackageUnusable);  // a folder
}

// Entry records are not trusted either: each operation fails by its own code.
TEST_F(PackageFixture, DamagedEntriesFailTheirOperations) {
  const std::string text = Pattern(3000);
  const std::string z = ZlibCompress(text);
  std::string data = z + "RAWBYTES";
  // Offsets index into data, which starts the file, so 0 is the zlib stream and zs is RAWBYTES.
  auto rec = [](const char* name, int32_t size, int32_t off, int32_t stored) {
    LibRec r;
    r.Name = name;
    r.Size = size;
    r.Offset = off;
    r.StoredSize = stored;
    return r;
  };
  const int32_t zs = static_cast<int32_t>(z.size());
  std::vector<LibRec> recs = {
      rec("good", 3000, 0, zs),
      rec("short", 3001, 0, zs),         // inflates to less than Size
      rec("long", 2999, 0, zs),          // inflates to more than Size
      rec("bomb", 0x7FFFFFFF, 0, zs),    // claims 2 GiB from 1 KiB
      rec("outside", 0, 1 << 30, 10),    // raw data beyond the end of the file
      rec("negative", 0, -5, 10),
      rec("overlong", 0, zs, 1 << 20),   // stored bytes run past the file
      rec("notzlib", 100, zs, 8),
      rec("raw", 0, zs, 8),
  };
  // The directory follows data directly, at position data.size().
  std::string file = data + DirectoryBlockAndTrailer(static_cast<int64_t>(data.size()), EncodeDirectory({}, recs));
  ASSERT_EQ(OpenBytes(file), kPackageOpen);
  std::string out;
  EXPECT_EQ(pkg.LoadEntryToMemory("good", out), kLoadOk);
  EXPECT_EQ(out, text);
  // Each failure must leave out empty, a null stream and a count reset from 99 to 0. CopyEntryData
  // may deliver some pieces before it fails, but never more than the 3000 bytes that exist.
  for (const char* name : {"short", "long", "bomb", "outside", "negative", "overlong", "notzlib"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(pkg.LoadEntryToMemory(name, out), kLoadFailed);
    EXPECT_TRUE(out.empty());
    std::unique_ptr<MemorySource> stream;
    int64_t count = 99;
    EXPECT_EQ(pkg.LoadEntryToComStream(name, stream, count), kLoadFailed);
    EXPECT_EQ(stream, nullptr);
    EXPECT_EQ(count, 0);
    size_t delivered = 0;
    // FindEntry is dereferenced directly; every name in the list is in the directory.
    EXPECT_FALSE(pkg.CopyEntryData(*pkg.FindEntry(name), [&](const char*, size_t n) {
      delivered += n;
      return true;
    }));
    EXPECT_LE(delivered, 3000u);
  }
  std::unique_ptr<MemorySource> stream;
  int64_t count = 0;
  EXPECT_EQ(pkg.LoadEntryToComStream("nothing", stream, count), kLoadNoEntry);
  // The same eight bytes load raw here with Size 0, while notzlib, with Size 100, fails.
  ASSERT_EQ(pkg.LoadEntryToComStream("raw", stream, count), kLoadOk);
  EXPECT_EQ(count, 8);
  char buf[16] = {};
  // A read asking for more than the stream holds returns only the 8 bytes that remain.
  EXPECT_EQ(stream->Read(buf, 16), 8);
  EXPECT_EQ(std::string(buf, 8), "RAWBYTES");
}

TEST_F(PackageFixture, ReadEntryBytesReadsStoredBytes) {
  PackageWriter w;
  w.AddEntry(Entry("raw.bin", "0123456789", false));
  w.AddEntry(Entry("z.txt", Pattern(500), true));
  // The HOST prefix shows that positions count from the start of the entry, not of the file.
  ASSERT_EQ(Write(w, "HOST"), kPackageOpen);
  char buf[32] = {};
  EXPECT_EQ(pkg.ReadEntryBytes("raw.bin", 3, buf, 4), 4);
  EXPECT_EQ(std::string(buf, 4), "3456");
  // From position 8 of 10 stored bytes, only 2 can be read.
  EXPECT_EQ(pkg.ReadEntryBytes("raw.bin", 8, buf, 10), 2);  // at most StoredSize - position
  EXPECT_EQ(pkg.ReadEntryBytes("raw.bin", 10, buf, 4), 0);
  // A position at the end, or a negative one, reads nothing rather than failing.
  EXPECT_EQ(pkg.ReadEntryBytes("raw.bin", -1, buf, 4), 0);
  EXPECT_EQ(pkg.ReadEntryBytes("none", 0, buf, 4), kReadNoEntry);
  // A compressed entry gives its zlib bytes, not the text.
  EXPECT_EQ(pkg.ReadEntryBytes("z.txt", 0, buf, 2), 2);
  // 0x78 is the usual first byte of a zlib stream.
  EXPECT_EQ(static_cast<unsigned char>(buf[0]), 0x78);
}

TEST_F(PackageFixture, EntryReaderStreamsInSmallPiecesAndOutlivesClose) {
  const std::string big = Pattern(700000, 7);
  PackageWriter w;
  w.AddEntry(Entry("RUNTIME.PUB", big, true, 1));
  ASSERT_EQ(Write(w), kPackageOpen);
  auto reader = pkg.OpenEntryReader(*pkg.FindEntry("RUNTIME.PUB"));
  ASSERT_NE(reader, nullptr);
  // Size is the inflated length, not the stored one.
  EXPECT_EQ(reader->Size(), 700000);
  // The reader keeps working after the package it came from is closed.
  pkg.ClosePackage(true);
  std::string got;
  // An odd buffer size keeps the read pieces out of step with any internal block size.
  char buf[777];
  for (int64_t n; (n = reader->Read(buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
  EXPECT_EQ(got, big);
  // After the end, further reads keep returning 0.
  EXPECT_EQ(reader->Read(buf, sizeof buf), 0);
}

TEST_F(PackageFixture, OpeningCallsTheStartUpHooksAndCloseRestoresTheDisplay) {
  struct Recording : PackageOpenHost {
    std::vector<std::string> calls;
    void SingleInstance(const PackageHeader&) override { calls.push_back("single"); }
    bool ChangeDisplay(uint32_t w, uint32_t h, uint8_t b) override {
      calls.push_back("display " + std::to_string(w) + "x" + std::to_string(h) + "x" + std::to_string(b));
      return true;
    }
    void RestoreDisplay() override { calls.push_back("restore"); }
  } host;
  std::vector<std::string>& calls = host.calls;
  // Declared after the fixture's machine, so it is in force while the host is installed.
  vltest::OwnNullMachine machine;  // the host installed goes with it
  SetPackageOpenHost(&host);
  PackageWriter w;
  w.header.SingleInstance = 1;
  w.header.ChangeDisplay = 1;
  w.header.DisplayWidth = 800;
  w.header.DisplayHeight = 600;
  w.header.DisplayBits = 32;
  ASSERT_EQ(Write(w), kPackageOpen);
  // Closing with false calls RestoreDisplay, which is the "restore" in the recorded list.
  pkg.ClosePackage(false);
  // A chained load skips the single-instance hand-over.
  ASSERT_EQ(pkg.OpenPackage(path, false), kPackageOpen);
  EXPECT_EQ(calls, (std::vector<std::string>{"single", "display 800x600x32", "restore", "single",
                                              "display 800x600x32"}));
  pkg.ClosePackage(false);
}

TEST_F(PackageFixture, EmbeddedMappingOnlyInTestRuns) {
  PackageWriter w;
  // A package with no entries still opens.
  ASSERT_EQ(Write(w), kPackageOpen);
  // With the default run mode the mapping is ignored and the name comes back unchanged.
  pkg.SetEmbeddedFiles("a.jpg=/data/a.jpg");
  EXPECT_EQ(pkg.MapEmbeddedName("embedded:\\\\\\a.jpg"), "embedded:\\\\\\a.jpg");
  w.header.RunMode = 2;
  ASSERT_EQ(Write(w), kPackageOpen);
  // Pairs are split at 0xB6. For a name listed twice the first pair wins, names match regardless
  // of case, and the pair without '=' changes nothing.
  pkg.SetEmbeddedFiles("a.jpg=/data/a.jpg\xB6" "B.WAV=/data/b.wav\xB6" "a.jpg=/other/a.jpg\xB6" "noequals");
  EXPECT_EQ(pkg.MapEmbeddedName("embedded:\\\\\\a.jpg"), "/data/a.jpg");
  EXPECT_EQ(pkg.MapEmbeddedName("EMBEDDED:\\\\\\b.wav"), "/data/b.wav");
  // Only a bare name right after the prefix is mapped; one with a folder is left as it is.
  EXPECT_EQ(pkg.MapEmbeddedName("embedded:\\\\\\sub\\a.jpg"), "embedded:\\\\\\sub\\a.jpg");
  EXPECT_EQ(pkg.MapEmbeddedName("embedded:\\\\\\c.jpg"), "embedded:\\\\\\c.jpg");
  EXPECT_EQ(pkg.MapEmbeddedName("C:\\a.jpg"), "C:\\a.jpg");
}

TEST(PackageNames, SafeNamesAndUniqueStems) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"C:\\pics\\a.jpg", "a.jpg"}, {"embedded:\\\\\\f.ttf", "f.ttf"}, {"../../etc/passwd", "passwd"},
      {"C:evil.txt", "evil.txt"},   {"sub/..", ""},                    {"a\\.", ""},
      {"dir\\", ""},                {"", ""},                          {"plain", "plain"},
  };
  for (const auto& c : cases) EXPECT_EQ(SafeExtractName(c.in), c.out) << c.in;
  EXPECT_EQ(UniqueNameStem(0, 0), "3B9B4B0D");  // 1,000,033,037
  EXPECT_EQ(UniqueNameStem(0xFFFFFFFFu, 1), "3B9B4B0D");  // wraps at 32 bits
  // 2024-03-05 14:30:20 in the DOS format.
  EXPECT_EQ(UniqueNameStem((((2024 - 1980) << 9 | 3 << 5 | 5) << 16) | (14 << 11 | 30 << 5 | 10), 0), "9400BED7");
}
