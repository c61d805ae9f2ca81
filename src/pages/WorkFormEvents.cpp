// The main window's own events and the small path helpers its files share.
#include "pages/WorkFormEvents.h"

#include <filesystem>

#include "runtime/NativePath.h"

namespace vl {

QEvent::Type FirstPaintEvent() {
  static const auto t = static_cast<QEvent::Type>(QEvent::registerEventType());
  return t;
}
QEvent::Type ActivateActionEvent() {
  static const auto t = static_cast<QEvent::Type>(QEvent::registerEventType());
  return t;
}
QEvent::Type PageChangeEvent() {
  static const auto t = static_cast<QEvent::Type>(QEvent::registerEventType());
  return t;
}
QEvent::Type CloseRequestEvent() {
  static const auto t = static_cast<QEvent::Type>(QEvent::registerEventType());
  return t;
}
QEvent::Type ChainEvent() {
  static const auto t = static_cast<QEvent::Type>(QEvent::registerEventType());
  return t;
}

bool IsRegularFile(const AnsiString& ansiPath) {
  std::error_code ec;
  return !ansiPath.empty() && std::filesystem::is_regular_file(NativePath(ansiPath), ec);
}

AnsiString WithSlashes(AnsiString path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

}  // namespace vl
