#pragma once
// Small helpers shared by the test folders.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace vltest {

// For a test program whose tests all work on real files, in place of a
// scope in each test: the desktop machine's files and environment for the
// whole run. Such a program is named in tests/CMakeLists.txt's
// VL_DESKTOP_TEST_DIRS, which links support/desktop/DesktopMachineRun.cpp
// into it. Every other test runs on the null machine unless it holds a scope.
class DesktopMachineRun : public testing::Environment {
 public:
  void SetUp() override;
  void TearDown() override;
};

// A fresh folder under the system's temporary folder, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

std::string ReadFileBytes(const std::filesystem::path& p);
void WriteFileBytes(const std::filesystem::path& p, std::string_view bytes);

// Asks `done` every 20 ms until it says yes or `ms` milliseconds of real
// time have passed (for tests that watch another process); its last answer.
bool WaitFor(const std::function<bool()>& done, int ms = 5000);

// A literal in UTF-8 turned into the player's Windows-1252 bytes.
std::string Cp1252(std::string_view utf8);
// The bytes of `utf8` in Windows code page `cp`, made by the system's iconv
// (not by the player's own tables), as the authoring tool on such a system
// wrote them. Fails the test for a character the code page lacks.
std::string InCodePage(int cp, std::string_view utf8);

}  // namespace vltest
