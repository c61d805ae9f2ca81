#include "app/VLRun.h"

#include <unistd.h>

#include <QtGlobal>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "actions/CommandTable.h"
#include "actions/SpecialVarCheck.h"
#include "app/EvalRun.h"
#include "app/HeadlessScript.h"
#include "app/ExitStatus.h"
#include "app/PlayerMain.h"
#include "app/ProgramOptions.h"
#include "app/StartWindow.h"
#include "platform/Sandbox.h"
#include "runtime/Global.h"
#include "runtime/MachineFiles.h"
#include "runtime/Messages.h"
#include "runtime/Package.h"
#include "runtime/ProgramFile.h"
#include "services/MachineHosts.h"

namespace vl {
namespace {

bool HasPackage(const std::string& path) {
  if (path.empty()) return false;
  TPackage probe;
  bool ok = probe.OpenPackage(Utf8ToAnsi(path)) == kPackageOpen;
  probe.ClosePackage(false);
  return ok;
}

// The stand-alone player's own file name, compared without letter case.
bool IsStandAloneName(const std::string& argv0) {
  std::string base = std::filesystem::path(argv0).filename().string();
  return SameTextInvariant(base, "ZOVoze5") || SameTextInvariant(base, "ZOVoze5.exe");
}

// One line a command: id, name, counts, kinds, built or not-built, and the
// source file (under src/) whose binder gave its handler, "-" when none did.
void ListCommands() {
  for (const auto& g : CommandTable().Groups())
    for (const auto& r : g->records) {
      std::string kinds;
      for (int i = 0; i < r.maxArgs; ++i) {
        if (i) kinds.push_back(' ');
        kinds += std::to_string(r.kinds[i]);
      }
      if (kinds.empty()) kinds = "-";
      const char* file = g->kind == 0 ? HandlerFile(r.id) : "";
      std::printf("%d\t%s\t%d\t%d\t%s\t%s\t%s\n", r.id, r.name.c_str(), r.minArgs, r.maxArgs, kinds.c_str(),
                  r.handler ? "built" : "not-built", *file ? file : "-");
    }
}

}  // namespace

int VLRunMain(int argc, char** argv) {
  // The player works on the real machine's files.
  InstallDesktopMachine();
  // A development build stops at once when a special variable has no provider.
  CheckSpecialVarsAtStart();
  // The stand-alone player takes "/R FILE" before anything else.
  if (argc > 0 && IsStandAloneName(argv[0])) {
    if (argc >= 3 && SameTextInvariant(argv[1], "/R")) {
      PlayOptions play;
      play.programPath = argv[0];
      play.packagePath = argv[2];
      for (int k = 3; k < argc; ++k) play.args.push_back(argv[k]);
      return PlayPublication(play, argc, argv);
    }
    std::fprintf(stderr, "Vellion 5 Player: %s", MessageLines(AnsiToUtf8(Msg(256))).c_str());
    return kExitNoPackage;
  }

  TCommandLine cl;
  std::string error;
  if (!ParseCommandLine(argc, argv, cl, error)) {
    std::fprintf(stderr, "vellion: %s\n", error.c_str());
    return kExitUsage;
  }
  if (cl.alone) {
    switch (*cl.alone) {
      case TOptionId::Help: std::fputs(HelpText().c_str(), stdout); break;
      case TOptionId::Version: std::printf("vellion %s\n", VL_VERSION); break;
      default: ListCommands(); break;
    }
    return kExitOk;
  }
  if (!cl.evalPath.empty()) {
    DesktopMachine desktop;
    MachineScope machine(desktop);
    return RunEvalFile(cl.evalPath, cl.play.tracePath, argv[0], cl.play.codePage);
  }

  if (cl.play.packagePath.empty()) {
    // A vellion with a package appended plays its own package.
    std::string self = ProgramFile();
    if (!HasPackage(self)) {
      // With a display (the desktop's menu, a double click): the start
      // window, which plays what the user chooses in a run of its own.
      if ((!qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) &&
          qgetenv("QT_QPA_PLATFORM") != "offscreen" && qgetenv("QT_QPA_PLATFORM") != "minimal") {
        TStartChoice choice;
        if (!RunStartWindow(argc, argv, choice)) return kExitOk;
        // The options it was started with (the desktop file's actions) add
        // to the choices kept for the publication.
        choice.safe = choice.safe || cl.play.safe;
        choice.keyboard = choice.keyboard || cl.play.keyboard;
        if (cl.play.zoomFit) choice.zoom = "fit";
        else if (cl.play.zoom > 0) choice.zoom = std::to_string(cl.play.zoom);
        std::vector<std::string> args = {argc > 0 ? argv[0] : "vellion"};
        for (const std::string& a : StartChoiceArguments(choice)) args.push_back(a);
        std::vector<char*> cargv;
        for (std::string& a : args) cargv.push_back(a.data());
        cargv.push_back(nullptr);
        std::fflush(nullptr);
        ::execv("/proc/self/exe", cargv.data());
        std::fprintf(stderr, "vellion: cannot start the player again: %s\n", std::strerror(errno));
        return kExitStartFailed;
      }
      std::fputs(UsageText().c_str(), stderr);
      return kExitNoPackage;
    }
    cl.play.packagePath = self;
  }
  if (cl.play.safe && !cl.play.unconfined) {
    switch (SandboxState()) {
      case TSandboxState::None: {
        // Before Qt and its threads: the run enters the sandbox.
        TConfineRequest r;
        r.packagePath = cl.play.packagePath;
        r.headless = cl.play.headless;
        r.tracePath = cl.play.tracePath;
        r.dumpVarsPath = cl.play.dumpVarsPath;
        r.screenshotPath = cl.play.screenshotPath;
        r.scriptPath = cl.play.scriptPath;
        // The screenshots the script takes are files of the command line's
        // too (a script that cannot be read fails later, as it would).
        std::ifstream scriptFile(cl.play.scriptPath, std::ios::binary);
        std::vector<TScriptStep> steps;
        std::string text((std::istreambuf_iterator<char>(scriptFile)), std::istreambuf_iterator<char>()), parseError;
        if (!cl.play.scriptPath.empty() && ParseScript(text, steps, parseError))
          for (const auto& step : steps)
            if (step.words.size() >= 2 && SameTextInvariant(step.words[0], "screenshot"))
              r.moreOutputs.push_back(step.words[1]);
        int status = 0;
        if (!EnterSandbox(r, argc, argv, status)) {
          // The launcher has nothing of its own to end: no destructors.
          std::fflush(nullptr);
          ::_exit(status);
        }
        if (SandboxState() != TSandboxState::Confined) {
          std::fprintf(stderr, "vellion: --safe: the sandbox did not take: the run stops\n");
          return kExitStartFailed;
        }
        [[fallthrough]];
      }
      case TSandboxState::Confined:
        // A descriptor the launcher was given (a folder of the user's, say)
        // would be a way out of the sandbox: only the standard three stay.
        ::close_range(3, ~0U, 0);
        break;
      case TSandboxState::Broken:
        std::fprintf(stderr, "vellion: --safe: this run was told it is confined, but it can reach the network: it "
                             "stops\n");
        return kExitStartFailed;
    }
  }
  return PlayPublication(cl.play, argc, argv);
}

}  // namespace vl
