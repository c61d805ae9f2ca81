#include "services/SendKeys.h"

#include <cstdio>
#include <cstring>

#include "runtime/Global.h"

namespace vl {
namespace {

struct KeyName {
  const char* name;
  int vk;
};

constexpr KeyName kKeyNames[] = {
    {"BKSP", 8},       {"BS", 8},      {"BACKSPACE", 8}, {"BREAK", 3},       {"CAPSLOCK", 20}, {"CLEAR", 12},
    {"DEL", 46},       {"DELETE", 46}, {"DOWN", 40},     {"END", 35},        {"ENTER", 13},    {"ESC", 27},
    {"ESCAPE", 27},    {"F1", 112},    {"F2", 113},      {"F3", 114},        {"F4", 115},      {"F5", 116},
    {"F6", 117},       {"F7", 118},    {"F8", 119},      {"F9", 120},        {"F10", 121},     {"F11", 122},
    {"F12", 123},      {"F13", 124},   {"F14", 125},     {"F15", 126},       {"F16", 127},     {"HELP", 47},
    {"HOME", 36},      {"INS", 45},    {"LEFT", 37},     {"NUMLOCK", 144},   {"PGDN", 34},     {"PGUP", 33},
    {"PRTSC", 42},     {"RIGHT", 39},  {"SCROLLLOCK", 145}, {"TAB", 9},      {"UP", 38},       {"N0", 96},
    {"N1", 97},        {"N2", 98},     {"N3", 99},       {"N4", 100},        {"N5", 101},      {"N6", 102},
    {"N7", 103},       {"N8", 104},    {"N9", 105}};

int KeyOfName(std::string_view upper) {
  for (const KeyName& k : kKeyNames)
    if (upper == k.name) return k.vk;
  return 0;
}

bool Extended(int vk) { return (vk >= 33 && vk <= 40) || vk == 45 || vk == 46; }

class Parser {
 public:
  SendKeysResult Run(std::string_view t) {
    size_t i = 0;
    while (i < t.size() && !r_.error) {
      const char c = t[i];
      if (c == '+' || c == '^' || c == '%') {
        const int vk = c == '+' ? kVkShift : c == '^' ? kVkControl : kVkMenu;
        Press(vk, true);
        ++i;
        if (i < t.size() && t[i] == '(') {
          groups_.push_back(vk);
          ++i;
        } else {
          pending_.push_back(vk);
        }
        continue;
      }
      if (c == '(') {
        ++i;  // a group without modifier groups nothing
        groups_.push_back(0);
        continue;
      }
      if (c == ')') {
        ++i;
        if (!groups_.empty()) {
          if (groups_.back()) Press(groups_.back(), false);
          groups_.pop_back();
        }
        continue;
      }
      if (c == '~') {
        Key(13, 1);
        ++i;
        continue;
      }
      if (c == '{') {
        i = Brace(t, i);
        continue;
      }
      Char(static_cast<unsigned char>(c), 1);
      ++i;
    }
    // Whatever is still held is let go.
    for (int vk : pending_) Press(vk, false);
    pending_.clear();
    while (!groups_.empty()) {
      if (groups_.back()) Press(groups_.back(), false);
      groups_.pop_back();
    }
    return std::move(r_);
  }

 private:
  size_t Brace(std::string_view t, size_t i) {
    if (i + 2 < t.size() && t[i + 1] == '{' && t[i + 2] == '}') {
      Char('{', 1);
      return i + 3;
    }
    if (i + 2 < t.size() && t[i + 1] == '}' && t[i + 2] == '}') {
      Char('}', 1);
      return i + 3;
    }
    const size_t close = t.find('}', i + 1);
    if (close == std::string_view::npos) {
      Fail(-14, t.substr(i));
      return t.size();
    }
    std::string_view body = t.substr(i + 1, close - i - 1);
    int count = 1;
    if (const size_t blank = body.rfind(' '); blank != std::string_view::npos && blank > 0) {
      int32_t n = 0;
      if (StrToIntStrict(body.substr(blank + 1), n)) {
        count = n < 0 ? 0 : n > kMaxKeyRepeat ? kMaxKeyRepeat : n;
        body = body.substr(0, blank);
      }
    }
    if (body.size() == 1) {
      Char(static_cast<unsigned char>(body[0]), count);
      return close + 1;
    }
    const AnsiString name = AnsiUpper(body);
    const int vk = name.size() <= 20 ? KeyOfName(name) : 0;
    if (!vk) {
      Fail(-13, name);
      return t.size();
    }
    Key(vk, count);
    return close + 1;
  }

  void Fail(int code, std::string_view what) {
    r_.error = code;
    r_.errorText = AnsiString(what);
  }

  void Press(int vk, bool down) { r_.strokes.push_back({vk, 0, down, false}); }

  void AfterKey() {
    for (auto it = pending_.rbegin(); it != pending_.rend(); ++it) Press(*it, false);
    pending_.clear();
  }

  void Key(int vk, int count) {
    for (int n = 0; n < count; ++n) {
      r_.strokes.push_back({vk, 0, true, Extended(vk)});
      r_.strokes.push_back({vk, 0, false, Extended(vk)});
    }
    AfterKey();
  }

  void Char(unsigned char ch, int count) {
    // Characters no key gives: control codes other than tab and the line
    // breaks (which are Enter).
    if (ch < 32 && ch != '\t' && ch != '\r' && ch != '\n') {
      char buf[8];
      std::snprintf(buf, sizeof buf, "#%d", ch);
      Fail(-13, buf);
      return;
    }
    if (ch == '\t' || ch == '\r' || ch == '\n') {
      Key(ch == '\t' ? 9 : 13, count);
      return;
    }
    for (int n = 0; n < count; ++n) {
      r_.strokes.push_back({0, ch, true, false});
      r_.strokes.push_back({0, ch, false, false});
    }
    AfterKey();
  }

  SendKeysResult r_;
  std::vector<int> pending_;  // released after the next key
  std::vector<int> groups_;   // released at ")"
};

}  // namespace

AnsiString PrepareSendKeysText(std::string_view keys) {
  AnsiString s;
  for (unsigned char c : keys) {
    if (c >= 128) {
      char digits[8];
      std::snprintf(digits, sizeof digits, "%04d", c);
      s += "{AltDn}";
      for (int k = 0; k < 4; ++k) s += AnsiString("{N") + digits[k] + "}";
      s += "{AltUp}";
    } else if (std::strchr("%()+^", c) && c) {
      s += "{";
      s.push_back(static_cast<char>(c));
      s += "}";
    } else {
      s.push_back(static_cast<char>(c));
    }
  }
  static const std::pair<const char*, const char*> kMods[] = {{"{SHIFTDN}", "+("}, {"{SHIFTUP}", ")"},
                                                              {"{CTRLDN}", "^("},  {"{CTRLUP}", ")"},
                                                              {"{ALTDN}", "%("},   {"{ALTUP}", ")"}};
  int open = 0;
  for (const auto& [name, with] : kMods) {
    const size_t len = std::strlen(name);
    AnsiString out;
    AnsiString upper = AnsiUpper(s);
    size_t pos = 0;
    while (true) {
      const size_t hit = upper.find(name, pos);
      if (hit == AnsiString::npos) break;
      out.append(s, pos, hit - pos);
      out += with;
      open += with[1] == '(' ? 1 : -1;
      pos = hit + len;
    }
    out.append(s, pos, AnsiString::npos);
    s = std::move(out);
  }
  if (open > 0) s.append(static_cast<size_t>(open), ')');
  return s;
}

SendKeysResult ParseSendKeys(std::string_view keys) { return Parser().Run(PrepareSendKeysText(keys)); }

}  // namespace vl
