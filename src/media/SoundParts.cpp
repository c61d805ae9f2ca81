// What the player knows of its sound without loading it: whether this build
// has the real media host and what it cannot sound here, the soundfont, and
// the seam through which the sound module (vellion-sound.so: Qt Multimedia
// and FluidSynth) hands over its host once it is loaded.
#include <cstdlib>

#include "media/MediaHost.h"
#include "media/MidiSynth.h"
#include "media/QtMediaHost.h"
#include "runtime/LoadHook.h"
#include "runtime/MachineFiles.h"

namespace vl {
namespace {

RealMediaHostMaker& Maker() {
  static RealMediaHostMaker maker;
  return maker;
}

TLoadHook& Loader() {
  static TLoadHook hook;
  return hook;
}

}  // namespace

void SetRealMediaHostMaker(RealMediaHostMaker maker) { Maker() = std::move(maker); }
void SetSoundModuleLoader(std::function<void()> loader) { Loader().Set(std::move(loader)); }

std::unique_ptr<MediaHost> MakeRealMediaHost() {
  // The module loads when the first real host is made.
  if (!Maker()) Loader().RunOnce();
  return Maker() ? Maker()() : nullptr;
}

#if VL_HAVE_QT_MULTIMEDIA
bool RealMediaHostBuilt() { return true; }
std::string QtMediaHost::MissingParts() {
  std::string why;
  if (!MidiRenderer::Available(why)) return "MIDI: " + why;
  return {};
}
#else
bool RealMediaHostBuilt() { return false; }
std::string QtMediaHost::MissingParts() { return "all sound: this player was built without Qt Multimedia"; }
#endif

std::string MidiRenderer::SoundFontPath() {
  if (const auto env = MachineEnv().Get("VL_SOUNDFONT"); env && !env->empty()) return *env;
  // The small font first: it loads in a fraction of the time of the fuller
  // one, and a General MIDI set is all publications ask for.
  static const char* const kFonts[] = {"/usr/share/sounds/sf2/TimGM6mb.sf2", "/usr/share/sounds/sf2/FluidR3_GM.sf2",
                                       "/usr/share/sounds/sf3/default-GM.sf3"};
  for (const char* f : kFonts)
    if (MachineFiles().IsFile(f)) return f;
  return {};
}

#if VL_HAVE_FLUIDSYNTH
bool MidiRenderer::Available(std::string& why) {
  if (SoundFontPath().empty()) {
    why = "no General MIDI soundfont is installed (timgm6mb-soundfont)";
    return false;
  }
  return true;
}
#else
bool MidiRenderer::Available(std::string& why) {
  why = "this player was built without FluidSynth";
  return false;
}
#endif

}  // namespace vl
