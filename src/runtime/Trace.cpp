#include "runtime/Trace.h"

#include <cstdio>
#include <mutex>

namespace vl::trace {
namespace {
std::FILE* gFile = nullptr;
// A headless run's real-time bound may write the last records from its own
// thread while the main one is busy.
std::mutex gLock;

std::string Escape(std::string_view ansi) {
  // Escaped once in UTF-8, where no byte of a character is a backslash (a
  // double-byte character's second byte may be one).
  const std::string field = AnsiToUtf8(ansi);
  std::string out;
  out.reserve(field.size());
  for (size_t i = 0; i < field.size(); ++i) {
    char c = field[i];
    if (c == '\r') {
      if (i + 1 < field.size() && field[i + 1] == '\n') ++i;
      out += "\\n";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\\') {
      out += "\\\\";
    } else {
      out.push_back(c);
    }
  }
  return out;
}
}  // namespace

bool Open(const std::string& path) {
  Close();
  std::lock_guard<std::mutex> hold(gLock);
  gFile = std::fopen(path.c_str(), "wb");
  return gFile != nullptr;
}

void Close() {
  std::lock_guard<std::mutex> hold(gLock);
  if (gFile) std::fclose(gFile);
  gFile = nullptr;
}

bool Active() {
  std::lock_guard<std::mutex> hold(gLock);
  return gFile != nullptr;
}

void Record(std::initializer_list<std::string_view> fields) {
  std::lock_guard<std::mutex> hold(gLock);
  if (!gFile) return;
  std::string line;
  bool first = true;
  for (auto f : fields) {
    if (!first) line.push_back('\t');
    first = false;
    line += Escape(f);
  }
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), gFile);
  std::fflush(gFile);
}

}  // namespace vl::trace
