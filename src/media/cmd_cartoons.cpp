// The cartoon command: PlayCartoonFile (media/Cartoons.h).
#include <algorithm>
#include <cstdlib>

#include "actions/CmdArgs.h"
#include "actions/CommandApi.h"
#include "media/Cartoons.h"
#include "media/MediaList.h"
#include "platform/FloatHost.h"

namespace vl {
namespace {

int ClampedArg(CommandContext& c, int i) {
  return static_cast<int>(std::clamp<int64_t>(WholeArg(c.Arg(i)), -32000, 32000));
}

// Nothing is reported: a file that cannot play simply shows nothing.
void DoPlayCartoonFile(CommandContext& c) {
  TCartoonStart s;
  s.x1 = ClampedArg(c, 1);
  s.y1 = ClampedArg(c, 2);
  s.x2 = ClampedArg(c, 3);
  s.y2 = ClampedArg(c, 4);
  s.file = c.Arg(5);
  // Negative loops and delays count as their size.
  s.loops = std::abs(ClampedArg(c, 6));
  s.delayMs = static_cast<int>(std::llabs(std::clamp<int64_t>(WholeArg(c.Arg(7)), -3600000, 3600000)));
  s.mode = MediaModeFromOptions(c.Arg(8));
  TFloatingHost& host = FloatingHost();
  const QRect page = host.pageRect ? host.pageRect() : QRect();
  s.areaWidth = page.width();
  s.areaHeight = page.height();
  StartCartoon(s, [&c] { return c.ShouldStop(); });
}

const CommandBinder kBind{{cmd::PlayCartoonFile, DoPlayCartoonFile}};

}  // namespace
}  // namespace vl
