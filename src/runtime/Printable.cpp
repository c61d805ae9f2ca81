/*
 * Escapes terminal control bytes as \xNN: each C0 control except newline and tab, DEL, and a 0xC2
 * followed by 0x80..0x9F (both bytes). TPrintableStream keeps a trailing 0xC2 in heldC2_ between
 * Add calls, so a pair split across pieces is still caught. Finish emits a held byte unchanged,
 * and PrintableText runs one Add plus Finish.
 */
#include "runtime/Printable.h"

#include <cstdio>

namespace vl {
namespace {

void Escape(std::string& out, unsigned char c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "\\x%02X", c);
  out += buf;
}

}  // namespace

std::string TPrintableStream::Add(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (heldC2_) {
      heldC2_ = false;
      if (c >= 0x80 && c <= 0x9F) {
        Escape(out, 0xC2);
        Escape(out, c);
        continue;
      }
      out += '\xC2';
    }
    if (c == 0xC2) {
      heldC2_ = true;
    } else if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F) {
      Escape(out, c);
    } else {
      out += ch;
    }
  }
  return out;
}

std::string TPrintableStream::Finish() {
  if (!heldC2_) return {};
  heldC2_ = false;
  return "\xC2";
}

std::string PrintableText(std::string_view utf8) {
  TPrintableStream s;
  std::string out = s.Add(utf8);
  return out + s.Finish();
}

}  // namespace vl
