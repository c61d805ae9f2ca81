/*
 * Runs vlpack as a separate program through the shell and holds it to what it writes. Each test
 * builds packages from a source folder, then looks at them through vlpack list and extract and
 * through TPackage, which the player opens. The results must agree both ways. Other tests cover
 * the header options, the exit statuses and messages for bad use, files-only packages, names in a
 * publication's code page, and the shared libraries the tool loads. VlpackFixture gives each test
 * a fresh temporary source tree.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "runtime/MachineFiles.h"
#include "runtime/Package.h"
#include "support/TestSupport.h"

using vltest::ReadFileBytes;
using vltest::TempDir;
using vltest::WriteFileBytes;
namespace fs = std::filesystem;

namespace {

// A status of -1 means either the shell could not be started or the program did not exit normally.
struct Result {
  int status = -1;
  std::string out;  // stdout and stderr together
};

// Wraps the text in single quotes for the shell. An embedded quote becomes '\'' (close the quote,
// add an escaped quote, reopen), so "it's" becomes 'it'\''s'.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Each argument is quoted and stderr is joined to stdout, so the tests search one text for
// messages. The pipe is read to its end before pclose, which then waits for the program and gives
// its exit status.
Result Vlpack(const std::vector<std::string>& args) {
  std::string cmd = Quote(VLPACK_PATH);
  for (const auto& a : args) cmd += " " + Quote(a);
  cmd += " 2>&1";
  Result r;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

// Makes varied but repeatable bytes, with the seed shifting every value. For seed 1, byte 0 is 7
// and byte 1 is (131+7)&0xFF = 138.
std::string Bytes(size_t n, unsigned seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + seed * 7 + (i >> 5)) & 0xFF);
  return s;
}

// Each test gets a new source tree with a RUNTIME.PUB and nested folders. It also holds an empty
// file and two files that tests map to one name. A .git folder is there too, and the list test
// expects it never to be packed.
struct VlpackFixture : ::testing::Test {
  // vlpack writes the package on the real disk, where it is read back.
  vl::DesktopMachineScope machine;
  TempDir t;
  fs::path src = t / "src";
  void SetUp() override {
    WriteFileBytes(src / "RUNTIME.PUB", "Title=Round trip\r\nNEWPAGE=One\r\n");
    WriteFileBytes(src / "text" / "story.rtf", std::string(5000, 'r'));
    WriteFileBytes(src / "pics" / "photo.jpg", Bytes(3000, 1));  // stays raw
    WriteFileBytes(src / "empty.dat", "");
    WriteFileBytes(src / "dup1.txt", "first of two");
    WriteFileBytes(src / "dup2.txt", "second of two");
    WriteFileBytes(src / "click.wav", Bytes(2000, 2));
    WriteFileBytes(src / "face.ttf", Bytes(900, 3));
    WriteFileBytes(src / ".git" / "ignored", "not packed");
  }
};

// vlpack is a command-line tool: the libraries it loads (ldd, which follows
// every dependency) hold none of the player's widgets, sound, printing,
// script or web engine; its check runs in the helper, which still answers.
TEST(VlpackLibraries, NoGuiLibraryIsLoaded) {
  // ldd output is searched as plain text. Requiring libQt6Core first shows the listing really
  // names libraries before the test looks for the absence of every GUI name.
  std::string libs;
  FILE* p = popen(("ldd " + Quote(VLPACK_PATH)).c_str(), "r");
  ASSERT_NE(p, nullptr);
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) libs.append(buf, n);
  pclose(p);
  ASSERT_NE(libs.find("libQt6Core"), std::string::npos) << libs;
  for (const char* gui : {"Widgets", "Multimedia", "PrintSupport", "WebEngine", "Qml", "libXtst", "libXrandr", "fluidsynth"})
    EXPECT_EQ(libs.find(gui), std::string::npos) << gui << " in\n" << libs;
  vltest::TempDir dir;
  const std::string pkg = (dir / "sample.pkg").string();
  // The check must still succeed and exit 0, though the tool itself loads none of those libraries.
  ASSERT_EQ(Vlpack({"build", "-o", pkg, VL_SAMPLE_DIR}).status, 0);
  const Result check = Vlpack({"check", pkg});
  EXPECT_EQ(check.status, 0) << check.out;
  // A missing package gives status 3 from check, unlike list, which gives 1 for the same problem.
  EXPECT_EQ(Vlpack({"check", (dir / "missing.pkg").string()}).status, 3);
}

}  // namespace

// The package is added after a copy of /bin/true, so the file stays a runnable ELF program that
// carries the package.
TEST_F(VlpackFixture, RoundTripOnAnElfHostWithForeignBytesAfter) {
  fs::path host = t / "host";
  fs::copy_file("/bin/true", host);
  fs::path exe = t / "pub.bin";
  // --name renames one entry, and two files given the same name leave one shadowed. --embedded
  // gives click.wav the embedded prefix, and --prefix applies to every entry not renamed or
  // embedded, as the expected names show.
  Result b = Vlpack({"build", "-o", exe.string(), "--host", host.string(), "--name", "pics/photo.jpg=C:\\pics\\a.jpg",
                  "--name", "dup1.txt=same.txt", "--name", "dup2.txt=same.txt", "--embedded", "click.wav",
                  "--prefix", "C:\\pub", src.string()});
  ASSERT_EQ(b.status, 0) << b.out;
  // The host is untouched in front and still runs.
  std::string all = ReadFileBytes(exe);
  // The bytes of the host come first, unchanged, so the host still works as a program.
  EXPECT_EQ(all.substr(0, fs::file_size(host)), ReadFileBytes(host));
  // The copy is made executable, and running it must return 0 like /bin/true.
  fs::permissions(exe, fs::perms::owner_all);
  EXPECT_EQ(std::system(Quote(exe.string()).c_str()), 0);

  // A signature-like tail after the package (as a code signature would be).
  WriteFileBytes(exe, all + std::string(400, '\x5A'));

  Result l = Vlpack({"list", exe.string()});
  ASSERT_EQ(l.status, 0) << l.out;
  // Entries: 8 counts RUNTIME.PUB, story.rtf, photo.jpg, empty.dat, both dup files, click.wav and
  // face.ttf. The file in .git is left out, and the dup1 entry is listed as shadowed under
  // same.txt.
  for (const char* want : {"RUNTIME.PUB", "C:\\pics\\a.jpg", "embedded:\\\\\\click.wav", "C:\\pub\\text\\story.rtf",
                           "C:\\pub\\empty.dat", "C:\\pub\\face.ttf", "(shadowed)", "Entries: 8"})
    EXPECT_NE(l.out.find(want), std::string::npos) << want << "\n" << l.out;
  EXPECT_EQ(l.out.find("ignored"), std::string::npos);

  // What the player sees.
  vl::TPackage pkg;
  ASSERT_EQ(pkg.OpenPackage(exe.string()), vl::kPackageOpen);
  struct {
    const char* name;
    int type;
    bool compressed;
  } expect[] = {{"RUNTIME.PUB", 1, true},         {"C:\\pics\\a.jpg", 3, false},
                {"C:\\pub\\text\\story.rtf", 2, true}, {"C:\\pub\\empty.dat", 0, false},
                {"embedded:\\\\\\click.wav", 4, true}, {"C:\\pub\\face.ttf", 6, true}};
  for (const auto& e : expect) {
    const vl::LibRec* r = pkg.FindEntry(e.name);
    ASSERT_NE(r, nullptr) << e.name;
    EXPECT_EQ(r->Type, e.type) << e.name;
    EXPECT_EQ(r->Compressed(), e.compressed) << e.name;
  }
  pkg.ClosePackage(false);

  fs::path out = t / "out";
  // On extraction the drive is dropped: C:\pub\text\story.rtf goes to pub/text/story.rtf,
  // C:\pics\a.jpg goes to pics/a.jpg, and the embedded entry goes to the root.
  Result x = Vlpack({"extract", exe.string(), "-C", out.string()});
  ASSERT_EQ(x.status, 0) << x.out;
  EXPECT_EQ(ReadFileBytes(out / "RUNTIME.PUB"), ReadFileBytes(src / "RUNTIME.PUB"));
  EXPECT_EQ(ReadFileBytes(out / "pics" / "a.jpg"), ReadFileBytes(src / "pics" / "photo.jpg"));
  EXPECT_EQ(ReadFileBytes(out / "pub" / "text" / "story.rtf"), ReadFileBytes(src / "text" / "story.rtf"));
  EXPECT_EQ(ReadFileBytes(out / "click.wav"), ReadFileBytes(src / "click.wav"));
  EXPECT_EQ(ReadFileBytes(out / "pub" / "face.ttf"), ReadFileBytes(src / "face.ttf"));
  // same.txt is written from dup2, the later entry that shadows dup1.
  EXPECT_EQ(ReadFileBytes(out / "same.txt"), "second of two");  // the one the player finds
  ASSERT_TRUE(fs::exists(out / "pub" / "empty.dat"));
  EXPECT_EQ(fs::file_size(out / "pub" / "empty.dat"), 0u);

  // Extracting chosen entries.
  fs::path one = t / "one";
  // The name is given with different case and forward slashes, and still matches C:\pics\a.jpg.
  Result x1 = Vlpack({"extract", exe.string(), "-C", one.string(), "c:/pics/A.JPG"});
  ASSERT_EQ(x1.status, 0) << x1.out;
  EXPECT_TRUE(fs::exists(one / "pics" / "a.jpg"));
  // There are exactly two paths, the pics folder and a.jpg, so no other entry was written.
  EXPECT_EQ(std::distance(fs::recursive_directory_iterator(one), {}), 2);
}

TEST_F(VlpackFixture, HeaderOptionsReachTheDirectory) {
  fs::path pkgPath = t / "saver.pkg";
  // --compress-images makes the JPEG compressed though it is normally stored raw. --startup gives
  // dup1.txt type 11, and --type NAME=16 sets dup2.txt's type directly.
  Result b = Vlpack({"build", "-o", pkgPath.string(), "--build-stamp", "0x1234ABCD", "--start-page", "4",
                  "--debug-folder", "C:\\dbg", "--function-folder", "C:\\fn", "--media-folder", "C:\\media",
                  "--icon-file", "C:\\app.ico", "--kind", "screensaver", "--single-instance", "--splash", "s.bmp",
                  "--preview", "p.bmp", "--compress-images", "--startup", "dup1.txt", "--type", "dup2.txt=16",
                  src.string()});
  ASSERT_EQ(b.status, 0) << b.out;
  vl::TPackage pkg;
  ASSERT_EQ(pkg.OpenPackage(pkgPath.string()), vl::kPackageOpen);
  const vl::PackageHeader& h = pkg.Header();
  EXPECT_EQ(h.BuildStamp, 0x1234ABCDu);
  EXPECT_EQ(h.RunMode, 2);
  EXPECT_TRUE(h.RunModeWas3);
  EXPECT_EQ(h.StartPage, 4u);
  EXPECT_EQ(h.FunctionFileFolder, "C:\\fn");
  EXPECT_EQ(h.ApplicationIconFile, "C:\\app.ico");
  EXPECT_EQ(h.PublicationKind, 1);
  EXPECT_EQ(h.SingleInstance, 1);
  EXPECT_EQ(h.SplashImage, "s.bmp");
  EXPECT_EQ(h.PreviewImage, "p.bmp");
  EXPECT_TRUE(pkg.FindEntry("pics\\photo.jpg")->Compressed());
  EXPECT_EQ(pkg.FindEntry("dup1.txt")->Type, 11);
  EXPECT_EQ(pkg.FindEntry("dup2.txt")->Type, 16);
  pkg.ClosePackage(false);

  // A window with a display switch, and the short form of chained loads.
  Result d = Vlpack({"build", "-o", pkgPath.string(), "--display", "800x600x16", src.string()});
  ASSERT_EQ(d.status, 0) << d.out;
  ASSERT_EQ(pkg.OpenPackage(pkgPath.string()), vl::kPackageOpen);
  EXPECT_EQ(pkg.Header().ChangeDisplay, 1);
  EXPECT_EQ(pkg.Header().DisplayHeight, 600u);
  EXPECT_EQ(pkg.Header().DisplayBits, 16);
  pkg.ClosePackage(false);
  Result c = Vlpack({"build", "-o", pkgPath.string(), "--chained", "--run-mode", "1", src.string()});
  ASSERT_EQ(c.status, 0) << c.out;
  // A chained package opens only with the second argument true, and it records PublicationKind 3.
  ASSERT_EQ(pkg.OpenPackage(pkgPath.string(), true), vl::kPackageOpen);
  EXPECT_EQ(pkg.Header().PublicationKind, 3);
  EXPECT_EQ(pkg.Header().RunMode, 1);
  pkg.ClosePackage(false);
  // list is given no hint that the package is chained, but it still opens and names it.
  Result l = Vlpack({"list", pkgPath.string()});  // a .pkg is tried in both forms
  EXPECT_EQ(l.status, 0) << l.out;
  EXPECT_NE(l.out.find("chained package"), std::string::npos) << l.out;
}

// In the table, status 2 marks a wrong command line (no file, unknown command, no output, bad
// option value) and status 1 marks a failure while working. Each case must also print the named
// text.
TEST_F(VlpackFixture, FailuresSayWhatWentWrong) {
  fs::path pkgPath = t / "x.pkg";
  WriteFileBytes(t / "junk.bin", std::string(50, 'j'));
  struct {
    std::vector<std::string> args;
    int status;
    const char* says;
  } cases[] = {
      {{"list", (t / "missing.pkg").string()}, 1, "no usable package"},
      {{"list", (t / "junk.bin").string()}, 1, "no package signature"},
      {{"list"}, 2, "no FILE"},
      {{"frobnicate"}, 2, "unknown command"},
      {{"build", src.string()}, 2, "no output"},
      {{"build", "-o", pkgPath.string(), "--name", "nothere.txt=x", src.string()}, 1, "nothere.txt"},
      {{"build", "-o", pkgPath.string(), "--display", "big", src.string()}, 2, "--display"},
      {{"build", "-o", pkgPath.string(), "--run-mode", "7", src.string()}, 2, "--run-mode"},
      {{"build", "-o", pkgPath.string(), (t / "nofolder").string()}, 1, "not a folder"},
      {{"build", "-o", (t / "no" / "dir" / "x.pkg").string(), src.string()}, 1, "cannot create"},
      {{"build", "-o", pkgPath.string(), "--host", (t / "nohost").string(), src.string()}, 1, "host"},
      // A folder without its publication text is refused unless files only are meant.
      {{"build", "-o", pkgPath.string(), (src / "text").string()}, 1, "no RUNTIME.PUB"},
      {{"build", "-o", pkgPath.string(), "--files-only", src.string()}, 1, "has a RUNTIME.PUB"},
  };
  for (const auto& c : cases) {
    Result r = Vlpack(c.args);
    EXPECT_EQ(r.status, c.status) << c.args[0] << ": " << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
  }
  // Refused builds leave nothing behind, neither the output's missing folders nor a package file.
  EXPECT_FALSE(fs::exists(t / "no"));
  EXPECT_FALSE(fs::exists(pkgPath)) << "a refused build left a package";

  // Unsafe names are refused at extraction while the rest is written.
  Result b = Vlpack({"build", "-o", pkgPath.string(), "--name", "dup1.txt=..\\..\\escape.txt", "--name",
                  "dup2.txt=C:\\ok\\fine.txt", src.string()});
  ASSERT_EQ(b.status, 0) << b.out;
  fs::path out = t / "deep" / "out";
  Result x = Vlpack({"extract", pkgPath.string(), "-C", out.string()});
  // Extraction writes the other entries, fine.txt among them, then exits 1. No file appears above
  // the target folder at either depth.
  EXPECT_EQ(x.status, 1);
  EXPECT_NE(x.out.find("unsafe name"), std::string::npos) << x.out;
  EXPECT_TRUE(fs::exists(out / "ok" / "fine.txt"));
  EXPECT_FALSE(fs::exists(t / "escape.txt"));
  EXPECT_FALSE(fs::exists(t / "deep" / "escape.txt"));
  // Naming an entry that is not in the package is a failure with status 1.
  Result n = Vlpack({"extract", pkgPath.string(), "-C", out.string(), "no-such-entry"});
  EXPECT_EQ(n.status, 1);
  EXPECT_NE(n.out.find("no entry named no-such-entry"), std::string::npos);

  Result help = Vlpack({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("vlpack build -o OUT"), std::string::npos);
}

TEST_F(VlpackFixture, FilesOnlyPacksAFolderWithoutPublication) {
  fs::path pkgPath = t / "files.pkg";
  // With --files-only, entries are named by their path under the given folder with no prefix, so
  // the photo is plain photo.jpg.
  Result b = Vlpack({"build", "-o", pkgPath.string(), "--files-only", (src / "pics").string()});
  ASSERT_EQ(b.status, 0) << b.out;
  // The build must print nothing at all, since leaving out RUNTIME.PUB was asked for.
  EXPECT_EQ(b.out, "");  // asked for, so no warning either
  vl::TPackage pkg;
  ASSERT_EQ(pkg.OpenPackage(pkgPath.string()), vl::kPackageOpen);
  EXPECT_EQ(pkg.FindEntry("RUNTIME.PUB"), nullptr);
  const vl::LibRec* photo = pkg.FindEntry("photo.jpg");
  ASSERT_NE(photo, nullptr);
  std::string data;
  ASSERT_EQ(pkg.LoadEntryToMemory("photo.jpg", data), vl::kLoadOk);
  EXPECT_EQ(data, ReadFileBytes(src / "pics" / "photo.jpg"));
  pkg.ClosePackage(false);
}

// A publication of another script: names are UTF-8 on this side and the
// publication's code page in the package, both ways, and list and check say
// which code page that is and why.
TEST(VlpackCodePage, NamesTravelInThePublicationsCodePage) {
  vl::DesktopMachineScope machine;
  TempDir t;
  const std::string privet = "\xCF\xF0\xE8\xE2\xE5\xF2";            // a Russian word in 1251
  const std::string picture = "\xD0\x9A\xD0\xB0\xD1\x80\xD1\x82\xD0\xB0";  // and another in UTF-8
  WriteFileBytes(t / "src" / "RUNTIME.PUB", "Title=" + privet + "\r\nMASTERPAGE\r\nNEWPAGE=P\r\nObjectType=3\r\n"
                                            "Name=B\r\nText=" + privet + "\r\nFontCharset=204\r\n");
  WriteFileBytes(t / "src" / (picture + ".txt"), "x");
  const std::string pkgPath = (t / "p.pkg").string();
  ASSERT_EQ(Vlpack({"build", "-o", pkgPath, (t / "src").string()}).status, 0);
  {
    vl::TPackage pkg;
    ASSERT_EQ(pkg.OpenPackage(pkgPath), vl::kPackageOpen);
    EXPECT_NE(pkg.FindEntry("\xCA\xE0\xF0\xF2\xE0.txt"), nullptr) << "stored in 1251";
    pkg.ClosePackage(false);
  }
  const Result list = Vlpack({"list", pkgPath});
  // list turns names back to UTF-8 and says where the code page came from. With --codepage the
  // option wins and is named instead.
  EXPECT_NE(list.out.find("CodePage:          1251 (publication: FONTCHARSET=204)\n"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find(picture + ".txt\n"), std::string::npos) << list.out;
  const Result forced = Vlpack({"list", "--codepage", "1252", pkgPath});
  EXPECT_NE(forced.out.find("CodePage:          1252 (option: --codepage 1252)\n"), std::string::npos) << forced.out;
  ASSERT_EQ(Vlpack({"extract", pkgPath, "-C", (t / "out").string()}).status, 0);
  EXPECT_EQ(ReadFileBytes(t / "out" / (picture + ".txt")), "x");
  const Result check = Vlpack({"check", pkgPath});
  EXPECT_NE(check.out.find("Code page: 1251 (publication: FONTCHARSET=204)\n"), std::string::npos) << check.out;
  // --codepage 65001 is refused as a usage error, with status 2.
  EXPECT_EQ(Vlpack({"list", "--codepage", "65001", pkgPath}).status, 2);
}
