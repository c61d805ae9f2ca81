/*
 * Builds packages with PackageWriter, writes them into real temporary folders and checks how
 * TPackage extracts, finds, copies and deletes entries and hands them to font, plug-in and cursor
 * loaders. ExtractFixture keeps the package file in host and extracts into out. Open must run
 * before any extraction, and TearDown closes without the delete flag. Recording loaders note each
 * call, and an OwnNullMachine scope removes them again. The last test calls ChooseExtractionFolder
 * directly.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>

#include "runtime/MachineFiles.h"
#include "runtime/Messages.h"
#include "runtime/Package.h"
#include "runtime/PlugInFolder.h"
#include "runtime/Session.h"
#include "runtime/PackageWriter.h"
#include "support/OwnMachine.h"
#include "support/TestSupport.h"

using namespace vl;
using vltest::ReadFileBytes;
using vltest::TempDir;
using vltest::WriteFileBytes;
namespace fs = std::filesystem;

namespace {

// Data is compressed by default and the type defaults to 2. Tests pass named kinds for fonts,
// plug-ins and start-up files.
PackageEntryInput Entry(AnsiString name, std::string data, bool compress = true, uint8_t type = 2) {
  PackageEntryInput e;
  e.name = std::move(name);
  e.data = std::move(data);
  e.compress = compress;
  e.type = type;
  return e;
}

// The names are sorted because directory iteration order is unspecified.
std::vector<std::string> Listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

struct ExtractFixture : ::testing::Test {
  // The package is read from a file on the real disk.
  vl::DesktopMachineScope machine;
  TempDir host;   // the publication's folder
  TempDir out;    // the extraction folder
  TPackage pkg;
  std::string path = (host / "pub.pkg").string();

  // Rewrites the package file, opens it and points extraction at out. Calling it again reopens the
  // same path with new contents.
  void Open(const PackageWriter& w) {
    WriteFileBytes(path, w.Build());
    ASSERT_EQ(pkg.OpenPackage(path), kPackageOpen);
    pkg.SetExtractionFolder(out.path().string());
  }
  void TearDown() override { pkg.ClosePackage(false); }
};

struct RecordingFonts : FontRegistry {
  std::vector<std::string> calls;
  // Records + or - with the path, and changed, so tests can count the calls and check their order.
  bool RegisterFont(const AnsiString& p) override {
    calls.push_back("+" + p);
    return true;
  }
  void UnregisterFont(const AnsiString& p) override { calls.push_back("-" + p); }
  void FontsChanged() override { calls.push_back("changed"); }
};

struct RecordingPlugIns : PlugInLoader {
  std::vector<std::string> paths;
  void LoadPlugIn(const AnsiString& p) override { paths.push_back(p); }
};

struct RecordingCursors : CursorIconLoader {
  std::vector<std::string> seen;
  bool LoadCursor(const AnsiString& p, int slot) override {
    // Records whether the file exists during the load, to show that a temporary copy is present at
    // that moment.
    seen.push_back(p + " exists=" + std::to_string(fs::exists(p)) + " slot=" + std::to_string(slot));
    return true;
  }
  bool LoadIcon(const AnsiString& p) override {
    seen.push_back("icon " + p);
    // Succeeds only for files that begin with ICON, so the icon result follows the file's bytes.
    return ReadFileBytes(p).rfind("ICON", 0) == 0;
  }
};

}  // namespace

TEST_F(ExtractFixture, ExtractsOnceAndReusesAnExistingFile) {
  PackageWriter w;
  w.AddEntry(Entry("C:\\media\\click.wav", "RIFF-data", true, 4));
  w.AddEntry(Entry("empty.txt", "", false));
  Open(w);
  AnsiString target;
  // Only the last part of the stored Windows path is kept, so the file lands directly in out.
  EXPECT_EQ(pkg.ExtractEntry(*pkg.FindEntry("C:\\media\\click.wav"), false, target), kExtractWritten);
  EXPECT_EQ(target, (out / "click.wav").string());
  EXPECT_EQ(ReadFileBytes(target), "RIFF-data");
  EXPECT_TRUE(pkg.FindEntry("C:\\media\\click.wav")->Extracted);

  WriteFileBytes(target, "changed by hand");
  // An existing target is reused without being overwritten, so the edit made by hand stays.
  EXPECT_EQ(pkg.ExtractEntry(*pkg.FindEntry("C:\\media\\click.wav"), false, target), kExtractExisting);
  EXPECT_EQ(ReadFileBytes(target), "changed by hand");

  // A zero-length entry still yields a file.
  EXPECT_EQ(pkg.ExtractEntry(*pkg.FindEntry("empty.txt"), false, target), kExtractWritten);
  EXPECT_TRUE(fs::exists(target));
  EXPECT_EQ(fs::file_size(target), 0u);
}

TEST_F(ExtractFixture, NamesCannotEscapeTheExtractionFolder) {
  PackageWriter w;
  for (const char* n : {"..\\..\\evil1.txt", "../../evil2.txt", "C:evil3.txt", "sub\\..", "trailing\\", ".."})
    w.AddEntry(Entry(n, "x", false));
  Open(w);
  AnsiString target;
  // Each of these names is reduced to its last component and written inside out.
  for (const char* n : {"..\\..\\evil1.txt", "../../evil2.txt", "C:evil3.txt"}) {
    EXPECT_EQ(pkg.ExtractEntry(*pkg.FindEntry(n), false, target), kExtractWritten) << n;
    EXPECT_EQ(fs::path(target).parent_path(), out.path()) << n;
  }
  // These names leave no file name once separators and dots are removed, so nothing is written.
  for (const char* n : {"sub\\..", "trailing\\", ".."})
    EXPECT_EQ(pkg.ExtractEntry(*pkg.FindEntry(n), false, target), kExtractWriteError) << n;
  EXPECT_EQ(Listing(out.path()), (std::vector<std::string>{"evil1.txt", "evil2.txt", "evil3.txt"}));
  // Nothing appeared beside the package either.
  EXPECT_EQ(Listing(host.path()), (std::vector<std::string>{"pub.pkg"}));
}

TEST_F(ExtractFixture, APlantedLinkIsNotWrittenThrough) {
  PackageWriter w;
  w.AddEntry(Entry("a.txt", "payload", false));
  Open(w);
  WriteFileBytes(host / "victim", "keep");
  fs::create_symlink(host / "victim", out / "a.txt");
  AnsiString target;
  // A link already at the target counts as an existing file, and the file it points to keeps its
  // bytes.
  EXPECT_EQ(pkg.ExtractEntry(*pkg.FindEntry("a.txt"), false, target), kExtractExisting);
  EXPECT_EQ(ReadFileBytes(host / "victim"), "keep");
}

TEST_F(ExtractFixture, AShortCopyLeavesNoFileBehind) {
  // A compressed entry whose stream yields fewer bytes than its Size says.
  std::string z = ZlibCompress("only this");
  LibRec r;
  r.Name = "cut.txt";
  // Size claims 500 bytes while the stream holds only the nine of only this, so the copy runs
  // short.
  r.Size = 500;
  r.StoredSize = static_cast<int32_t>(z.size());
  std::string file = z + DirectoryBlockAndTrailer(static_cast<int64_t>(z.size()), EncodeDirectory({}, {r}));
  WriteFileBytes(path, file);
  ASSERT_EQ(pkg.OpenPackage(path), kPackageOpen);
  pkg.SetExtractionFolder(out.path().string());
  AnsiString target;
  // The partial output is removed and the entry stays marked as not extracted.
  EXPECT_EQ(pkg.ExtractEntry(*pkg.FindEntry("cut.txt"), false, target), kExtractIncomplete);
  EXPECT_FALSE(fs::exists(target));
  EXPECT_FALSE(pkg.FindEntry("cut.txt")->Extracted);
  AnsiString err;
  WriteFileBytes(host / "keep.txt", "precious");
  // ExtractFileTo fails as well, and the listing below shows no temporary file left in host.
  EXPECT_FALSE(pkg.ExtractFileTo("cut.txt", (host / "keep.txt").string(), false, err));
  EXPECT_EQ(ReadFileBytes(host / "keep.txt"), "precious");  // the old target survives a failed copy
  EXPECT_FALSE(err.empty());
  EXPECT_EQ(Listing(host.path()), (std::vector<std::string>{"keep.txt", "pub.pkg"}));
}

TEST_F(ExtractFixture, AnUnwritableFolderGivesOneHundred) {
  PackageWriter w;
  w.AddEntry(Entry("a.txt", "x", false));
  w.AddEntry(Entry("f.ttf", "x", false, kEntryFont));
  Open(w);
  WriteFileBytes(out / "plainfile", "");
  // The folder path names a regular file, so both a plain entry and a font entry fail with
  // kExtractWriteError.
  pkg.SetExtractionFolder((out / "plainfile").string());  // not a folder
  AnsiString target;
  EXPECT_EQ(pkg.ExtractEntry(*pkg.FindEntry("a.txt"), false, target), kExtractWriteError);
  EXPECT_EQ(pkg.ExtractEntry(*pkg.FindEntry("f.ttf"), true, target), kExtractWriteError);
  EXPECT_FALSE(pkg.FindEntry("a.txt")->Extracted);
}

TEST_F(ExtractFixture, CloseDeletesExtractedFilesOnlyWhenAsked) {
  PackageWriter w;
  w.AddEntry(Entry("a.txt", "aaa", true));
  w.AddEntry(Entry("b.txt", "bbb", false));
  struct {
    int op;
    bool flag;
    bool remain;
  } cases[] = {{132, true, false}, {4, true, true}, {132, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.op);
    Open(w);
    pkg.SetExtractOp(c.op);
    AnsiString target;
    int err = 0;
    ASSERT_EQ(pkg.ResolveFile("a.txt", target, err), kExtractWritten);
    ASSERT_EQ(pkg.ResolveFile("b.txt", target, err), kExtractWritten);
    pkg.ClosePackage(c.flag);
    EXPECT_EQ(fs::exists(out / "a.txt"), c.remain);
    EXPECT_EQ(fs::exists(out / "b.txt"), c.remain);
    if (c.remain) {
      // The next run reuses what the last one left.
      Open(w);
      EXPECT_EQ(pkg.ResolveFile("a.txt", target, err), kExtractExisting);
      pkg.ClosePackage(false);
      fs::remove(out / "a.txt");
      fs::remove(out / "b.txt");
    }
  }
}

TEST_F(ExtractFixture, ResolveFileFindsEntriesThenDiskFiles) {
  PackageWriter w;
  w.AddEntry(Entry("C:\\pics\\in.bmp", "BM", false, 3));
  Open(w);
  WriteFileBytes(host / "top.txt", "t");
  WriteFileBytes(host / "deep" / "er" / "Found.TXT", "f");
  WriteFileBytes(host / ".hidden" / "secret.txt", "s");
  fs::create_directories(host / "deep" / "loop");
  fs::create_symlink(host.path(), host / "deep" / "loop" / "back");  // a cycle
  WriteFileBytes(out / "elsewhere.txt", "e");

  struct {
    std::string name;
    int status;
    std::string path;
  } cases[] = {
      {"c:/PICS/in.bmp", kExtractWritten, (out / "in.bmp").string()},
      {(host / "top.txt").string(), kExtractExisting, (host / "top.txt").string()},
      {"D:\\author\\top.txt", kExtractExisting, (host / "top.txt").string()},
      {"C:\\x\\found.txt", kExtractExisting, (host / "deep" / "er" / "Found.TXT").string()},
      {(out / "elsewhere.txt").string(), kExtractExisting, (out / "elsewhere.txt").string()},
      {"secret.txt", kExtractIncomplete, ""},
      {"nowhere.txt", kExtractIncomplete, ""},
  };
  // Entries match regardless of case, slash direction or drive letter. Otherwise an existing full
  // path is used as is. After that, a file with the same last name is searched for below host
  // without regard to case, skipping the dot folder and not looping on the back link. A miss gives
  // kExtractIncomplete, an empty path and err 2.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AnsiString p;
    // err is preset to -1 so that a success really sets it to 0.
    int err = -1;
    EXPECT_EQ(pkg.ResolveFile(c.name, p, err), c.status);
    EXPECT_EQ(p, c.path);
    EXPECT_EQ(err, c.status == kExtractIncomplete ? 2 : 0);
  }
}

TEST_F(ExtractFixture, ExtractFileToCopiesCreatesOrReports) {
  PackageWriter w;
  w.AddEntry(Entry("data.bin", std::string(100000, 'q'), true));
  Open(w);
  AnsiString err;
  WriteFileBytes(host / "t.bin", "old");
  // The name matches without case, and the old contents are replaced.
  EXPECT_TRUE(pkg.ExtractFileTo("DATA.BIN", (host / "t.bin").string(), false, err));
  EXPECT_EQ(ReadFileBytes(host / "t.bin"), std::string(100000, 'q'));
  EXPECT_EQ(err, "");

  EXPECT_FALSE(pkg.ExtractFileTo("missing", (host / "m.bin").string(), false, err));
  EXPECT_EQ(err, Msg(303));
  EXPECT_FALSE(fs::exists(host / "m.bin"));
  // With the fourth argument true, a missing entry still creates an empty target.
  EXPECT_FALSE(pkg.ExtractFileTo("missing", (host / "m.bin").string(), true, err));
  EXPECT_TRUE(fs::exists(host / "m.bin"));
  EXPECT_EQ(fs::file_size(host / "m.bin"), 0u);

  // A missing destination folder fails with a message.
  EXPECT_FALSE(pkg.ExtractFileTo("data.bin", (host / "no" / "such" / "dir.bin").string(), false, err));
  EXPECT_FALSE(err.empty());
}

TEST_F(ExtractFixture, FontsGetUniqueNamesAndAreAlwaysRemoved) {
  PackageWriter w;
  w.AddEntry(Entry("C:\\fonts\\Face.ttf", "font one", true, kEntryFont));
  w.AddEntry(Entry("D:\\other\\face.ttf", "font two", true, kEntryFont));
  Open(w);
  RecordingFonts fonts;
  vltest::OwnNullMachine machine;  // the registry installed goes with it
  SetFontRegistry(&fonts);
  // Two fonts with the same last name still get distinct eight-digit hex names. Register is called
  // twice, then changed once.
  EXPECT_EQ(pkg.InstallEmbeddedFonts(), 2);
  ASSERT_EQ(fonts.calls.size(), 3u);
  EXPECT_EQ(fonts.calls[2], "changed");
  auto files = Listing(out.path());
  ASSERT_EQ(files.size(), 2u);
  for (const auto& f : files) EXPECT_TRUE(std::regex_match(f, std::regex("[0-9A-F]{8}\\.ttf"))) << f;
  // Each entry now carries its extracted path as its name.
  std::set<std::string> contents;
  // Names now hold the extracted paths, so reading them gives each font's bytes.
  for (const auto& e : pkg.Entries()) contents.insert(ReadFileBytes(e.Name));
  EXPECT_EQ(contents, (std::set<std::string>{"font one", "font two"}));
  pkg.ClosePackage(false);  // fonts go even without the delete flag
  EXPECT_TRUE(Listing(out.path()).empty());
  // Closing unregisters both fonts and signals changed again, making six calls.
  EXPECT_EQ(fonts.calls.size(), 6u);
  EXPECT_EQ(fonts.calls.back(), "changed");
}

TEST_F(ExtractFixture, PreparePlugInsExtractsStartUpFilesFirst) {
  PackageWriter w;
  w.AddEntry(Entry("helper.dat", "needed", false, kEntryStartupFile));
  w.AddEntry(Entry("C:\\plug\\one.dll", "dll one", true, kEntryPlugIn));
  w.AddEntry(Entry("C:\\plug\\two.dll", "", false, kEntryPlugIn2));
  w.AddEntry(Entry("nothing.dat", "", false, kEntryStartupFile));
  Open(w);
  RecordingPlugIns loader;
  vltest::OwnNullMachine machine;  // the loader installed goes with it
  SetPlugInLoader(&loader);
  // Start-up files are written before any plug-in is loaded; the empty one is skipped.
  pkg.PreparePlugIns();
  EXPECT_EQ(ReadFileBytes(out / "helper.dat"), "needed");
  EXPECT_FALSE(fs::exists(out / "nothing.dat"));
  ASSERT_EQ(loader.paths.size(), 2u);
  // Lookup order: the plug-in stored last comes first; an empty one is
  // expected beside the publication.
  EXPECT_EQ(loader.paths[0], (host / "two.dll").string());
  // The non-empty plug-in is extracted under a fresh hex name.
  EXPECT_TRUE(std::regex_match(fs::path(loader.paths[1]).filename().string(), std::regex("[0-9A-F]{8}\\.dll")));
  EXPECT_EQ(ReadFileBytes(loader.paths[1]), "dll one");

  // In a test run plug-ins are used where the author's machine had them.
  w.header.RunMode = 2;
  Open(w);
  loader.paths.clear();
  pkg.PreparePlugIns();
  // In run mode 2 nothing is extracted, and the stored paths go to the loader, the last one first.
  EXPECT_EQ(loader.paths, (std::vector<std::string>{"C:\\plug\\two.dll", "C:\\plug\\one.dll"}));
}

// A library is loaded only when this run wrote it: with every fresh name
// taken, the plain name planted in the folder is not loaded instead.
TEST_F(ExtractFixture, APlugInThisRunDidNotWriteIsNeverLoaded) {
  SessionScope session;
  PackageWriter w;
  w.AddEntry(Entry("C:\\plug\\one.dll", "dll one", true, kEntryPlugIn));
  Open(w);
  TempDir plugIns;
  WriteFileBytes(plugIns / "one.dll", "planted");
  const uint32_t now = DosDateTimeNow();
  // Takes every name UniqueNameStem gives for this time with k below 4200.
  for (uint32_t k = 0; k < 4200; ++k) WriteFileBytes(plugIns / (UniqueNameStem(now, k) + ".dll"), "taken");
  SetPlugInExtractionFolder(plugIns.path().string());
  RecordingPlugIns loader;
  vltest::OwnNullMachine machine;  // the loader installed goes with it
  SetPlugInLoader(&loader);
  pkg.PreparePlugIns();
  EXPECT_TRUE(loader.paths.empty()) << loader.paths.front();
  // The planted file is neither loaded nor changed.
  EXPECT_EQ(ReadFileBytes(plugIns / "one.dll"), "planted");
}

TEST_F(ExtractFixture, CursorsAreLoadedFromATemporaryCopyIconsFromTheResolvedFile) {
  PackageWriter w;
  w.AddEntry(Entry("hand.cur", "CURSOR", false));
  w.AddEntry(Entry("app.ico", "ICON", false));
  w.AddEntry(Entry("plain.ico", "NOPE", false));
  Open(w);
  RecordingCursors loader;
  vltest::OwnNullMachine machine;  // the loader installed goes with it
  // With no loader installed, loading fails.
  EXPECT_FALSE(pkg.LoadCursorFile("hand.cur", 3));  // no loader installed
  SetCursorIconLoader(&loader);
  EXPECT_TRUE(pkg.LoadCursorFile("hand.cur", 3));
  // A cursor that is not in the package fails.
  EXPECT_FALSE(pkg.LoadCursorFile("missing.cur", 4));
  EXPECT_TRUE(pkg.LoadIconFile("app.ico"));
  EXPECT_FALSE(pkg.LoadIconFile("plain.ico"));
  ASSERT_GE(loader.seen.size(), 1u);
  // The copy existed in out during the load and received slot 3.
  EXPECT_EQ(loader.seen[0], (out / "hand.cur").string() + " exists=1 slot=3");
  EXPECT_FALSE(fs::exists(out / "hand.cur"));  // deleted again after loading
}

TEST(ExtractionFolder, ChosenFromTheBitsInOrder) {
  TempDir t, pub, win;
  std::string tmp = t.path().string();
  std::string custom = (t / "made" / "here").string();
  // In these cases 132 picks tmp, 2|4 picks win, 1 picks the publication's folder and 8 picks the
  // custom path.
  EXPECT_EQ(ChooseExtractionFolder(132, "", pub.path().string(), tmp, win.path().string()), tmp);
  EXPECT_EQ(ChooseExtractionFolder(2 | 4, "", pub.path().string(), tmp, win.path().string()), win.path().string());
  EXPECT_EQ(ChooseExtractionFolder(1, "", pub.path().string(), tmp, win.path().string()), pub.path().string());
  EXPECT_EQ(ChooseExtractionFolder(8, custom, pub.path().string(), tmp, win.path().string()), custom);
  // The call creates the custom folder when it does not exist.
  EXPECT_TRUE(fs::is_directory(custom));
  // With no custom path, or with a missing publication folder, the choice falls back to tmp.
  EXPECT_EQ(ChooseExtractionFolder(8, "", pub.path().string(), tmp, win.path().string()), tmp);
  EXPECT_EQ(ChooseExtractionFolder(1, "", "/no/such/folder", tmp, win.path().string()), tmp);
}
