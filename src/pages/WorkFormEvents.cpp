// The main window's own events and the small path helpers its files share.
#include "pages/WorkFormEvents.h"


#include "runtime/Global.h"
#include "runtime/MachineFiles.h"
#include "runtime/NativePath.h"

namespace vl {

namespace {
// Each of the window's events takes a type of its own, once.
QEvent::Type NewEventType() { return static_cast<QEvent::Type>(QEvent::registerEventType()); }
}  // namespace

// clang-format off
QEvent::Type FirstPaintEvent() { static const QEvent::Type t = NewEventType(); return t; }
QEvent::Type ActivateActionEvent() { static const QEvent::Type t = NewEventType(); return t; }
QEvent::Type PageChangeEvent() { static const QEvent::Type t = NewEventType(); return t; }
QEvent::Type CloseRequestEvent() { static const QEvent::Type t = NewEventType(); return t; }
QEvent::Type ChainEvent() { static const QEvent::Type t = NewEventType(); return t; }
// clang-format on

bool IsRegularFile(const AnsiString& ansiPath) {
  return !ansiPath.empty() && MachineFiles().IsFile(NativePath(ansiPath));
}

AnsiString WithSlashes(AnsiString path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

std::vector<AnsiString> SubroutineLabels(const AnsiString& text) {
  std::vector<AnsiString> labels;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == AnsiString::npos) end = text.size();
    std::string_view l = TrimView(std::string_view(text).substr(pos, end - pos));
    std::string_view word = l.substr(0, l.find_first_of(" \t"));
    if (word.size() > 1 && word[0] == ':') labels.emplace_back(word.substr(1));
    pos = end + 1;
  }
  return labels;
}

}  // namespace vl
