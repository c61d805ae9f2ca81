#pragma once
// Xlib's own error handler ends the process on any error; a request that
// is refused, or that names a window another program has just destroyed,
// must only make the call fail. While a trap lives, errors are counted
// instead (the handler is process-wide: traps are taken on the interface
// thread only, around the calls of one connection).
#include <X11/Xlib.h>

namespace vl {

class XErrorTrap {
 public:
  explicit XErrorTrap(Display* d) : d_(d) {
    XSync(d_, False);
    Errors() = 0;
    old_ = XSetErrorHandler(Count);
  }
  ~XErrorTrap() {
    XSync(d_, False);
    XSetErrorHandler(old_);
  }
  XErrorTrap(const XErrorTrap&) = delete;
  XErrorTrap& operator=(const XErrorTrap&) = delete;
  // True when a request since the trap was taken failed.
  bool Failed() {
    XSync(d_, False);
    return Errors() != 0;
  }

 private:
  static int& Errors() {
    static int errors = 0;
    return errors;
  }
  static int Count(Display*, XErrorEvent*) {
    ++Errors();
    return 0;
  }
  Display* d_;
  XErrorHandler old_ = nullptr;
};

}  // namespace vl
