#pragma once
// What the media commands need from the machine: a sink that sounds files and
// tones, and the mixer's line volumes. Timing is not the sink's business: the
// device table ends every medium after its decoded length on the one clock,
// so a headless run (silent sink, virtual clock) behaves exactly like a
// windowed one.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "runtime/Ansi.h"
#include "runtime/Machine.h"

class QWidget;

namespace vl {

// The mixer lines the volume commands can name.
enum class MixerLine : uint8_t { Master, CompactDisc, Wave, Synth, LineIn, Microphone, Digital, Auxiliary };

class MediaHost {
 public:
  virtual ~MediaHost() = default;
  // Starts sounding the file at `nativePath` from `fromMs`. Returns a handle
  // above 0, or 0 when the sink cannot sound it (`error` says why).
  virtual int StartSound(const std::string& nativePath, int64_t fromMs, AnsiString& error) = 0;
  // Starts a video file like StartSound, its pictures filling `display`
  // (which outlives the handle: the caller stops it first). A host that
  // shows no pictures sounds it as any other file.
  virtual int StartVideo(const std::string& nativePath, int64_t fromMs, QWidget* display, AnsiString& error) {
    (void)display;
    return StartSound(nativePath, fromMs, error);
  }
  // Silences a handle from StartSound or StartVideo (a later start resumes).
  virtual void StopSound(int handle) = 0;
  // The handle's time on the clock is over: what the sink still holds plays
  // out (a real sink lags the clock by its latency), then it is let go.
  virtual void SoundEnded(int handle) { StopSound(handle); }
  // Whether the handle's sound is under way. A real sink may take a while
  // to begin (an audio server waking up); until it tells the started
  // handler, the medium's time on the clock waits, so its end is heard.
  virtual bool SoundUnderWay(int handle) {
    (void)handle;
    return true;
  }
  // Told (on the user-interface thread) when a sound that was not under way
  // at its start begins.
  void SetSoundStartedHandler(std::function<void(int handle)> f) { started_ = std::move(f); }

  // Starts a tone of `hz` for `ms` milliseconds and returns at once; the
  // caller waits on the clock.
  virtual void Tone(int hz, int ms) = 0;
  // A line's volume, 0..65535; false when the mixer has no such line.
  virtual bool LineVolume(MixerLine line, uint16_t& value) = 0;
  virtual bool SetLineVolume(MixerLine line, uint16_t value) = 0;

 protected:
  void SoundBegan(int handle) {
    if (started_) started_(handle);
  }

 private:
  std::function<void(int)> started_;
};

// The host in force: a silent one until the player installs another.
inline MediaHost& Media() { return TheMachine().Media(); }
// nullptr restores the silent host
inline void SetMediaHost(MediaHost* host) { TheMachine().Install(&MachineParts::media, host); }

// The host that really sounds lives in the sound module (vellion-sound.so,
// Qt Multimedia and FluidSynth), which the program loads when a windowed run
// first makes it: headless runs and the test suites never map the sound
// system. The module installs its maker when it is loaded; the program
// installs the loader (it runs once at most).
using RealMediaHostMaker = std::function<std::unique_ptr<MediaHost>()>;
void SetRealMediaHostMaker(RealMediaHostMaker maker);
void SetSoundModuleLoader(std::function<void()> loader);
// The real host, or null when the module is missing (the loader said why).
std::unique_ptr<MediaHost> MakeRealMediaHost();

// Sounds nothing and never touches the machine's mixer: every line exists and
// keeps the volume last set (full volume at first). Headless runs and the
// off-screen platform use it, and so does a windowed run when the sound
// module is not built or cannot be loaded.
class SilentMediaHost : public MediaHost {
 public:
  int StartSound(const std::string& nativePath, int64_t fromMs, AnsiString& error) override;
  void StopSound(int handle) override;
  void Tone(int hz, int ms) override;
  bool LineVolume(MixerLine line, uint16_t& value) override;
  bool SetLineVolume(MixerLine line, uint16_t value) override;

  int Sounding() const { return sounding_; }
  int TonesPlayed() const { return tones_; }

 private:
  int next_ = 0;
  int sounding_ = 0;
  int tones_ = 0;
  uint16_t volumes_[8] = {65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535};
};

}  // namespace vl
