#pragma once
// Packs a publication with vlpack and plays it headless with the built
// program: what the plug-in and debugger tests share.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

int Shell(const std::string& command) {
  const int st = std::system(command.c_str());
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

struct Played {
  int status = -1;
  std::string trace, vars, log;
  std::string out, err;  // the program's standard output and error
};

// Packs `pub` (RUNTIME.PUB text, the other files copied in by name) and
// plays it headless with `script`.
class PlugInProgram : public ::testing::Test {
 protected:
  Played Play(const std::string& publication, const std::vector<std::pair<std::string, std::string>>& files,
              const std::string& script, const std::string& packOptions = "", const std::string& playerOptions = "") {
    const fs::path pub = dir_ / "pub";
    fs::create_directories(pub);
    vltest::WriteFileBytes(pub / "RUNTIME.PUB", publication);
    for (const auto& [name, source] : files) {
      if (fs::exists(source))
        fs::copy_file(source, pub / name, fs::copy_options::overwrite_existing);
      else
        vltest::WriteFileBytes(pub / name, source);
    }
    const std::string pkg = (dir_ / "p.pkg").string();
    EXPECT_EQ(Shell(std::string(VLPACK_PATH) + " build " + packOptions + " -o " + Quoted(pkg) + " " +
                    Quoted(pub.string()) + " >/dev/null"),
              0);
    vltest::WriteFileBytes(dir_ / "script.txt", script);
    const fs::path input = dir_ / "stdin.txt", out = dir_ / "stdout.txt", err = dir_ / "stderr.txt";
    vltest::WriteFileBytes(input, stdin_);
    Played r;
    const std::string log = (dir_ / "log.txt").string();
    r.status = Shell("QT_QPA_PLATFORM=offscreen VLTEST_PLUGIN_LOG=" + Quoted(log) + " " + env_ + " timeout 120 " +
                     std::string(VELLION_PATH) + " --headless --timeout 60 " + playerOptions + " --script " +
                     Quoted((dir_ / "script.txt").string()) + " --trace " + Quoted((dir_ / "t.txt").string()) +
                     " --dump-vars " + Quoted((dir_ / "v.txt").string()) + " " + Quoted(pkg) + " <" +
                     Quoted(input.string()) + " >" + Quoted(out.string()) + " 2>" + Quoted(err.string()));
    r.out = vltest::ReadFileBytes(out);
    r.err = vltest::ReadFileBytes(err);
    r.trace = vltest::ReadFileBytes(dir_ / "t.txt");
    r.vars = vltest::ReadFileBytes(dir_ / "v.txt");
    if (fs::exists(log)) r.log = vltest::ReadFileBytes(log);
    return r;
  }
  static std::string Fixture(const char* name) { return std::string(VL_PLUGIN_DIR) + "/" + name + ".so"; }
  // The log lines of plug-in `tag`, window notices (moved, activated) left
  // out: how many a window manager sends is its own business.
  static std::string LogOf(const std::string& log, const std::string& tag) {
    std::string out;
    size_t pos = 0;
    while (pos < log.size()) {
      size_t end = log.find('\n', pos);
      if (end == std::string::npos) end = log.size();
      const std::string line = log.substr(pos, end - pos);
      pos = end + 1;
      if (line.rfind(tag + " ", 0) != 0) continue;
      const std::string rest = line.substr(tag.size() + 1);
      if (std::regex_match(rest, std::regex("event [345] .*"))) continue;
      out += rest + "\n";
    }
    return out;
  }

  vltest::TempDir dir_;
  // Set before Play: more of the program's environment ("NAME=value ..."),
  // and its standard input.
  std::string env_;
  std::string stdin_;
};

}  // namespace
