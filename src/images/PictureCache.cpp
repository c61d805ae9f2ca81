// The picture cache.
#include "images/PictureCache.h"

#include <algorithm>

#include "actions/Vars.h"
#include "images/Decoders.h"
#include "runtime/Clock.h"
#include "runtime/MemoryBudget.h"
#include "runtime/MachineFiles.h"
#include "runtime/NativePath.h"
#include "runtime/Package.h"

namespace vl {

namespace {

// The size of a disk file, or -1 when it cannot be read.
int64_t DiskFileSize(const AnsiString& name) {
  FileInfo info;
  // A failed stat or anything other than a regular file gives -1, so a deleted file never matches
  // a recorded size.
  if (MachineFiles().Stat(PublicationReadPath(name), info) != 0 || info.kind != FileKind::File) return -1;
  return info.size;
}

bool IsDiskFile(const AnsiString& name) {
  return MachineFiles().IsFile(PublicationReadPath(name));
}

}  // namespace

TColor ColorToRgb(TColor colour) {
  // Any value whose top byte is not 0xFF is a plain colour, and only its top byte is cleared. For
  // example, 0x00123456 becomes 0x123456.
  if ((colour & 0xFF000000u) != 0xFF000000u) return colour & 0x00FFFFFF;
  // The classic system colours (red in the low byte), by index.
  static const TColor sys[] = {
      0xC8C8C8, 0xA56E3A, 0xD1B499, 0xDBCDBF, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000,
      0x000000, 0xFFFFFF, 0xB4B4B4, 0xFCF7F4, 0xABABAB, 0xFF9933, 0xFFFFFF, 0xF0F0F0,
      0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000,
      0xE1FFFF, 0x000000, 0xCC6600, 0xEAD1B9, 0xF2E4D7, 0xFF9933, 0xF0F0F0};
  // The low byte indexes the table of system colours, and an index past its end gives black (0).
  unsigned idx = colour & 0xFF;
  return idx < std::size(sys) ? sys[idx] : 0;
}

QRegion RegionFromColorKey(const QImage& bitmap, TColor key) {
  QImage img = bitmap.convertToFormat(QImage::Format_RGB32);
  key = ColorToRgb(key);
  // A TColor keeps red in its low byte while qRgb takes red first, so the bytes are swapped before
  // comparing. Alpha is masked off on both sides.
  const QRgb k = qRgb(key & 0xFF, (key >> 8) & 0xFF, (key >> 16) & 0xFF) & 0x00FFFFFF;
  std::vector<QRect> rects;
  QRegion region;
  // Hands the gathered rectangles to a QRegion in one setRects call, which is cheaper than adding
  // them one at a time.
  auto flush = [&] {
    if (rects.empty()) return;
    QRegion part;
    part.setRects(rects.data(), static_cast<int>(rects.size()));
    region += part;
    rects.clear();
  };
  const int w = img.width();
  for (int y = 0; y < img.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    int x = 0;
    while (x < w) {
      while (x < w && (row[x] & 0x00FFFFFF) == k) ++x;
      int start = x;
      while (x < w && (row[x] & 0x00FFFFFF) != k) ++x;
      if (x > start) rects.emplace_back(start, y, x - start, 1);
    }
    // Gathered a few thousand at a time, on whole rows (setRects needs
    // y-x banded rectangles).
    if (rects.size() >= 2000) flush();
  }
  // Adds the rows left over after the last batch of 2000.
  flush();
  return region;
}

TPictureCache::~TPictureCache() = default;

TPictureCache& ThePictureCache() {
  // Built on first use and kept for the rest of the process.
  static TPictureCache cache;
  return cache;
}

void TPictureCache::Free(List::iterator it) {
  // A pinned record moves to retired_ with its picture and memory charge. The list node, left with
  // moved-from members, is then erased.
  if (it->pins > 0) retired_.push_back(std::move(*it));
  list_.erase(it);
}

void TPictureCache::EvictOne() {
  // Walks from the back, the least recently used end, and drops the first unpinned record it
  // finds.
  for (auto it = list_.end(); it != list_.begin();) {
    --it;
    if (it->pins == 0) {
      list_.erase(it);
      return;
    }
  }
  // Every record is pinned: the list grows beyond the capacity.
}

bool TPictureCache::MakeRoom(int64_t bytes) {
  // Each erased record's charge deleter gives its bytes back to the budget, so the check can pass
  // after a few evictions. When only pinned records remain, the loop gives up with false.
  while (!MemoryBudgetAllows(bytes)) {
    auto victim = list_.end();
    for (auto it = list_.end(); it != list_.begin();) {
      --it;
      if (it->pins == 0) {
        victim = it;
        break;
      }
    }
    if (victim == list_.end()) return false;
    list_.erase(victim);
  }
  return true;
}

namespace {
// The bytes a decoded picture holds.
int64_t DecodedBytes(const TVLImageView& view) {
  // The budget is charged with the size of the decoded QImage, not the size of the file.
  return static_cast<int64_t>(view.Bitmap().Image().sizeInBytes());
}

// Pictures are decoded while pages are painted, where no dialog may open:
// the message comes once the event loop is back.
void ReportBudget(const AnsiString& name) {
  const AnsiString message = MemoryBudgetMessage("the picture \"" + name + "\"");
  // A zero-delay timer sets the error once control is back in the event loop.
  TheClock().StartTimer(0, [message] { SetLastError(message); });
}
}  // namespace

void TPictureCache::ClearCache() {
  while (!list_.empty()) Free(list_.begin());
}

void TPictureCache::SetCacheCapacity(int n) {
  // A call with an unchanged value keeps the cache. Any other value empties it and is then
  // clamped, so 0 becomes 1 and 150 becomes 100.
  if (n == capacity_) return;
  ClearCache();
  capacity_ = std::clamp(n, 1, kMaxCacheCapacity);
}

int TPictureCache::PinCount(const TVLImageView* picture) const {
  for (const CacheRec& r : list_)
    if (r.picture.get() == picture) return r.pins;
  for (const CacheRec& r : retired_)
    if (r.picture.get() == picture) return r.pins;
  return 0;
}

void TPictureCache::Unpin(const TVLImageView* picture) {
  if (!picture) return;
  for (CacheRec& r : list_)
    if (r.picture.get() == picture) {
      // A record still in the list never goes below zero pins.
      if (r.pins > 0) --r.pins;
      return;
    }
  for (auto it = retired_.begin(); it != retired_.end(); ++it)
    if (it->picture.get() == picture) {
      // Dropping the record at its last pin releases the picture and its memory charge.
      if (--it->pins <= 0) retired_.erase(it);
      return;
    }
}

TCachedPicture TPictureCache::GetPicture(const AnsiString& name, bool pin, TColor colorKey, int width,
                                         int height) {
  return Get(name, nullptr, pin, colorKey, width, height);
}

TCachedPicture TPictureCache::GetPicture(const AnsiString& name, ByteSource& stream, bool pin,
                                         TColor colorKey, int width, int height) {
  return Get(name, &stream, pin, colorKey, width, height);
}

TCachedPicture TPictureCache::Get(const AnsiString& name, ByteSource* stream, bool pin, TColor key,
                                  int width, int height) {
  auto it = list_.begin();
  for (; it != list_.end();) {
    // Names are compared case-insensitively.
    if (!SameTextInvariant(it->name, name)) {
      ++it;
      continue;
    }
    // A fileSize of 0 marks a package or stream picture, which skips the disk check. For a disk
    // file, any change in size, or the file being gone (-1), drops the stale record and the search
    // goes on.
    if (it->fileSize != 0 && DiskFileSize(it->name) != it->fileSize) {
      // The file changed on disk.
      auto next = std::next(it);
      Free(it);
      it = next;
      continue;
    }
    break;
  }

  if (it == list_.end()) {
    // A slot is freed before loading. If every record is pinned, nothing is evicted and the list
    // grows past the capacity.
    if (static_cast<int>(list_.size()) >= capacity_) EvictOne();
    CacheRec rec;
    rec.name = name;
    rec.picture = std::make_shared<TVLImageView>();
    TVLImageView& view = *rec.picture;
    try {
      std::string data;
      if (stream) {
        view.LoadFromStream(*stream);
      } else if (ThePackage().FindEntry(name)) {
        if (ThePackage().LoadEntryToMemory(name, data) != kLoadOk) return {};
        view.LoadFromMemory(data);
      } else {
        // The size is recorded before decoding so that later lookups can tell whether the file
        // changed.
        rec.fileSize = DiskFileSize(name);
        view.LoadFromFile(name);
      }
    } catch (const std::exception&) {
      return {};
    }
    // A failed or empty decode, like a thrown exception, gives an empty result and caches nothing.
    if (view.BadImage() || view.IsEmpty()) return {};
    const int64_t bytes = DecodedBytes(view);
    if (!MakeRoom(bytes)) {
      ReportBudget(name);
      return {};
    }
    ChargeMemory(MemoryUse::Pictures, bytes);
    // The null pointer with a deleter gives back exactly `bytes` when the last copy of the record
    // is destroyed, whether that happens through eviction, erasing or retirement.
    rec.charge = std::shared_ptr<void>(nullptr, [bytes](void*) { ChargeMemory(MemoryUse::Pictures, -bytes); });
    rec.hasAlpha = view.HasAlpha();
    list_.push_front(std::move(rec));
  } else if (it != list_.begin()) {
    // A cache hit moves to the front, the most recently used end, so after either branch the
    // record is list_.front().
    list_.splice(list_.begin(), list_, it);
  }

  CacheRec& rec = list_.front();
  TCachedPicture out;
  out.picture = rec.picture.get();
  // Any negative size stands for the picture's own width or height.
  if (width < 0) width = rec.picture->ImageWidth();
  if (height < 0) height = rec.picture->ImageHeight();
  UpdateRegion(rec, key, width, height);
  // A region is returned only when it was built for exactly this key and size. UpdateRegion may
  // skip building, and then the result carries no region.
  if (rec.hasRegion && rec.regionKey == key && rec.regionWidth == width && rec.regionHeight == height) {
    out.hasRegion = true;
    out.region = rec.region;
  }
  // The pin is counted after UpdateRegion, so the region check only sees pins taken by earlier
  // callers.
  if (pin) ++rec.pins;
  return out;
}

void TPictureCache::UpdateRegion(CacheRec& rec, TColor key, int width, int height) {
  TVLImageView& view = *rec.picture;
  // A pinned record that already has a region keeps it unchanged. Pictures with alpha, metafiles
  // and requests with kNoColorKey never get a region.
  if ((rec.pins > 0 && rec.hasRegion) || key == kNoColorKey || rec.hasAlpha || view.BadImage() ||
      view.IsMeta())
    return;
  if (rec.hasRegion && (rec.regionWidth != width || rec.regionHeight != height || rec.regionKey != key)) {
    rec.hasRegion = false;
    rec.region = QRegion();
  }
  if (rec.hasRegion || width <= 0 || height <= 0) return;
  const TColor own = key == kOwnTransparentColor ? view.TransparentColor() : key;
  const QImage& img = view.Bitmap().Image();
  // At the picture's own size, and unless the bitmap is monochrome, the decoded image is used
  // directly. Otherwise the image is converted to 32-bit and scaled by nearest neighbour to the
  // requested size.
  if (width == img.width() && height == img.height() && view.Bitmap().Format() != TVLPixelFormat::Mono) {
    rec.region = RegionFromColorKey(img, own);
  } else {
    // When the size check for 32-bit pixels fails, no region is built.
    if (!ImageSizeAllowed(width, height, 32)) return;
    rec.region = RegionFromColorKey(
        img.convertToFormat(QImage::Format_RGB32).scaled(width, height, Qt::IgnoreAspectRatio, Qt::FastTransformation),
        own);
  }
  ++regionBuilds_;
  rec.hasRegion = true;
  rec.regionKey = key;
  rec.regionWidth = width;
  rec.regionHeight = height;
}

namespace {
// The alpha flag: four 8-bit samples, or a format that reports alpha.
void FillInfo(const TIOParamsVals& p, TPictureInfo& info) {
  info.width = p.Width;
  info.height = p.Height;
  // For example, 4 samples of 8 bits each, as in RGBA, counts as alpha even when the format does
  // not report it.
  info.hasAlpha = (p.SamplesPerPixel == 4 && p.BitsPerSample == 8) || p.AlphaReported;
}
}  // namespace

bool PictureInfoFromHeader(std::string_view data, TPictureInfo& info) {
  info = TPictureInfo();
  // The type is taken from the content bytes, and an unknown type returns false before any header
  // is read.
  TIOFileType type = FileTypeFromContent(data);
  if (type == TIOFileType::Unknown) return false;
  TVLImageView view;
  if (!view.ReadHeaderFromMemory(data, type)) return false;
  FillInfo(view.Params(), info);
  return true;
}

bool TPictureCache::GetPictureInfo(const AnsiString& name, TPictureInfo& info) {
  info = TPictureInfo();
  if (const LibRec* e = ThePackage().FindEntry(name)) {
    // A package entry of any type returns true, but only picture entries fill in the size and
    // alpha, so other entries give zeros.
    if (e->Type == kEntryPicture) {
      info.width = e->ImageWidth;
      info.height = e->ImageHeight;
      info.hasAlpha = e->ImageAlpha;
    }
    return true;
  }
  if (!IsDiskFile(name)) return false;
  TVLImageView view;
  if (!view.ReadHeader(name)) return false;
  FillInfo(view.Params(), info);
  return true;
}

}  // namespace vl
