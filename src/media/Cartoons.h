#pragma once
// Cartoons: small animated sprites that fly over the page along a straight
// path (or stay in place), a picture strip of equally wide frames shown one
// after another on the one clock. Each running cartoon is an entry of the
// media list (media/MediaList.h), so StopMedia stops it and "Wait" waits
// for it.
#include <cstdint>
#include <functional>

#include "runtime/Ansi.h"

namespace vl {

struct TCartoonStart {
  AnsiString file;        // package entry, else a disk file
  int x1 = -1, y1 = -1;   // start point (frame centre, page coordinates); -1 a default
  int x2 = -1, y2 = -1;   // end point
  int loops = 1;          // passes through the frames per journey (at least 1)
  int delayMs = 0;        // pause after each frame
  uint8_t mode = 0;       // kMediaNormal, kMediaWait or kMediaLoop
  int areaWidth = 0;      // the page area's size
  int areaHeight = 0;
};

// Starts a cartoon (stopping one of the same file first). False when the
// file cannot be had, is no cartoon or its frames do not fit its strip:
// then nothing starts and nothing is reported. With mode "Wait" returns
// when the cartoon has ended or `stop` answers true.
bool StartCartoon(const TCartoonStart& start, const std::function<bool()>& stop);

// Hides every running cartoon and holds its clock steps (around page
// changes); ResumeCartoons lets them go on from where they were.
void PauseCartoons();
void ResumeCartoons();

// For tests: how many cartoons run, and where the newest one stands.
int CartoonCount();
struct TCartoonState {
  int x = 0, y = 0;  // frame centre, page coordinates (truncated)
  int frameIndex = 0;
  bool visible = false;
  int frameWidth = 0, frameHeight = 0;
};
bool NewestCartoonState(TCartoonState& out);

}  // namespace vl
