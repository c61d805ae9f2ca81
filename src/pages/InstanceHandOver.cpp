// The single-instance hand-over and the macros channel of the main window:
// a second copy of a single-instance publication hands its command line to
// the running one and ends; the running one listens for command lines and
// macro lines under the application's name.
#include <QCoreApplication>
#include <QPointer>
#include <string>

#include "actions/Interpreter.h"
#include "actions/Vars.h"
#include "pages/RT_Main.h"
#include "pages/WorkFormEvents.h"
#include "platform/InstanceChannel.h"
#include "runtime/Global.h"
#include "runtime/Lifecycle.h"
#include "runtime/NativePath.h"
#include "runtime/Package.h"

namespace vl {

AnsiString ApplicationNameOf(const AnsiString& packagePath) {
  AnsiString name(FileNamePart(WithSlashes(packagePath)));
  const size_t dot = name.rfind('.');
  if (dot != AnsiString::npos && dot > 0) name.resize(dot);
  return name;
}

namespace {

// The channel belongs to the window (it goes with it), and is opened once:
// a chained load keeps it.
QPointer<TInstanceChannel> gChannel;

// A running copy was given a command line: it becomes the publication's,
// the window comes to the front and the publication hears of it.
void CommandLineHandedOver(const AnsiString& text) {
  TWorkForm* form = WorkForm();
  Globals().commandLineText = text;
  if (!form) return;
  if (form->isMinimized() || !form->isVisible()) form->showNormal();
  form->raise();
  form->activateWindow();
  if (!form->ShuttingDown() && form->SubroutineExists("CommandLine_OnChange"))
    PostAction(form, "CommandLine_OnChange", kEventSubroutine, 0);
}

void OpenChannel(const AnsiString& appName, bool singleInstance) {
  auto* channel = new TInstanceChannel;
  channel->setParent(WorkForm());
  channel->onCommandLine = [](const AnsiString& text, int) { CommandLineHandedOver(text); };
  channel->onMacroLine = [](const AnsiString& line) {
    TWorkForm* form = WorkForm();
    if (form && !form->ShuttingDown() && !form->Closed()) PostAction(form, line, kEventDdeMacro, 0);
  };
  channel->expand = [](const AnsiString& ref) { return ExpandVariables(ref); };
  gChannel = channel;
  if (channel->Listen(appName)) return;
  // Another copy of a publication that allows several keeps the name: this
  // one answers under a name of its own.
  if (singleInstance || !channel->Listen(appName + "-" + std::to_string(QCoreApplication::applicationPid())))
    delete channel;
}

// A running copy took this copy's command line: this one ends without
// showing anything. Otherwise this copy listens (windowed runs, and headless
// runs that ask for the channel).
void HandOverOrListen(LifecycleContext& ctx) {
  if (!ctx.channel || ctx.chained || gChannel || !ctx.package || !WorkForm()) return;
  const bool singleInstance = ctx.package->Header().SingleInstance == 1;
  const AnsiString appName = ApplicationNameOf(ctx.packagePath);
  if (singleInstance &&
      TInstanceChannel::HandOver(appName, Globals().commandLineText, static_cast<int>(ctx.args.size()))) {
    ctx.endQuietly = true;
    return;
  }
  OpenChannel(appName, singleInstance);
}

const LifecycleRegistrar kInstance("instance",
                                   [](LifecycleParticipant& p) { p.opened = HandOverOrListen; });

}  // namespace
}  // namespace vl
