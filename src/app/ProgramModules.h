#pragma once
// Parts of the program that only some runs need are modules it loads at run
// time, so that a run that does not need them never maps their libraries:
// the web engine (vellion-web.so: Qt WebEngine and the panes on it,
// src/web), loaded only for a publication with web-browser or Flash
// objects, and the sound system (vellion-sound.so: Qt Multimedia and
// FluidSynth, media/QtMediaHost), loaded when a windowed run makes its
// media host (headless runs and the test suites never do), and the
// JavaScript engine of function files (vellion-script.so: Qt's QJSEngine,
// src/scripting), loaded when a function file in another language than the
// action language is first called, and the network (vellion-net.so: Qt
// Network, services/QtNetHost.h), loaded when a command first reaches it.
//
// A module is looked for beside the program, in ../lib/vellion from the
// program's folder (an installed program, and the build tree), through the
// program's run path (set in the build tree only, so that a copy of a
// program built here, such as one `vlpack build --host` made, finds its
// build's modules), and last in the installation's own folder, by the
// absolute path fixed when it was built.
#include <string>
#include <vector>

namespace vl {

class TPackage;

// The modules' file names.
inline constexpr const char* kWebModuleName = "vellion-web.so";
inline constexpr const char* kSoundModuleName = "vellion-sound.so";
inline constexpr const char* kScriptModuleName = "vellion-script.so";
inline constexpr const char* kNetModuleName = "vellion-net.so";

// Loads the module `file` once (later calls answer as the first did); when
// it is missing or does not load, stderr says so once, naming `what` it
// holds and what goes without it.
bool LoadProgramModule(const char* file, const char* what, const char* without);

// Whether the publication of the run's package has web-browser or Flash
// objects (false when it could not be read: the start reports that).
bool PackageNeedsWebEngine(TPackage& package);

// Loads the module once (later calls answer as the first did). Before the
// application exists the program then runs the early-start steps the module
// registered (RunEarlyStart); once it exists, with `late` set (the global
// OpenGL context the engine shares with is then made here first). When it is
// missing or does not load, stderr says so once and web-browser and Flash
// objects show their notice.
bool LoadWebEngineModule();

// The sound module, the network's and the JavaScript engine's, loaded once.
bool LoadSoundModule();
bool LoadNetModule();
bool LoadScriptModule();
// Whether the JavaScript engine's module is found (for `vlpack check`).
bool ScriptModuleFound();

// Whether this build has the web module at all.
bool WebModuleBuilt();
// Whether the web module is found where the program would load it from (for
// `vlpack check`, which never loads it).
bool WebModuleFound();
// The places `file` is looked for, in order (without the run path's).
std::vector<std::string> ModulePlaces(const char* file);

}  // namespace vl
