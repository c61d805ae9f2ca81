#pragma once
// The cartoon file: a 12-byte little-endian header ("SN", the picture's
// offset, four bytes the player does not use, the frame count) followed at
// that offset by one picture, the frames side by side left to right.
#include <QImage>
#include <QRegion>
#include <cstdint>
#include <string_view>

namespace vl {

struct TCartoonHeader {
  uint32_t pictureOffset = 0;
  uint16_t frameCount = 0;
};

constexpr int kCartoonHeaderSize = 12;

// Null when `data` (the whole file) starts with a sound header whose picture
// lies inside the file; else why the file is refused.
const char* ReadCartoonHeader(std::string_view data, TCartoonHeader& header);

// Null when a strip `pictureWidth` pixels wide splits into `frameCount`
// frames at least one pixel wide; else why not. A count of 0 and a count
// above the width (frames of no pixels) are both refused.
const char* CheckCartoonFrames(uint16_t frameCount, int pictureWidth, int pictureHeight);

// A cartoon read whole: the strip (32-bit) and the region of its sprite
// pixels (those not of the picture's transparent colour).
struct TCartoonStrip {
  QImage strip;
  QRegion region;
  int frameCount = 0;
  int frameWidth = 0;
  int frameHeight = 0;
};

// Reads the whole file `data`; null on success, else why it was refused
// (`out` is then empty).
const char* DecodeCartoon(std::string_view data, TCartoonStrip& out);

}  // namespace vl
