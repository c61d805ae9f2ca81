#pragma once
// `vellion disc.iso` and `vellion disc.cue`: the disc image is opened, shown
// as a folder in the run's own folder (runtime/DiscImage.h: read on demand,
// read-only, drive D:) and its publication is played from there.
#include <string>
#include <vector>

namespace vl {

// When `packagePath` is a disc image: mounts it for this run and replaces
// `packagePath` with its publication's program. `ask` (windowed runs) lets
// the user choose when the disc holds several publications and no autorun
// names one; otherwise the rule of ChooseDiscPublication picks. False with a
// message on stderr when the image cannot be played.
bool PrepareDiscImage(std::string& packagePath, bool ask);

// The publication played from a disc: the autorun program, else the only
// one found, else the first of `found` (fewest folders deep, then name
// order). `several` is set when there was a choice to make.
std::string ChooseDiscPublication(const std::string& autorun, const std::vector<std::string>& found, bool& several);

}  // namespace vl
