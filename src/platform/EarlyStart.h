#pragma once
// Work that must be done before the program's QApplication exists: URL
// schemes a web engine has to know from the start, application attributes
// Qt reads only at construction, environment its helper processes inherit.
// A subsystem registers its step from its own folder with a static
// registrar; the program runs them once, just before it creates the
// application (tests that build their own application do the same). A part
// of the program loaded later (the web engine's module, when a publication
// needs it only after the start) registers its steps then, and the program
// runs them with `late` set: each step runs once.
namespace vl {

struct TEarlyStart {
  bool headless = false;
  // The application exists already: a step does what can still be done.
  bool late = false;
  bool safe = false;  // --safe
};

using EarlyStartStep = void (*)(const TEarlyStart& how);

struct EarlyStartRegistrar {
  explicit EarlyStartRegistrar(EarlyStartStep step);
};

// Runs every registered step that has not run yet.
void RunEarlyStart(const TEarlyStart& how);

}  // namespace vl
