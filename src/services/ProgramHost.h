#pragma once
// Other programs as the program commands reach them: starting a process,
// asking whether it has ended (and reaping it), ending it, and the list of
// this user's running processes.
//
//   Programs()  ProgramHost  the machine's (runtime/Machine.h): the one
//                            installed (SetProgramHost), else the desktop
//                            machine's, else a headless one that starts
//                            nothing and sees no process.
//   MachinePrograms()        the real one, over POSIX process calls and
//                            /proc: the desktop machine's
//                            (services/MachineHosts.h).
//
// Headless runs of the program use the real host too: a publication that
// starts a program starts a real one, and a run that waits for it (or
// watches it) lets its virtual time follow real time meanwhile
// (runtime/RealTimeHold.h).
#include <string>
#include <string_view>
#include <vector>

#include "runtime/Machine.h"

namespace vl {

struct ProcessEntry {
  int pid = 0;
  // The executable's file name (the target of /proc/PID/exe) and the file
  // name the program was started as (its first argument, "/" or "\" ending
  // the folder), which differ for links (/bin/sh -> dash) and for programs
  // run by an interpreter (wine, Python).
  std::string exeName;
  std::string startName;
  // The kernel's name of the process: the file name it was started from,
  // cut to 15 bytes (a script's own name, where startName is its
  // interpreter).
  std::string commName;
  // True when `name` (any case) is one of the names above.
  bool Named(std::string_view name) const;
};

struct SpawnRequest {
  std::string program;            // a path of this host
  std::vector<std::string> args;  // without the program itself
  std::string workDir;            // empty: the player's own
  // Empty: the program writes where the player does. Else its standard
  // output goes into this file (made anew, for this user alone) and its
  // errors nowhere.
  std::string outputFile;
};

class ProgramHost {
 public:
  virtual ~ProgramHost() = default;
  // Starts the program in a session of its own (signals of the player's
  // terminal do not reach it; it outlives the player). Answers the process
  // id, or 0 with `errorNumber` set to the errno of the failure.
  virtual int Spawn(const SpawnRequest& request, int& errorNumber) = 0;
  // True once the process has ended; a child of the player is reaped then
  // and `exitCode` gets its status (128 + the signal for one ended by a
  // signal). A process that is not our child reports 0.
  virtual bool Ended(int pid, int& exitCode) = 0;
  // Ends the process (SIGTERM, then SIGKILL after `graceMs`) and, for a
  // child, reaps it before returning; a negative `graceMs` only asks
  // (SIGTERM) and returns. Only processes of this user.
  virtual bool Terminate(int pid, int graceMs) = 0;
  // Reaps children nobody watches (started untracked) that have ended.
  virtual void ReapUnwatched() = 0;
  // A child the player started but does not keep track of.
  virtual void Unwatch(int pid) = 0;
  // The running processes of this user (ended ones, zombies, left out).
  virtual std::vector<ProcessEntry> Processes() = 0;
};

inline ProgramHost& Programs() { return TheMachine().Programs(); }
// nullptr restores the headless host
inline void SetProgramHost(ProgramHost* host) { TheMachine().Install(&MachineParts::programs, host); }
ProgramHost& MachinePrograms();

// The real host.
class PosixProgramHost : public ProgramHost {
 public:
  int Spawn(const SpawnRequest& request, int& errorNumber) override;
  bool Ended(int pid, int& exitCode) override;
  bool Terminate(int pid, int graceMs) override;
  void ReapUnwatched() override;
  void Unwatch(int pid) override;
  std::vector<ProcessEntry> Processes() override;

 private:
  std::vector<int> unwatched_;
  std::vector<std::pair<int, int>> reaped_;  // children reaped, with their exit codes, not yet asked for
};

// The file of `name` found in the folders of $PATH that can be run, or "".
std::string FindInSearchPath(const std::string& name);
// True for a regular file this user may run that is a program (an ELF
// binary or a script starting with "#!"), not a document that happens to
// carry the x bit (as every file of a FAT disc does).
bool IsRunnableProgram(const std::string& path);

}  // namespace vl
