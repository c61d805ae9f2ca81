#pragma once
// Work that must be done before the program's QApplication exists: URL
// schemes a web engine has to know from the start, application attributes
// Qt reads only at construction, environment its helper processes inherit.
// A subsystem registers its step from its own folder with a static
// registrar; the program runs them once, just before it creates the
// application (tests that build their own application do the same).
namespace vl {

struct TEarlyStart {
  bool headless = false;
  bool safe = false;  // --safe
};

using EarlyStartStep = void (*)(const TEarlyStart& how);

struct EarlyStartRegistrar {
  explicit EarlyStartRegistrar(EarlyStartStep step);
};

// Runs every registered step once (later calls do nothing).
void RunEarlyStart(const TEarlyStart& how);

}  // namespace vl
