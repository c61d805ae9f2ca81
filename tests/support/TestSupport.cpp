/*
 * Implements the shared test helpers: the desktop machine for a whole run, temporary folders that
 * remove themselves, polling waits, reading and writing whole files as bytes, and code-page
 * conversion by the player's table or by iconv.
 */
#include "support/TestSupport.h"

#include <iconv.h>

#include <chrono>
#include <fstream>
#include <random>
#include <stdexcept>
#include <thread>

#include "runtime/Ansi.h"
#include "runtime/MachineFiles.h"

namespace vltest {

void DesktopMachineRun::SetUp() { vl::InstallDesktopMachine(); }

void DesktopMachineRun::TearDown() {
  vl::SetMachineFiles(nullptr);
  vl::SetMachineEnv(nullptr);
}

TempDir::TempDir() {
  std::random_device rd;
  for (int i = 0; i < 100; ++i) {
    auto p = std::filesystem::temp_directory_path() / ("vltest-" + std::to_string(rd()));
    // create_directory returns false when the name already exists, so a clash just draws another
    // number; after 100 clashes the constructor throws.
    if (std::filesystem::create_directory(p)) {
      path_ = p;
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

bool WaitFor(const std::function<bool()>& done, int ms) {
  // Makes ms / 20 polls and then one last check: 50 ms gives two polls and the final call, and
  // under 20 ms only the final call is made.
  for (int i = 0; i < ms / 20; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

std::string ReadFileBytes(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

void WriteFileBytes(const std::filesystem::path& p, std::string_view bytes) {
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Cp1252(std::string_view utf8) { return vl::Utf8ToAnsi(utf8); }

std::string InCodePage(int cp, std::string_view utf8) {
  const std::string name = "CP" + std::to_string(cp);
  iconv_t cd = iconv_open(name.c_str(), "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv has no " + name);
  std::string in(utf8), out(utf8.size() * 4 + 16, '\0');
  char* ip = in.data();
  char* op = out.data();
  size_t il = in.size(), ol = out.size();
  const size_t rc = iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  // Throws on a character that cannot be converted or on input left over; otherwise out is cut to
  // the bytes iconv wrote.
  if (rc == static_cast<size_t>(-1) || il != 0) throw std::runtime_error(name + " cannot hold " + std::string(utf8));
  out.resize(out.size() - ol);
  return out;
}

}  // namespace vltest
