// Every writer of the built player against a disk that cannot take the
// write: a full file system, a read-only one and a missing folder. The old
// files survive byte for byte, nothing half-written is left, and
// [LastError] says why with the message table's text. The file systems are
// tmpfs mounts the test makes in a user and mount namespace of its own
// (`unshare -rm`), so it needs no root.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "runtime/Ansi.h"
#include "runtime/Global.h"
#include "services/ServerProcess.h"
#include "support/TestSupport.h"

#if defined(VELLION_PATH) && defined(VLPACK_PATH)

namespace fs = std::filesystem;
using vltest::ReadFileBytes;
using vltest::WriteFileBytes;

namespace {

std::string Q(const fs::path& p) { return "'" + p.string() + "'"; }

int Shell(const std::string& command) {
  const int st = std::system(command.c_str());
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

bool CanMountInNamespace() {
  vltest::TempDir d;
  return Shell("unshare -rm sh -c 'mount -t tmpfs -o size=64k tmpfs " + d.path().string() + "' 2>/dev/null") == 0;
}

struct Writer {
  const char* name;   // the variable its [LastError] goes to
  const char* file;   // the file it writes, in the folder D
  const char* old;    // what the file held before
  std::string action; // "D" stands for the folder
};

// Dump-vars lines "NAME=VALUE" (UTF-8; the texts compared here are ASCII).
std::map<std::string, std::string> Vars(const std::string& text) {
  std::map<std::string, std::string> out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(pos, end - pos);
    const size_t eq = line.find('=');
    if (eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
    pos = end + 2;
  }
  return out;
}

std::string Replace(std::string s, const std::string& what, const std::string& with) {
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size())) s.replace(at, what.size(), with);
  return s;
}

class SaveFailures : public ::testing::Test {
 protected:
  std::vector<Writer> Writers(int port) const {
    return {
        {"eSave", "vars.txt", "old=saved values\r\n", "SaveVariables \"!D/vars.txt\""},
        {"eAll", "all.txt", "old whole file", "FileWrite \"!D/all.txt\" \"ALL\" \"[new]\""},
        {"eLine", "line.txt", "one\r\ntwo\r\nthree", "FileWrite \"!D/line.txt\" \"2\" \"[new]\""},
        {"eApp", "app.txt", "first line\r\n", "FileWrite \"!D/app.txt\" \"APPEND\" \"[new]\""},
        {"eIns", "ins.txt", "a\r\nb", "FileInsLine \"!D/ins.txt\" \"1\""},
        {"eDel", "del.txt", "a\r\nb\r\nc", "FileDelLine \"!D/del.txt\" \"1\""},
        {"eCopy", "copy.txt", "old copy", "FileCopy \"!" + (dir / "src.txt").string() + "\" \"!D/copy.txt\""},
        {"eExt", "ext.txt", "old extracted", "ExtractFile \"payload.txt\" \"!D/ext.txt\""},
        {"eDl", "dl.bin", "old download",
         "DownloadFile \"http://127.0.0.1:" + std::to_string(port) + "/big?mb=1\" \"!D/dl.bin\" \"HideProgress\""},
        {"eReg", "config/vellion/registry", "VLREGISTRY 1\n[HKEY_CURRENT_USER\\Software\\Saves]\n\"v\"=sz:\"old\"\n",
         "RegistryWrite \"HKEY_CURRENT_USER\" \"Software\\Saves\\v\" \"[new]\""},
        {"ePrint", nullptr, nullptr, "PrintPage \"\""},
    };
  }

  // Packs the publication whose start-up action runs every writer on the
  // folder `d`, each result in its variable, and ends.
  fs::path Pack(const std::vector<Writer>& writers, const fs::path& d) {
    std::string action = "SetVar \"[new]\" \"" + std::string(6000, 'N') + "\"";
    for (const auto& w : writers)
      action += "\xB6SetVar \"[LastError]\" \"unset\"\xB6" + Replace(w.action, "!D/", "!" + d.string() + "/") +
                "\xB6SetVar \"[" + std::string(w.name) + "]\" \"[LastError]\"";
    action += "\xB6" "Exit \"\" \"\"";
    const fs::path pub = dir / "pub";
    fs::create_directories(pub);
    WriteFileBytes(pub / "RUNTIME.PUB", "Title=Saves\r\nScreenWidth=320\r\nScreenHeight=200\r\nShowErrors=No\r\n"
                                        "BYPASSPRINTDLG=Yes\r\nStartupAction=" + action +
                                        "\r\nMASTERPAGE\r\nNEWPAGE=P\r\n");
    WriteFileBytes(pub / "payload.txt", std::string(20000, 'P'));
    const fs::path pkg = dir / "pkg" / "saves.pkg";
    fs::create_directories(pkg.parent_path());
    EXPECT_EQ(Shell(std::string(VLPACK_PATH) + " build -o " + Q(pkg) + " " + Q(pub) + " >/dev/null"), 0);
    return pkg;
  }

  // Runs `prepare` (shell, in the namespace when `isolated`), then the
  // player in `d` with its registry there, then copies `d` to out/disk.
  std::map<std::string, std::string> Play(const fs::path& pkg, const fs::path& d, const std::string& prepare,
                                          bool isolated) {
    fs::create_directories(dir / "out" / "disk");
    const std::string script =
        "set -e\n" + prepare + "\ncd " + Q(d) + "\nset +e\nQT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME=" + Q(d / "config") +
        " " + VELLION_PATH + " --headless --timeout 60 --dump-vars " + Q(dir / "out" / "vars.txt") + " " + Q(pkg) +
        " >" + Q(dir / "out" / "log.txt") + " 2>&1\necho $? >" + Q(dir / "out" / "status") + "\nrm -f " +
        Q(d / "zz-fill") + " 2>/dev/null\ncp -a " + Q(d) + "/. " + Q(dir / "out" / "disk") + "/\n";
    WriteFileBytes(dir / "run.sh", script);
    const int rc = Shell((isolated ? "unshare -rm sh " : "sh ") + Q(dir / "run.sh"));
    EXPECT_EQ(rc, 0) << ReadFileBytes(dir / "out" / "log.txt");
    EXPECT_EQ(ReadFileBytes(dir / "out" / "status"), "0\n") << ReadFileBytes(dir / "out" / "log.txt");
    return Vars(ReadFileBytes(dir / "out" / "vars.txt"));
  }

  // The old files, made where `d` will be filled from.
  void Stage(const std::vector<Writer>& writers, const fs::path& stage) {
    for (const auto& w : writers) {
      if (!w.file) continue;
      fs::create_directories((stage / w.file).parent_path());
      WriteFileBytes(stage / w.file, w.old);
    }
  }

  // Every old file as it was, and nothing beside them that a write left.
  void ExpectUnchanged(const std::vector<Writer>& writers, const fs::path& disk) {
    size_t files = 0;
    for (const auto& e : fs::recursive_directory_iterator(disk)) {
      if (!e.is_regular_file()) continue;
      ++files;
      const std::string name = e.path().filename().string();
      EXPECT_TRUE(name.find(".vl-") == std::string::npos && name.find(".pdf") == std::string::npos) << name;
    }
    size_t expected = 0;
    for (const auto& w : writers) {
      if (!w.file) continue;
      ++expected;
      EXPECT_EQ(ReadFileBytes(disk / w.file), w.old) << w.file;
    }
    EXPECT_EQ(files, expected);
  }

  vltest::TempDir dir;
};

}  // namespace

TEST_F(SaveFailures, AFullOrReadOnlyDiskKeepsEveryOldFile) {
  if (!CanMountInNamespace())
    GTEST_SKIP() << "user namespaces are off here (unshare -rm cannot mount a tmpfs), so no file system of the "
                    "test's own can be made";
  vltest::ServerProcess server("http_server.py", {"--seconds", "120", "--requests", "10"});
  ASSERT_GT(server.Port(), 0);
  WriteFileBytes(dir / "src.txt", std::string(20000, 'S'));
  const auto writers = Writers(server.Port());
  const fs::path d = dir / "disk", stage = dir / "stage";
  fs::create_directories(d);
  Stage(writers, stage);
  const fs::path pkg = Pack(writers, d);
  struct {
    const char* what;
    std::string fill;
    int code;
  } cases[] = {
      // Filled to the last page: every byte more is refused.
      {"a full disk", "head -c 4000000 /dev/zero >" + Q(d / "zz-fill") + " 2>/dev/null || true", 101},
      {"a read-only file system", "mount -o remount,ro " + Q(d), 150},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir / "out");
    const auto vars = Play(pkg, d,
                           "mount -t tmpfs -o size=1m tmpfs " + Q(d) + "\ncp -a " + Q(stage) + "/. " + Q(d) + "/\n" +
                               c.fill,
                           true);
    for (const auto& w : writers)
      EXPECT_EQ(vars.count(w.name) ? vars.at(w.name) : "(none)", vl::AnsiToUtf8(vl::ErrorText(c.code))) << w.name;
    ExpectUnchanged(writers, dir / "out" / "disk");
  }
}

TEST_F(SaveFailures, AMissingFolderIsNotMade) {
  vltest::ServerProcess server("http_server.py", {"--seconds", "120", "--requests", "10"});
  ASSERT_GT(server.Port(), 0);
  WriteFileBytes(dir / "src.txt", "source");
  std::vector<Writer> writers;
  // The registry's folder and the printer's (the current one) are the
  // player's to make; the others must exist.
  for (auto& w : Writers(server.Port()))
    if (std::string(w.name) != "eReg" && std::string(w.name) != "ePrint") writers.push_back(w);
  const fs::path d = dir / "disk";
  fs::create_directories(d);
  const fs::path pkg = Pack(writers, d / "none");
  const auto vars = Play(pkg, d, "true", false);
  // A copy that cannot make its file is refused as any failed copy is.
  for (const auto& w : writers)
    EXPECT_EQ(vars.count(w.name) ? vars.at(w.name) : "(none)",
              vl::AnsiToUtf8(vl::ErrorText(std::string(w.name) == "eCopy" ? 5 : 3)))
        << w.name;
  EXPECT_FALSE(fs::exists(d / "none"));
}

#endif
