#pragma once
// The machine: everything outside the player, as one object with one
// accessor per part. Exactly one machine is in force (TheMachine()); it is
// one of three kinds:
//
//   null       the default, what tests and tools get unless they ask: every
//              part reaches nothing (no program, no connection, no other
//              window, a virtual pointer, silent media, dialogs answered by
//              themselves, a registry in memory, print jobs nowhere).
//   desktop    the player's (services/MachineHosts.h), installed once at its
//              start, headless runs included: the real network, programs,
//              windows, pointer, the user's registry store and PDF print
//              jobs in the current folder.
//   confined   safe mode (services/MachineHosts.h): wraps the desktop one,
//              refuses the commands that reach beyond the player and
//              plug-ins, and keeps the publication's registry and print jobs
//              in its own data folder.
//
// A part's interface is declared by the layer that uses it (the dialog
// interface here in runtime/Host.h, the network in services/NetHost.h, ...)
// and so is its accessor's body, which knows the part's null answer; this
// header only names them. The old free accessors (Dialogs(), Net(), ...)
// are one-line inline forwards to TheMachine() beside their interfaces.
//
// A machine may wrap another (the confined one wraps the desktop one, the
// desktop one wraps what was in force before it). A part is looked up along
// the chain: first a part a machine puts in front of everything ("over": the
// confined machine's refusals), then a part installed by the player's
// subsystems (Set...(), which always installs in the innermost machine, so a
// wrapper added or removed later keeps them), then a machine's own default,
// then the null part.
//
// The files and the environment (Files(), Env()) are parts too; their
// interfaces, null kind (in memory) and desktop kind are
// runtime/MachineFiles.h.
//
// Not parts: the main window as running actions see it (Interp()), the
// debugger of a test run (Debugger()) and the variable watcher
// (VarWatch()): they are the player's own, not the machine's, and are asked
// on every line.
#include <cstdint>
#include <string_view>

#include "runtime/Ansi.h"

namespace vl {

class DialogService;
class ErrorDisplay;
class FontRegistry;
class PlugInLoader;
class CursorIconLoader;
class PackageOpenHost;
class MediaHost;
class HelpHost;
class PrintHost;
class RegistryStore;
class NetHost;
class ProgramHost;
class InputHost;
class WindowHost;
class CommandContext;
class FileSystem;   // runtime/MachineFiles.h
class Environment;  // runtime/MachineFiles.h

template <class T>
struct MachineSlot {
  T* over = nullptr;       // stands in front of every installed part
  T* installed = nullptr;  // installed by a subsystem (Set...())
  T* fallback = nullptr;   // the machine's own default
};

struct MachineParts {
  MachineSlot<DialogService> dialogs;
  MachineSlot<ErrorDisplay> errors;
  MachineSlot<FontRegistry> fonts;
  MachineSlot<PlugInLoader> plugIns;
  MachineSlot<CursorIconLoader> cursors;
  MachineSlot<PackageOpenHost> packageOpening;
  MachineSlot<MediaHost> media;
  MachineSlot<HelpHost> help;
  MachineSlot<PrintHost> printers;
  MachineSlot<RegistryStore> registry;
  MachineSlot<NetHost> net;
  MachineSlot<ProgramHost> programs;
  MachineSlot<InputHost> input;
  MachineSlot<WindowHost> windows;
  MachineSlot<FileSystem> files;
  MachineSlot<Environment> env;
};

// What a confined machine holds back beyond its parts' refusals; the caller
// keeps its own behaviour and asks only whether it may.
enum class MachineLeave {
  UnseenPrinting,  // print without the user seeing the print dialog
  OtherAddresses,  // a web pane opens an address that is not the publication's own
  PaneNetwork,     // a page or movie reaches the network, or speaks to the player from elsewhere
  ForeignCode,     // a test package's debugger library starts
  KeepUserIn,      // an exit password, a shut-down veto, dialogs that hold back the close
  ChosenFolders,   // the publication chooses the folder its files are extracted into
  HelpPrograms,    // the help file opens in a program of the machine
  DevicePorts,     // the file commands write through a port (LPT1, COM1, ...)
};

class Machine {
 public:
  enum class Kind { Null, Desktop, Confined };
  // `inner`: the machine this one wraps, or nullptr.
  explicit Machine(Kind kind = Kind::Null, Machine* inner = nullptr) : kind_(kind), inner_(inner) {}
  virtual ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  Kind kind() const { return kind_; }
  bool Confined() const { return kind_ == Kind::Confined; }
  Machine* Inner() const { return inner_; }

  // The parts. Each body lives beside its interface.
  DialogService& Dialogs();           // runtime/Host.cpp
  ErrorDisplay& Errors();             // runtime/Host.cpp
  FontRegistry& Fonts();              // runtime/Host.cpp
  PlugInLoader& PlugIns();            // runtime/Host.cpp
  CursorIconLoader& CursorsAndIcons();  // runtime/Host.cpp
  PackageOpenHost& PackageOpening();  // runtime/Host.cpp
  MediaHost& Media();                 // media/MediaHost.cpp
  HelpHost& Help();                   // windows/Help.cpp
  PrintHost& Printers();              // services/Printing.cpp
  RegistryStore& Registry();          // platform/RegistryStore.cpp
  NetHost& Net();                     // services/NetHost.cpp
  ProgramHost& Programs();            // services/ProgramHost.cpp
  InputHost& Input();                 // services/InputHost.cpp
  WindowHost& Windows();              // services/X11Windows.cpp
  FileSystem& Files();                // runtime/MachineFiles.cpp
  Environment& Env();                 // runtime/MachineFiles.cpp

  // Installs `part` (nullptr: none) in the innermost machine of the chain.
  template <class T>
  void Install(MachineSlot<T> MachineParts::*slot, T* part) {
    Machine* m = this;
    while (m->inner_) m = m->inner_;
    (m->parts_.*slot).installed = part;
  }
  // What a subsystem installed in the innermost machine (a scope keeps it to
  // put it back).
  template <class T>
  T* Installed(MachineSlot<T> MachineParts::*slot) const {
    const Machine* m = this;
    while (m->inner_) m = m->inner_;
    return (m->parts_.*slot).installed;
  }
  // The part found along the chain, or nullptr: then the null part answers.
  template <class T>
  T* Find(MachineSlot<T> MachineParts::*slot) const {
    for (const Machine* m = this; m; m = m->inner_)
      if (T* p = (m->parts_.*slot).over) return p;
    for (const Machine* m = this; m; m = m->inner_)
      if (T* p = (m->parts_.*slot).installed) return p;
    for (const Machine* m = this; m; m = m->inner_)
      if (T* p = (m->parts_.*slot).fallback) return p;
    return nullptr;
  }

  // Commands that reach beyond the player (`refused` when safe mode
  // refuses them outright, else they name files it confines) run through
  // here. False: the machine lets the caller run `handler` as it is.
  virtual bool RunsCommand(CommandContext& c, void (*handler)(CommandContext&), bool refused) {
    (void)c, (void)handler, (void)refused;
    return false;
  }
  // What a refusal noted while a command ran makes of its error (empty:
  // the error stands).
  virtual AnsiString TakeRefusal() { return {}; }
  // Whether the machine lets the player do `what`: a machine of the
  // confined kind lets it do none of them.
  virtual bool Lets(MachineLeave what) const {
    (void)what;
    return kind_ != Kind::Confined;
  }

 protected:
  MachineParts parts_;

 private:
  Kind kind_;
  Machine* inner_;
};

// `part`, else the null part, a `Null` made on first use.
template <class T, class Null>
T& NullPartOr(T* part) {
  static Null null;
  return part ? *part : null;
}

// The machine in force: the null machine unless another was installed.
Machine& TheMachine();

// Installs `machine` for the scope's span; the previous one is back after.
class MachineScope {
 public:
  explicit MachineScope(Machine& machine);
  ~MachineScope();
  MachineScope(const MachineScope&) = delete;
  MachineScope& operator=(const MachineScope&) = delete;

 private:
  Machine* previous_;
};

}  // namespace vl
