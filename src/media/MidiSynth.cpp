#include "media/MidiSynth.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#if VL_HAVE_FLUIDSYNTH
#include <dlfcn.h>
#include <fluidsynth.h>
#endif

namespace vl {

#if VL_HAVE_FLUIDSYNTH

namespace {
constexpr float kFullGain = 0.5f;

// FluidSynth is loaded when the first MIDI file is synthesised, not linked:
// its libraries (audio drivers, codecs, SDL, GLib) would be mapped at every
// start of the player, and most publications play no MIDI.
struct Fluid {
  void* lib = nullptr;
  std::string error;
#define VL_FLUID_FUNCTIONS(X)                                                                                   \
  X(new_fluid_settings) X(delete_fluid_settings) X(fluid_settings_setnum) X(fluid_settings_setstr)              \
  X(fluid_settings_setint) X(new_fluid_synth) X(delete_fluid_synth) X(fluid_synth_sfload)                       \
  X(fluid_synth_all_sounds_off) X(fluid_synth_system_reset) X(fluid_synth_write_s16) X(fluid_synth_set_gain)    \
  X(new_fluid_player) X(delete_fluid_player) X(fluid_player_add) X(fluid_player_play) X(fluid_player_stop)      \
  X(fluid_player_get_status) X(fluid_set_log_function)
#define VL_FLUID_POINTER(name) decltype(&::name) name = nullptr;
  VL_FLUID_FUNCTIONS(VL_FLUID_POINTER)
#undef VL_FLUID_POINTER
};

// The library, loaded once; null with the reason in `error` when it cannot.
const Fluid* LoadFluid(std::string& error) {
  static Fluid f = [] {
    Fluid g;
    g.lib = dlopen(VL_FLUIDSYNTH_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!g.lib) {
      const char* why = dlerror();
      g.error = std::string("FluidSynth (" VL_FLUIDSYNTH_LIBRARY ") cannot be loaded: ") + (why ? why : "not found");
      return g;
    }
#define VL_FLUID_LOOKUP(name)                                                                   \
  g.name = reinterpret_cast<decltype(g.name)>(dlsym(g.lib, #name));                             \
  if (!g.name && g.error.empty()) g.error = "FluidSynth (" VL_FLUIDSYNTH_LIBRARY ") lacks " #name;
    VL_FLUID_FUNCTIONS(VL_FLUID_LOOKUP)
#undef VL_FLUID_LOOKUP
    return g;
  }();
  if (!f.lib || !f.error.empty()) {
    error = f.error;
    return nullptr;
  }
  return &f;
}

}  // namespace

struct MidiRenderer::Impl {
  const Fluid* fl = nullptr;  // set once Init has loaded the library
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* synth = nullptr;
  fluid_player_t* player = nullptr;
  int tail = 0;  // frames rendered since the file ended (its notes die away)
  ~Impl() {
    if (player) {
      fl->fluid_player_stop(player);
      fl->delete_fluid_player(player);
    }
    if (synth) fl->delete_fluid_synth(synth);
    if (settings) fl->delete_fluid_settings(settings);
  }
};

MidiRenderer::MidiRenderer() : d_(std::make_unique<Impl>()) {}
MidiRenderer::~MidiRenderer() = default;

bool MidiRenderer::Init(std::string& error) {
  if (d_->synth) return true;
  std::string font = SoundFontPath();
  if (font.empty()) {
    error = "no General MIDI soundfont is installed";
    return false;
  }
  const Fluid* fl = d_->fl ? d_->fl : LoadFluid(error);
  if (!fl) return false;
  d_->fl = fl;
  // FluidSynth prints its own complaints; ours are enough.
  for (int level = FLUID_PANIC; level < LAST_LOG_LEVEL; ++level)
    fl->fluid_set_log_function(level, nullptr, nullptr);
  d_->settings = fl->new_fluid_settings();
  fl->fluid_settings_setnum(d_->settings, "synth.sample-rate", kRate);
  // The player's events are timed by the samples rendered, not by a clock.
  fl->fluid_settings_setstr(d_->settings, "player.timing-source", "sample");
  fl->fluid_settings_setint(d_->settings, "synth.threadsafe-api", 0);
  // Chorus and reverb would cost more than the voices themselves; the small
  // soundfont's instruments sound full enough without them.
  fl->fluid_settings_setint(d_->settings, "synth.chorus.active", 0);
  fl->fluid_settings_setint(d_->settings, "synth.reverb.active", 0);
  d_->synth = fl->new_fluid_synth(d_->settings);
  if (!d_->synth || fl->fluid_synth_sfload(d_->synth, font.c_str(), 1) == FLUID_FAILED) {
    error = "the soundfont " + font + " cannot be loaded";
    return false;
  }
  return true;
}

bool MidiRenderer::Start(const std::string& nativePath, int64_t fromMs, std::string& error) {
  if (!d_->synth && !Init(error)) return false;
  Stop();
  const Fluid* fl = d_->fl;
  d_->player = fl->new_fluid_player(d_->synth);
  if (!d_->player || fl->fluid_player_add(d_->player, nativePath.c_str()) != FLUID_OK ||
      fl->fluid_player_play(d_->player) != FLUID_OK) {
    error = "not a MIDI file FluidSynth can play";
    Stop();
    return false;
  }
  d_->tail = 0;
  // Rendering ahead keeps every controller and program change on the way,
  // which a jump in ticks would lose.
  std::vector<int16_t> scratch(2 * 1024);
  for (int64_t left = fromMs * kRate / 1000; left > 0; left -= 1024)
    Render(scratch.data(), static_cast<int>(left < 1024 ? left : 1024));
  return true;
}

void MidiRenderer::Stop() {
  if (d_->player) {
    d_->fl->fluid_player_stop(d_->player);
    d_->fl->delete_fluid_player(d_->player);
    d_->player = nullptr;
  }
  if (d_->synth) {
    d_->fl->fluid_synth_all_sounds_off(d_->synth, -1);
    d_->fl->fluid_synth_system_reset(d_->synth);
  }
}

bool MidiRenderer::Render(int16_t* out, int frames) {
  if (!d_->synth) {
    std::memset(out, 0, sizeof(int16_t) * 2 * frames);
    return false;
  }
  d_->fl->fluid_synth_write_s16(d_->synth, frames, out, 0, 2, out, 1, 2);
  if (d_->player && d_->fl->fluid_player_get_status(d_->player) == FLUID_PLAYER_DONE) {
    // Half a second for the last notes' release.
    d_->tail += frames;
    if (d_->tail > kRate / 2) return false;
  }
  return d_->player != nullptr;
}

void MidiRenderer::SetGain(float gain) {
  // Full volume is FluidSynth's gain of 0.5, not its default of 0.2: at 0.2
  // a single note of the General MIDI set peaks near -32 dB of full scale,
  // far under the waves a publication plays beside it; at 0.5 a dozen loud
  // voices together still stay below full scale.
  if (d_->synth) d_->fl->fluid_synth_set_gain(d_->synth, kFullGain * gain);
}

#else  // no FluidSynth

struct MidiRenderer::Impl {};

MidiRenderer::MidiRenderer() : d_(std::make_unique<Impl>()) {}
MidiRenderer::~MidiRenderer() = default;
bool MidiRenderer::Init(std::string& error) {
  error = "this player was built without FluidSynth";
  return false;
}
bool MidiRenderer::Start(const std::string&, int64_t, std::string& error) { return Init(error); }
void MidiRenderer::Stop() {}
bool MidiRenderer::Render(int16_t* out, int frames) {
  std::memset(out, 0, sizeof(int16_t) * 2 * frames);
  return false;
}
void MidiRenderer::SetGain(float) {}

#endif

}  // namespace vl
