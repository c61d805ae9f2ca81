#include "app/ProgramModules.h"

#include <dlfcn.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QOpenGLContext>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "runtime/Ansi.h"
#include "runtime/FolderList.h"
#include "runtime/Package.h"
#include "runtime/Publication.h"

// Qt's own (exported, declared in its private headers): the context every
// OpenGL context of the process shares with, made by the application when
// it is asked to before it is constructed.
QOpenGLContext* qt_gl_global_share_context();
void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace vl {
namespace {

// The engine shares its contexts with the application's global one, which
// the application makes only when asked before it is constructed. Loaded
// later, the engine would find none: it gets one made as the application
// would have made it.
void ShareOpenGLContextsLate() {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) || qt_gl_global_share_context()) return;
  auto* context = new QOpenGLContext;  // kept for the process, as the application's own
  context->setFormat(QSurfaceFormat::defaultFormat());
  context->create();
  qt_gl_set_global_share_context(context);
}

std::string OwnFolder() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.parent_path().string();
}

bool IsFile(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

std::vector<std::string> Folders(const char* list) { return SplitFolderList(list); }

}  // namespace

bool WebModuleBuilt() {
#ifdef VL_HAVE_WEB_MODULE
  return true;
#else
  return false;
#endif
}

std::vector<std::string> ModulePlaces(const char* file) {
  std::vector<std::string> out;
  const std::string own = OwnFolder();
  if (!own.empty()) {
    out.push_back(own + "/" + file);
    out.push_back(own + "/../lib/vellion/" + file);
  }
  for (const std::string& dir : Folders(VL_MODULE_DIRS)) out.push_back(dir + "/" + file);
  return out;
}

namespace {
bool ModuleFound(const char* file) {
  for (const std::string& place : ModulePlaces(file))
    if (IsFile(place)) return true;
  // The build tree's module, for the programs of this build tree.
  for (const std::string& dir : Folders(VL_MODULE_BUILD_DIR))
    if (IsFile(dir + "/" + file)) return true;
  return false;
}
}  // namespace

bool WebModuleFound() { return WebModuleBuilt() && ModuleFound(kWebModuleName); }

bool ScriptModuleFound() {
#ifdef VL_HAVE_SCRIPT_MODULE
  return ModuleFound(kScriptModuleName);
#else
  return false;
#endif
}

bool PackageNeedsWebEngine(TPackage& package) {
  if (!WebModuleBuilt() || !package.IsOpen()) return false;
  return PublicationHasObjectType(package, {kObjectTypeWebBrowser, kObjectTypeFlash});
}

bool LoadWebEngineModule() {
  static const bool loaded = [] {
    if (!WebModuleBuilt()) return false;
    ShareOpenGLContextsLate();
    return LoadProgramModule(kWebModuleName, "the web engine's", "web pages and Flash movies are not shown");
  }();
  return loaded;
}

bool LoadScriptModule() {
#ifdef VL_HAVE_SCRIPT_MODULE
  static const bool loaded =
      LoadProgramModule(kScriptModuleName, "the JavaScript engine's", "JavaScript function files do not run");
  return loaded;
#else
  return false;
#endif
}

bool LoadSoundModule() {
  static const bool loaded = LoadProgramModule(kSoundModuleName, "the sound system's", "sounds play silently");
  return loaded;
}

bool LoadNetModule() {
  static const bool loaded =
      LoadProgramModule(kNetModuleName, "the network's", "the internet and mail commands cannot connect");
  return loaded;
}

bool LoadProgramModule(const char* file, const char* what, const char* without) {
  // The module resolves the player's own symbols against the program's, and
  // every one is bound now: a module of another build fails here, with the
  // linker's reason, instead of in the middle of a page.
  constexpr int kMode = RTLD_NOW | RTLD_LOCAL;
  std::string failures;
  auto tryFile = [&](const std::string& path) -> bool {
    if (!IsFile(path)) return false;
    if (dlopen(path.c_str(), kMode)) return true;
    const char* why = dlerror();
    failures += "\n  " + path + ": " + (why ? why : "cannot be loaded");
    return false;
  };
  const std::vector<std::string> places = ModulePlaces(file);
  bool loaded = false;
  // Beside the program, then in its own lib folder.
  for (size_t i = 0; i < places.size() && i < 2 && !loaded; ++i) loaded = tryFile(places[i]);
  // The run path: only a program of the build tree has one (its build's
  // modules, for copies of it); an installed program has none.
  if (!loaded && !OwnFolder().empty()) {
    if (dlopen(file, kMode)) {
      loaded = true;
    } else {
      const char* why = dlerror();
      // Not found there is the usual answer; anything else is worth saying.
      if (why && !std::string_view(why).ends_with("No such file or directory")) failures += std::string("\n  ") + why;
    }
  }
  for (size_t i = 2; i < places.size() && !loaded; ++i) loaded = tryFile(places[i]);
  if (loaded) return true;
  std::string where;
  for (const std::string& p : places) where += "\n  " + p;
  if (failures.empty())
    std::fprintf(stderr, "vellion: %s module %s is not installed; %s. It was looked for in:%s\n", what, file, without,
                 where.c_str());
  else
    std::fprintf(stderr, "vellion: %s module %s does not load; %s:%s\n", what, file, without, failures.c_str());
  return false;
}

}  // namespace vl
