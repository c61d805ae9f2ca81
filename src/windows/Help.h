#pragma once
// The publication's help file (HELPFILE=), opened by HelpTopic and by F1
// with a program of the desktop: a ".chm" or ".hlp" file with a viewer of
// that format when one is installed (none: a clear message instead), any
// other file with the desktop's opener for its type (xdg-open).
//
// Programs are started through the help host, Help(): the desktop's one in
// windowed runs, installed by the "help" participant; headless runs and
// tests keep the default, which records what it would start instead of
// starting it. Every file handed to its program is traced
// "help<TAB>FILE<TAB>TOPIC" (FILE without its folder, TOPIC the keyword,
// empty for the contents), whatever the host. No program on the command
// line of these viewers takes a topic, so the file opens at its contents.
#include <QString>
#include <QStringList>
#include <vector>

#include "runtime/Ansi.h"
#include "runtime/Machine.h"

namespace vl {

class HelpHost {
 public:
  virtual ~HelpHost() = default;
  // Where the program of that name is installed; empty when it is not.
  virtual QString FindProgram(const QString& name) = 0;
  // Starts the program without waiting for it; false when it could not
  // start.
  virtual bool Start(const QString& program, const QStringList& args) = 0;
};

// The desktop's: programs looked for on PATH and started detached.
class DesktopHelpHost : public HelpHost {
 public:
  QString FindProgram(const QString& name) override;
  bool Start(const QString& program, const QStringList& args) override;
};

// The headless default: finds programs as the desktop's does, starts none
// and keeps each start asked for.
class RecordingHelpHost : public DesktopHelpHost {
 public:
  struct Launch {
    QString program;
    QStringList args;
  };
  bool Start(const QString& program, const QStringList& args) override;
  std::vector<Launch> launches;
};

inline HelpHost& Help() { return TheMachine().Help(); }
// nullptr restores the recording host
inline void SetHelpHost(HelpHost* host) { TheMachine().Install(&MachineParts::help, host); }
RecordingHelpHost& HeadlessHelp();

// Opens the help file at `keyword` (its contents when empty). Nothing when
// the publication has no help file. False with `error` set when it could
// not be opened (the file is nowhere, no viewer, the program did not start).
bool OpenPublicationHelp(const AnsiString& keyword, AnsiString& error);
// The HELPFILE= setting in force (set when a publication loads).
void SetHelpFileSetting(const AnsiString& helpFile);

}  // namespace vl
