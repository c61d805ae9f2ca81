// The Flash commands, on Ruffle's player interface. Ruffle plays, pauses and
// restarts a movie; it cannot go to a frame, step, or reach the movie's
// variables: those commands say so in [LastError]. Without a player, or
// with no movie open, every command does nothing.
#include "actions/CommandApi.h"
#include "actions/Vars.h"
#include "objects/ObjCommands.h"
#include "objects/ObjFlash.h"
#include "runtime/Global.h"

namespace vl {

namespace {

TVellionFlash* Movie(CommandContext& c) {
  TFoundObject f = CommandObject(c);
  TVellionFlash* m = f ? f.object->Flash() : nullptr;
  // A movie the control refused (or none at all) leaves the object closed.
  return m && m->HasPlayer() && m->IsOpen() ? m : nullptr;
}

void NotOffered(std::string_view command) {
  SetLastError(AnsiString(command) + ": the movie player of this host cannot do this.");
}

void DoFlashPlay(CommandContext& c) {
  if (auto* m = Movie(c)) m->Play(ContainsText(c.Arg(2), "Loop"));
}

void DoFlashPause(CommandContext& c) {
  if (auto* m = Movie(c)) m->Pause();
}

void DoFlashStop(CommandContext& c) {
  if (auto* m = Movie(c)) m->Stop();
}

void DoFlashRewind(CommandContext& c) {
  if (auto* m = Movie(c)) m->Rewind();
}

void DoFlashGotoFrame(CommandContext& c) {
  auto* m = Movie(c);
  if (!m) return;
  // The first frame is a restart; any other frame cannot be reached.
  if (WholeNumberOr(c.Arg(2), 0) <= 0)
    m->Rewind();
  else
    NotOffered("FlashGotoFrame");
}

void DoFlashForward(CommandContext& c) {
  if (Movie(c)) NotOffered("FlashForward");
}

void DoFlashBack(CommandContext& c) {
  if (Movie(c)) NotOffered("FlashBack");
}

void DoFlashGetVar(CommandContext& c) {
  auto* m = Movie(c);
  SetVariable(c.Arg(3), "");
  if (m) NotOffered("FlashGetVar");
}

void DoFlashSetVar(CommandContext& c) {
  if (Movie(c)) NotOffered("FlashSetVar");
}

const CommandBinder kBind{
    {cmd::FlashPlay, DoFlashPlay},       {cmd::FlashPause, DoFlashPause},
    {cmd::FlashStop, DoFlashStop},       {cmd::FlashRewind, DoFlashRewind},
    {cmd::FlashGotoFrame, DoFlashGotoFrame}, {cmd::FlashForward, DoFlashForward},
    {cmd::FlashBack, DoFlashBack},       {cmd::FlashGetVar, DoFlashGetVar},
    {cmd::FlashSetVar, DoFlashSetVar},
};

}  // namespace

}  // namespace vl
