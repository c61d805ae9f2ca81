/*
 * Keeps the silent sink's counts: handles numbered from 1, sounds under way and tones played, and
 * per-line volumes. When no host is installed, Machine::Media hands out one shared silent sink.
 */
#include "media/MediaHost.h"

namespace vl {

int SilentMediaHost::StartSound(const std::string&, int64_t, AnsiString&) {
  ++sounding_;
  return ++next_;
}

void SilentMediaHost::StopSound(int handle) {
  if (handle > 0 && sounding_ > 0) --sounding_;
}

void SilentMediaHost::Tone(int, int) { ++tones_; }

bool SilentMediaHost::LineVolume(MixerLine line, uint16_t& value) {
  // Masking with 7 keeps any line value inside the eight-slot volume table.
  value = volumes_[static_cast<int>(line) & 7];
  return true;
}

bool SilentMediaHost::SetLineVolume(MixerLine line, uint16_t value) {
  volumes_[static_cast<int>(line) & 7] = value;
  return true;
}

namespace {
SilentMediaHost& Silent() {
  static SilentMediaHost silent;
  return silent;
}
}  // namespace

MediaHost& Machine::Media() {
  MediaHost* h = Find(&MachineParts::media);
  return h ? *h : Silent();
}

}  // namespace vl
