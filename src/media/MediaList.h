#pragma once
// The list of everything playing that PlaySoundFile (and later the video and
// cartoon commands) started, newest first: one wave at a time, one MIDI file
// at a time, a file already playing is not started again. Each entry plays
// on a device of the device table (media/Mci.h), so it ends after its
// decoded length on the one clock.
#include <cstdint>
#include <functional>
#include <string_view>

#include "media/Mci.h"
#include "runtime/Ansi.h"

namespace vl {

// Mode of an entry, from the options word.
enum : uint8_t { kMediaNormal = 0, kMediaWait = 1, kMediaLoop = 2 };
// Kind of an entry.
enum : uint8_t { kMediaDevice = 0, kMediaCartoon = 2, kMediaLoopingWave = 3 };

struct MediaEntry {
  uint16_t device = 0;   // the device's number; 0 for a looping wave
  uint8_t mode = kMediaNormal;
  AnsiString fileName;   // full path of the file played, upper case
  uint8_t kind = kMediaDevice;
  bool hasVideo = false;
  uint32_t mciId = 0;    // the device table's id (a looping wave has one too)
  AnsiString alias;
  // How a cartoon is stopped when the list stops its entry.
  std::function<void()> stopCartoon;
};

// "Loop" anywhere (any case) loops, else "Wait" waits, else normal.
uint8_t MediaModeFromOptions(std::string_view options);

// Where PlayVideoFile shows a video, in the page area, as the publication
// gave it: a width or height of -1 is the video's own, a left or top of -1
// centres it.
struct TVideoPlace {
  int left = -1, top = -1, width = -1, height = -1;
};

// Starts `file` (as the publication named it; `literal` when written with
// "!"). Returns the device number, 1 for a looping wave, 0 on failure (then
// [LastError] says why) and also 0 when the file is already playing. A wait
// ends when the file ends, is stopped, or `stop` answers true. With `place`
// a video gets a window of the player's own over the page area; without
// it, a video only sounds.
int StartMedia(const AnsiString& file, uint8_t mode, bool literal, const std::function<bool()>& stop,
               const TVideoPlace* place = nullptr);
// "SOUND", "VIDEO", "" (everything) or a file name (name parts compared).
void StopMedia(std::string_view which);
void StopAllMedia();
// Stops the entries of that file name (name parts compared), even when the
// name is "SOUND" or "VIDEO".
void StopMediaNamed(std::string_view name);
// A cartoon's entry (kind 2, counted as a video): `stop` ends the cartoon
// when the list stops the entry. Returns the entry's key.
uint32_t AddCartoonEntry(const AnsiString& fileName, std::function<void()> stop);
// The cartoon ended by itself: its entry leaves the list (ending a wait on
// it) without being stopped again.
void RemoveCartoonEntry(uint32_t key);
int MediaCount();
const MediaEntry* FindMediaByName(std::string_view name);
void WaitForMedia(std::string_view name, const std::function<bool()>& stop);

// Connects the device table to the package's files, the list and the trace
// (done by the sound commands before they use it).
void PrepareMediaDevices();
// The completion notice of device `id` (from the device table).
void OnMciNotify(uint32_t id, int code);
// Sends a command whose play goes on with a medium already started (a
// loop's restart): the trace does not record it as a new start.
MciReply SendMediaRestart(std::string_view command);

// The text of L_EXTRACTERROR= (the publication's), used when a file cannot be
// had; set when the publication is loaded.
void SetMediaExtractErrorText(const AnsiString& text);

// The file's name without its folder.
AnsiString MediaNamePart(std::string_view path);

}  // namespace vl
