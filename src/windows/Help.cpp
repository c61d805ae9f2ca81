#include "windows/Help.h"

#include <QProcess>
#include <QStandardPaths>

#include "actions/CommandApi.h"
#include "actions/Vars.h"
#include "platform/SafeMode.h"
#include "platform/WinPath.h"
#include "runtime/Global.h"
#include "runtime/Lifecycle.h"
#include "runtime/Machine.h"
#include "runtime/MachineFiles.h"
#include "runtime/NativePath.h"
#include "runtime/Package.h"
#include "runtime/Publication.h"
#include "runtime/Session.h"
#include "runtime/Trace.h"

namespace vl {
namespace {

// The help file the publication names (its setting, variables unexpanded).
struct HelpFilePart {
  AnsiString setting;
};

AnsiString& HelpFileSetting() { return TheSession().Part<HelpFilePart>().setting; }

// The programs that show a help format Linux has no opener for, in the
// order they are tried: each with the arguments before the file.
struct TViewer {
  const char* program;
  QStringList args;
};

std::vector<TViewer> ViewersFor(const QString& suffix) {
  if (suffix == QLatin1String("chm")) return {{"xchm", {}}, {"kchmviewer", {}}};
  if (suffix == QLatin1String("hlp")) return {{"winhlp32", {}}, {"wine", {QStringLiteral("winhlp32")}}};
  return {};
}

// The help file as a path of this host: a name holding variables is a file
// name once they are expanded; otherwise a packaged file (extracted) or a
// file on disk.
bool HelpFilePath(const AnsiString& setting, std::string& path) {
  if (setting.find('[') != AnsiString::npos) {
    path = HostFilePath(ExpandVariables(setting));
    return !path.empty() && MachineFiles().IsFile(path);
  }
  AnsiString resolved;
  int error = 0;
  const int rc = ThePackage().ResolveFile(setting, resolved, error);
  if (rc == kExtractIncomplete || rc == kExtractWriteError || resolved.empty()) return false;
  path = NativePath(resolved);
  return true;
}

void DoHelpTopic(CommandContext& c) {
  SetLastError("");
  AnsiString error;
  if (!OpenPublicationHelp(c.Arg(1), error)) SetLastError(error);
}

const CommandBinder kBind{{cmd::HelpTopic, DoHelpTopic}};

// Windowed runs start programs; headless runs keep the recording host.
const LifecycleRegistrar kHelp("help", [](LifecycleParticipant& p) {
  p.load = [](LifecycleContext& ctx) {
    SetHelpFileSetting(ctx.publication ? ctx.publication->settings.helpFile : AnsiString());
    static DesktopHelpHost desktop;
    SetHelpHost(ctx.headless ? nullptr : &desktop);
  };
  p.destroy = [](LifecycleContext&) {
    SetHelpHost(nullptr);
    SetHelpFileSetting("");
  };
});

}  // namespace

QString DesktopHelpHost::FindProgram(const QString& name) { return QStandardPaths::findExecutable(name); }

bool DesktopHelpHost::Start(const QString& program, const QStringList& args) {
  return QProcess::startDetached(program, args);
}

bool RecordingHelpHost::Start(const QString& program, const QStringList& args) {
  launches.push_back({program, args});
  return true;
}

RecordingHelpHost& HeadlessHelp() {
  static RecordingHelpHost host;
  return host;
}

HelpHost& Machine::Help() {
  HelpHost* h = Find(&MachineParts::help);
  return h ? *h : HeadlessHelp();
}

void SetHelpFileSetting(const AnsiString& helpFile) { HelpFileSetting() = helpFile; }

bool OpenPublicationHelp(const AnsiString& keyword, AnsiString& error) {
  const AnsiString setting(TrimView(HelpFileSetting()));
  if (setting.empty()) return true;
  // Another program is started: safe mode starts none.
  if (!TheMachine().Lets(MachineLeave::HelpPrograms)) {
    error = SafeRefusalMessage("HelpTopic", setting);
    return false;
  }
  std::string path;
  if (!HelpFilePath(setting, path)) {
    error = "\"" + setting + "\"||" + ErrorText(2);
    return false;
  }
  const QString file = QString::fromStdString(path);
  const std::string name = path.substr(path.rfind('/') + 1);
  const size_t dot = name.rfind('.');
  const QString suffix = dot == std::string::npos ? QString() : QString::fromStdString(name.substr(dot + 1)).toLower();
  auto opened = [&] {
    trace::Record({"help", FromNativePath(name), keyword});
    return true;
  };
  HelpHost& host = Help();
  const std::vector<TViewer> viewers = ViewersFor(suffix);
  if (viewers.empty()) {
    if (host.Start(QStringLiteral("xdg-open"), {file})) return opened();
    error = "The help file could not be opened: " + setting;
    return false;
  }
  for (const TViewer& v : viewers) {
    const QString program = host.FindProgram(QString::fromLatin1(v.program));
    if (program.isEmpty()) continue;
    if (host.Start(program, v.args + QStringList{file})) return opened();
  }
  error = "No viewer for ." + QStringToAnsi(suffix) + " help files is installed (for " + setting + ")";
  return false;
}

}  // namespace vl
