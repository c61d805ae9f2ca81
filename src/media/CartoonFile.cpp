// Reading the cartoon file's header; the picture itself is the image
// library's business.
#include "media/CartoonFile.h"

#include "images/PictureCache.h"
#include "images/VL_ImageLib.h"

namespace vl {
namespace {

// Assembles the four bytes from `at` on into one value, lowest byte first; the caller must keep
// `at + 3` inside `d`, since nothing here checks it. Each byte passes through unsigned char so
// that bytes of 0x80 and above do not sign-extend.
uint32_t Le32(std::string_view d, size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(d[at])) |
         static_cast<uint32_t>(static_cast<unsigned char>(d[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(d[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(d[at + 3])) << 24;
}

uint16_t Le16(std::string_view d, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(d[at]) | static_cast<unsigned char>(d[at + 1]) << 8);
}

}  // namespace

// Clears `header` first, so a refused file leaves it zeroed. The two-byte size test comes before
// the signature read, and the full header size only after it, so a short file with the wrong
// signature is reported as no cartoon at all.
const char* ReadCartoonHeader(std::string_view data, TCartoonHeader& header) {
  header = {};
  if (data.size() < 2 || Le16(data, 0) != 0x4E53) return "not a cartoon file (no \"SN\" signature)";
  if (data.size() < kCartoonHeaderSize) return "cartoon header cut short";
  header.pictureOffset = Le32(data, 2);
  header.frameCount = Le16(data, 10);
  // The picture must be somewhere in the file, and not inside the header.
  if (header.pictureOffset < kCartoonHeaderSize || header.pictureOffset >= data.size())
    return "cartoon picture offset outside the file";
  // A zero count is refused here already, before the picture is decoded at all.
  if (header.frameCount == 0) return "cartoon has no frames";
  return nullptr;
}

const char* CheckCartoonFrames(uint16_t frameCount, int pictureWidth, int pictureHeight) {
  if (frameCount == 0) return "cartoon has no frames";
  if (pictureWidth <= 0 || pictureHeight <= 0) return "cartoon picture is empty";
  // A 10-pixel strip of 10 frames gives frames 1 pixel wide; 11 frames would give 0-pixel frames
  // and is refused.
  if (frameCount > pictureWidth) return "cartoon has more frames than its strip has pixels";
  return nullptr;
}

const char* DecodeCartoon(std::string_view data, TCartoonStrip& out) {
  out = {};
  TCartoonHeader header;
  if (const char* why = ReadCartoonHeader(data, header)) return why;
  TVLImageView picture;
  // The picture runs from its offset to the end of the file.
  picture.LoadFromMemory(data.substr(header.pictureOffset));
  if (picture.BadImage() || picture.IsMeta()) return "cartoon picture cannot be read";
  const int width = picture.ImageWidth(), height = picture.ImageHeight();
  if (const char* why = CheckCartoonFrames(header.frameCount, width, height)) return why;
  out.strip = picture.Bitmap().Image().convertToFormat(QImage::Format_RGB32);
  if (out.strip.isNull()) return "cartoon picture cannot be read";
  out.region = RegionFromColorKey(out.strip, picture.TransparentColor());
  out.frameCount = header.frameCount;
  // Integer division drops any leftover pixels: a 100-pixel strip of 3 frames gives frames of 33,
  // and the last pixel column is never shown.
  out.frameWidth = width / header.frameCount;
  out.frameHeight = height;
  return nullptr;
}

}  // namespace vl
