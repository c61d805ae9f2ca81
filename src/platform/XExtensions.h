#pragma once
// XRandR (the display switch, the screen before start) and XTest (keys typed
// into other programs' windows) are loaded when first asked for, not linked:
// most runs use neither, and a start then maps neither library nor the two
// they need. Each function here answers as its library's does; the
// QueryExtension ones say false when the library cannot be loaded, and the
// others are only called after QueryExtension said true.
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <type_traits>
#if __has_include(<X11/extensions/Xrandr.h>)
#include <X11/extensions/Xrandr.h>
#define VL_XEXT_XRANDR 1
#endif
#if __has_include(<X11/extensions/XTest.h>)
#include <X11/extensions/XTest.h>
#define VL_XEXT_XTEST 1
#endif

namespace vl::xext {

// The symbol `name` of `library` (loaded once, kept for the process), or null.
inline void* Symbol(const char* library, const char* name) {
  void* handle = ::dlopen(library, RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD);
  if (!handle) handle = ::dlopen(library, RTLD_LAZY | RTLD_LOCAL);
  return handle ? ::dlsym(handle, name) : nullptr;
}

template <typename F>
F* Resolve(const char* library, const char* name) {
  return reinterpret_cast<F*>(Symbol(library, name));
}

inline constexpr const char* kXRandr = "libXrandr.so.2";
inline constexpr const char* kXTest = "libXtst.so.6";

}  // namespace vl::xext

// The function `fn` of `library`, looked up once per place of use.
#define VL_XEXT_FN(library, fn)                                                                             \
  ([]() -> decltype(&::fn) {                                                                                \
    static const auto f = ::vl::xext::Resolve<std::remove_pointer_t<decltype(&::fn)>>(library, #fn); \
    return f;                                                                                               \
  }())

#ifdef VL_XEXT_XRANDR
namespace vl::xrr {

inline Bool QueryExtension(Display* d, int* event, int* error) {
  const auto f = VL_XEXT_FN(xext::kXRandr, XRRQueryExtension);
  return f ? f(d, event, error) : False;
}
inline Status QueryVersion(Display* d, int* major, int* minor) {
  return VL_XEXT_FN(xext::kXRandr, XRRQueryVersion)(d, major, minor);
}
inline Status GetScreenSizeRange(Display* d, Window w, int* minW, int* minH, int* maxW, int* maxH) {
  return VL_XEXT_FN(xext::kXRandr, XRRGetScreenSizeRange)(d, w, minW, minH, maxW, maxH);
}
inline void SetScreenSize(Display* d, Window w, int width, int height, int mmWidth, int mmHeight) {
  VL_XEXT_FN(xext::kXRandr, XRRSetScreenSize)(d, w, width, height, mmWidth, mmHeight);
}
inline Status SetCrtcConfig(Display* d, XRRScreenResources* res, RRCrtc crtc, Time time, int x, int y, RRMode mode,
                            Rotation rotation, RROutput* outputs, int count) {
  return VL_XEXT_FN(xext::kXRandr, XRRSetCrtcConfig)(d, res, crtc, time, x, y, mode, rotation, outputs, count);
}
inline XRRScreenResources* GetScreenResourcesCurrent(Display* d, Window w) {
  return VL_XEXT_FN(xext::kXRandr, XRRGetScreenResourcesCurrent)(d, w);
}
inline XRROutputInfo* GetOutputInfo(Display* d, XRRScreenResources* res, RROutput output) {
  return VL_XEXT_FN(xext::kXRandr, XRRGetOutputInfo)(d, res, output);
}
inline XRRCrtcInfo* GetCrtcInfo(Display* d, XRRScreenResources* res, RRCrtc crtc) {
  return VL_XEXT_FN(xext::kXRandr, XRRGetCrtcInfo)(d, res, crtc);
}
inline RROutput GetOutputPrimary(Display* d, Window w) { return VL_XEXT_FN(xext::kXRandr, XRRGetOutputPrimary)(d, w); }
inline void FreeScreenResources(XRRScreenResources* p) { VL_XEXT_FN(xext::kXRandr, XRRFreeScreenResources)(p); }
inline void FreeOutputInfo(XRROutputInfo* p) { VL_XEXT_FN(xext::kXRandr, XRRFreeOutputInfo)(p); }
inline void FreeCrtcInfo(XRRCrtcInfo* p) { VL_XEXT_FN(xext::kXRandr, XRRFreeCrtcInfo)(p); }

}  // namespace vl::xrr
#endif

#ifdef VL_XEXT_XTEST
namespace vl::xtest {

inline Bool QueryExtension(Display* d, int* event, int* error, int* major, int* minor) {
  const auto f = VL_XEXT_FN(xext::kXTest, XTestQueryExtension);
  return f ? f(d, event, error, major, minor) : False;
}
inline int FakeKeyEvent(Display* d, unsigned int keycode, Bool down, unsigned long delay) {
  return VL_XEXT_FN(xext::kXTest, XTestFakeKeyEvent)(d, keycode, down, delay);
}

}  // namespace vl::xtest
#endif
