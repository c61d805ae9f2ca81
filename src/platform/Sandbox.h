#pragma once
// The kernel's side of safe mode: a `--safe` run plays inside bubblewrap.
//
// The player's own checks (platform/SafeMode.h) refuse what a publication
// asks for outside its folders; the sandbox makes sure that a check the
// player missed still reaches nothing: the confined process, and every
// process it starts (the web engine's renderers, GStreamer, the movie
// player), sees the system's files read-only (/usr, /etc, the font caches),
// the publication's folder read-only, its data folder and its own run
// folder writable (the run folder's `tmp` is its /tmp), and nothing else of
// the user's: not $HOME, not the real /tmp, not the session's D-Bus, not the
// audio server. It has a network namespace of its own with no interface up,
// so no connection reaches anything, not even this machine's loopback. A
// windowed run reaches one thing outside: the display server, through a
// cookie the X server does not trust or through Wayland alone. Every
// process inside runs under a system-call filter (platform/SandboxFilter.h)
// and has no terminal: its output is relayed by the launcher.
//
// The launcher (this program, before Qt or any thread starts) makes the run
// folder and has `bwrap` make the sandbox around a small helper; a child
// joins the sandbox's namespaces, drops every capability, takes the filter
// and makes the process that plays (so the program's libraries are not
// loaded twice). The launcher relays the run's output, waits, ends every
// process of the sandbox, only then removes the run folder (through folder
// descriptors), and ends with the run's status.
// Where a process cannot join (bubblewrap installed setuid, without user
// namespaces), bwrap starts this same program again inside instead.
#include <string>
#include <vector>

namespace vl {

struct TConfineRequest {
  std::string packagePath;  // as given
  bool headless = false;
  std::string tracePath, dumpVarsPath, screenshotPath;  // written by the run
  std::string scriptPath;                               // read by the run
  std::vector<std::string> moreOutputs;                 // the script's screenshot files
};

// Outside the sandbox: confines this run. True in the process that is to
// play (now inside the sandbox); false in every other, with the exit status
// to end with. A machine that cannot confine gets a message that says why
// and what to do, and status 2. Call it before Qt or any thread starts.
bool EnterSandbox(const TConfineRequest& request, int argc, char** argv, int& status);

enum class TSandboxState {
  None,      // not asked to be confined
  Confined,  // inside the sandbox, and checked
  Broken,    // told it is confined, but it is not: the run must stop
};
TSandboxState SandboxState();

// Inside the sandbox: the run folder and the data folder its launcher made
// (empty elsewhere).
const std::string& ConfinedRunFolder();
const std::string& ConfinedDataFolder();

// Whether `folder` (a real path) is one a publication shares with other
// files of the user: the file system's top, the temporary folders, the
// home folder and those above it, the user's XDG folders (Downloads,
// Desktop, Documents ...), removable media (/media/USER, /run/media/USER,
// /mnt), /dev/shm and the user's runtime folder. A publication lying there
// is shown its own package file alone.
bool SharedFolder(const std::string& folder);
// Inside the sandbox: true when the launcher showed the publication's
// package file alone, not its folder.
bool ConfinedPackageAlone();

}  // namespace vl
