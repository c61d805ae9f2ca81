// The cartoon reader on hostile files: the header, the picture, the frames'
// fit, then every frame painted through the sprite's region as the player
// paints it.
#include <QPainter>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "media/CartoonFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  vl::TCartoonStrip c;
  if (vl::DecodeCartoon(bytes, c)) {
    if (!c.strip.isNull() || c.frameCount != 0) __builtin_trap();  // a refusal leaves nothing
    return 0;
  }
  if (c.frameWidth < 1 || c.frameCount * c.frameWidth > c.strip.width() || c.frameHeight != c.strip.height())
    __builtin_trap();
  QImage canvas(32, 32, QImage::Format_RGB32);
  canvas.fill(0);
  const int frames = c.frameCount < 16 ? c.frameCount : 16;
  for (int f = 0; f < frames; ++f) {
    QPainter p(&canvas);
    const int sx = f * c.frameWidth;
    p.setClipRegion(c.region.translated(-sx, 0));
    p.drawImage(QPoint(0, 0), c.strip, QRect(sx, 0, c.frameWidth, c.frameHeight));
  }
  return 0;
}
