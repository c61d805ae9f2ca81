// The media player commands: MediaPlayerPlay, MediaPlayerStop,
// MediaPlayerPause and MediaPlayerRewind. Each finds its object first (an
// unknown name is reported as such); on an object of another kind it does
// nothing.
#include "actions/CommandApi.h"
#include "objects/ObjCommands.h"
#include "objects/ObjMediaPlayer.h"

namespace vl {
namespace {

TVellionMediaPlayer* PlayerFor(CommandContext& c) {
  TFoundObject f = CommandObject(c);
  return f ? f.object->MediaPlayer() : nullptr;
}

void DoMediaPlayerPlay(CommandContext& c) {
  if (auto* p = PlayerFor(c)) p->Play();
}
void DoMediaPlayerStop(CommandContext& c) {
  if (auto* p = PlayerFor(c)) p->Stop();
}
void DoMediaPlayerPause(CommandContext& c) {
  if (auto* p = PlayerFor(c)) p->Pause();
}
void DoMediaPlayerRewind(CommandContext& c) {
  if (auto* p = PlayerFor(c)) p->Rewind();
}

const CommandBinder kBind{{cmd::MediaPlayerPlay, DoMediaPlayerPlay},
                          {cmd::MediaPlayerStop, DoMediaPlayerStop},
                          {cmd::MediaPlayerPause, DoMediaPlayerPause},
                          {cmd::MediaPlayerRewind, DoMediaPlayerRewind}};

}  // namespace
}  // namespace vl
