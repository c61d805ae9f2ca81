// TIFF: the first image file directory of a strip-organised image, in either
// byte order. Strips are uncompressed, LZW (with horizontal differencing),
// PackBits or CCITT coded; samples of 1 to 16 bits, chunky or planar.
#include <cmath>
#include <map>
#include <vector>

#include "images/ByteReader.h"
#include "images/Ccitt.h"
#include "images/Decoders.h"
#include "images/Lzw.h"

namespace vl {

namespace {

// Parses a TIFF's header and first image file directory and checks that the picture is one the
// code can handle. It then plans and decodes the strips into per-plane buffers and converts them
// into a 1-bit or 24-bit bitmap, plus an 8-bit alpha bitmap when the file has one. Directory
// indexes the entries by tag and reads their values on demand. ReadTags, CheckSupported,
// PlanStrips, ReadStrips and then one of the bitmap converters must run in that order, each
// filling Picture, Strips or Layout for the next. A header-only read stops after the checks, and
// DecodeTiff finally turns the result to the Orientation tag.
enum Tag : uint16_t {
  kWidth = 256, kLength = 257, kBitsPerSample = 258, kCompression = 259, kPhotometric = 262,
  kFillOrder = 266, kDocumentName = 269, kImageDescription = 270, kStripOffsets = 273,
  kOrientation = 274, kSamplesPerPixel = 277, kRowsPerStrip = 278, kStripByteCounts = 279,
  kXResolution = 282, kYResolution = 283, kPlanarConfig = 284, kPageName = 285, kXPosition = 286,
  kYPosition = 287, kT4Options = 292, kT6Options = 293, kResolutionUnit = 296, kPageNumber = 297,
  kSoftware = 305, kPredictor = 317, kColorMap = 320, kTileWidth = 322, kTileLength = 323,
  kTileOffsets = 324, kTileByteCounts = 325, kInkSet = 332, kNumberOfInks = 334, kDotRange = 336,
  kExtraSamples = 338, kJpegTables = 347, kYCbCrCoefficients = 529, kYCbCrSubSampling = 530,
  kReferenceBlackWhite = 532,
};

enum Compression { kNone = 1, kHuffman = 2, kGroup3 = 3, kGroup4 = 4, kLzw = 5, kPackBits = 32773 };
enum Photometric {
  kWhiteIsZero = 0, kBlackIsZero = 1, kRgb = 2, kPalette = 3, kMask = 4, kSeparated = 5,
  kYCbCr = 6, kCieLab = 8,
};

// One kept directory entry. Values of at most four bytes sit inside the entry itself and larger
// ones at the stored offset, as chosen in Read.
struct Entry {
  uint16_t type = 0;
  uint32_t count = 0;
  size_t valuePos = 0;  // where the values are, checked to lie inside the data
};

// Size in bytes of one value of each TIFF field type; 0 marks an unknown type, which Read drops.
size_t TypeSize(uint16_t type) {
  switch (type) {
    case 1: case 2: case 6: case 7: return 1;
    case 3: case 8: return 2;
    case 4: case 9: case 11: return 4;
    case 5: case 10: case 12: return 8;
    default: return 0;
  }
}

// The entries of one directory, keyed by tag, with typed readers for their values. It holds a
// reference to the caller's reader, so that reader must outlive the Directory.
class Directory {
 public:
  explicit Directory(TByteReader& in) : in_(in) {}

  // Seeks to the directory, reads its 16-bit entry count and then each 12-byte entry (tag, type,
  // count, value or offset). False for a seek past the data, an empty directory or an entry cut
  // short. Entries of unknown type, zero count or values outside the data are dropped silently. A
  // repeated tag keeps its first entry, because map::emplace does not replace an existing key.
  bool Read(uint32_t offset) {
    if (!in_.Seek(offset)) return false;
    const int n = in_.U16();
    if (in_.Failed() || n == 0) return false;
    for (int i = 0; i < n; ++i) {
      const size_t at = in_.Pos();
      Entry e;
      const uint16_t tag = in_.U16();
      e.type = in_.U16();
      e.count = in_.U32();
      const uint32_t off = in_.U32();
      if (in_.Failed()) return false;
      const size_t size = TypeSize(e.type);
      if (size == 0 || e.count == 0) continue;  // a type we do not know: ignored
      // Computed in 64 bits so a huge count cannot wrap. For example, a count of 0x40000000 of an
      // 8-byte type gives 2^33 bytes, which the size check then rejects.
      const uint64_t bytes = uint64_t{size} * e.count;
      // Four bytes or fewer are stored inline in the entry's last field, 8 bytes past its start
      // (after tag, type and count). For example, a single 2-byte value is read at at + 8, not at
      // the offset.
      e.valuePos = bytes <= 4 ? at + 8 : off;
      if (e.valuePos + bytes > in_.Size()) continue;  // values outside the file: ignored
      entries_.emplace(tag, e);
    }
    return true;
  }

  bool Has(uint16_t tag) const { return entries_.count(tag) != 0; }

  // The integer values of a tag (any integer type), at most `max` of them.
  std::vector<uint32_t> Ints(uint16_t tag, size_t max = SIZE_MAX) const {
    std::vector<uint32_t> v;
    auto it = entries_.find(tag);
    if (it == entries_.end()) return v;
    const Entry& e = it->second;
    // Clamping to max lets callers bound the vector for tags such as BitsPerSample or ColorMap,
    // whatever count the file claims; Read already ensured all count values lie inside the data.
    const size_t n = std::min<size_t>(e.count, max);
    TByteReader r = Reader(e);
    v.reserve(n);
    for (size_t i = 0; i < n; ++i) {
      switch (e.type) {
        case 1: case 6: case 7: v.push_back(r.U8()); break;
        case 3: case 8: v.push_back(r.U16()); break;
        case 4: case 9: v.push_back(r.U32()); break;
        // Any non-integer type, such as a rational or text, empties the whole result, so callers
        // treat the tag as missing and use their defaults.
        default: return {};
      }
    }
    return v;
  }

  // First value of the tag, or def when the tag is missing or not of an integer type.
  uint32_t Int(uint16_t tag, uint32_t def) const {
    std::vector<uint32_t> v = Ints(tag, 1);
    return v.empty() ? def : v[0];
  }

  // Only the first value is read. A rational is numerator over denominator, signed for type 10,
  // and a zero denominator falls back to def. 16- and 32-bit integers are accepted as whole
  // numbers, so a resolution of 300/1 and a plain 300 read alike.
  double Rational(uint16_t tag, double def) const {
    auto it = entries_.find(tag);
    if (it == entries_.end()) return def;
    TByteReader r = Reader(it->second);
    switch (it->second.type) {
      case 5: case 10: {
        const uint32_t num = r.U32(), den = r.U32();
        if (den == 0) return def;
        return it->second.type == 5 ? double(num) / den
                                    : double(int32_t(num)) / double(int32_t(den));
      }
      case 3: return r.U16();
      case 4: return r.U32();
      default: return def;
    }
  }

  // Up to n unsigned rationals; empty when the tag is missing or not rational.
  std::vector<double> RationalList(uint16_t tag, size_t n) const {
    std::vector<double> v;
    auto it = entries_.find(tag);
    if (it == entries_.end() || it->second.type != 5) return v;
    TByteReader r = Reader(it->second);
    for (size_t i = 0; i < std::min<size_t>(n, it->second.count); ++i) {
      const uint32_t num = r.U32(), den = r.U32();
      // A zero denominator gives 0 rather than dropping the value, so the positions in the list
      // stay aligned, such as the six slots of ReferenceBlackWhite.
      v.push_back(den ? double(num) / den : 0.0);
    }
    return v;
  }

  // ASCII text up to the first NUL, or the whole count when there is none. Empty for a missing tag
  // or one of another type.
  AnsiString Text(uint16_t tag) const {
    auto it = entries_.find(tag);
    if (it == entries_.end() || it->second.type != 2) return {};
    TByteReader r = Reader(it->second);
    std::string_view s = r.Bytes(it->second.count);
    return AnsiString(s.substr(0, s.find('\0')));
  }

 private:
  TByteReader Reader(const Entry& e) const {
    TByteReader r = in_;  // the same data and byte order, its own position
    r.Seek(e.valuePos);
    return r;
  }

  // Shared with DecodeStored, which keeps it alive while the Directory is used.
  TByteReader& in_;
  std::map<uint16_t, Entry> entries_;
};

// PackBits: a count byte n, then n + 1 literal bytes (n < 128) or one byte
// repeated 257 - n times (n > 128); 128 is nothing. False for a run past the
// end of `out` or data that ends before `out` is full.
bool UnpackBits(std::string_view in, uint8_t* out, size_t size) {
  size_t i = 0, o = 0;
  while (o < size) {
    if (i >= in.size()) return false;
    // Cast to int8_t so bytes 128..255 read as -128..-1. A count of -n then repeats the next byte
    // 1 - n times; for example, 0xFE (-2) repeats it 3 times.
    const int n = static_cast<int8_t>(in[i++]);
    if (n >= 0) {
      const size_t k = size_t(n) + 1;
      // Both the input left and the output room are checked before copying. The subtractions
      // cannot wrap, because i never exceeds in.size() and o stays below size here.
      if (k > in.size() - i || k > size - o) return false;
      std::copy(in.begin() + i, in.begin() + i + k, out + o);
      i += k;
      o += k;
    } else if (n != -128) {
      const size_t k = size_t(1 - n);
      // The byte to repeat must still be in the input.
      if (i >= in.size() || k > size - o) return false;
      std::fill(out + o, out + o + k, static_cast<uint8_t>(in[i++]));
      o += k;
    }
  }
  // Input left over once out is full is ignored.
  return true;
}

// Mirrors the bit order of a byte by swapping nibbles, then bit pairs, then single bits; for
// example, 0x01 becomes 0x80. Used for strips with FillOrder 2.
uint8_t ReverseBits(uint8_t b) {
  b = static_cast<uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = static_cast<uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return static_cast<uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

// CIE L*a*b* (D65 white) to sRGB.
void LabToRgb(double L, double a, double b, uint8_t out[3]) {
  // Inverts the L*a*b* encoding: fy comes from L*, and fx and fz are offset from it by a* and b*.
  double fy = (L + 16) / 116, fx = fy + a / 500, fz = fy - b / 200;
  // Above 6/29 the inverse is the cube; below it the linear segment, so dark colours stay
  // continuous.
  auto inv = [](double t) { return t > 6.0 / 29 ? t * t * t : 3 * (6.0 / 29) * (6.0 / 29) * (t - 4.0 / 29); };
  // XYZ relative to the D65 white, with the Y of white at 1. For example, L* 100 with a* = b* = 0
  // gives the white point itself, which ends as 255, 255, 255.
  const double X = 0.95047 * inv(fx), Y = inv(fy), Z = 1.08883 * inv(fz);
  // Linear sRGB from XYZ. Out-of-gamut values are clamped to 0..1 before the sRGB transfer curve
  // and the rounding to 0..255.
  const double lin[3] = {3.2406 * X - 1.5372 * Y - 0.4986 * Z, -0.9689 * X + 1.8758 * Y + 0.0415 * Z,
                         0.0557 * X - 0.2040 * Y + 1.0570 * Z};
  for (int k = 0; k < 3; ++k) {
    double c = std::clamp(lin[k], 0.0, 1.0);
    c = c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
    out[k] = static_cast<uint8_t>(std::lround(c * 255));
  }
}

// YCbCr to RGB with the file's luma coefficients and reference black and
// white (by default full-range samples, chroma centred on 128).
class YCbCrConverter {
 public:
  // The coefficients are taken only when all three are present and the green one is positive,
  // since ToRgb divides by it. The reference values are taken only when all six are present.
  // Otherwise the member defaults stay.
  explicit YCbCrConverter(const Directory& dir) {
    const std::vector<double> k = Rationals(dir, kYCbCrCoefficients, 3);
    if (k.size() == 3 && k[1] > 0) lr_ = k[0], lg_ = k[1], lb_ = k[2];
    const std::vector<double> r = Rationals(dir, kReferenceBlackWhite, 6);
    if (r.size() == 6) std::copy(r.begin(), r.end(), ref_);
  }
  // Maps each sample through its reference pair to luma 0..255 and chroma of about ±127. R and B
  // then follow from Cr and Cb, and G is solved from Y = lr*R + lg*G + lb*B. With the defaults, Y
  // 255 and Cb = Cr = 128 give y 255 and zero chroma, so R = G = B = 255.
  void ToRgb(int Y, int Cb, int Cr, uint8_t out[3]) const {
    auto scaled = [&](int v, int i, double range) {
      const double span = ref_[2 * i + 1] - ref_[2 * i];
      // A zero span (equal black and white references) yields 0 instead of dividing by zero.
      return span != 0 ? (v - ref_[2 * i]) * range / span : 0.0;
    };
    const double y = scaled(Y, 0, 255), cb = scaled(Cb, 1, 127), cr = scaled(Cr, 2, 127);
    const double r = cr * (2 - 2 * lr_) + y, b = cb * (2 - 2 * lb_) + y;
    const double g = (y - lb_ * b - lr_ * r) / lg_;
    out[0] = Clamp(r), out[1] = Clamp(g), out[2] = Clamp(b);
  }

 private:
  static uint8_t Clamp(double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 255.0))); }
  static std::vector<double> Rationals(const Directory& dir, uint16_t tag, size_t n) {
    return dir.RationalList(tag, n);
  }
  // The luma weights TIFF assumes when YCbCrCoefficients is absent.
  double lr_ = 0.299, lg_ = 0.587, lb_ = 0.114;
  // A black and a white reference for each component, in the order Y, Cb, Cr.
  double ref_[6] = {0, 255, 128, 255, 128, 255};
};

// Decoded strip data for the whole image, one buffer per plane (a single one for chunky data),
// with each row rowBytes long. For blocked YCbCr data a row holds one row of blocks. bigEndian
// gives the byte order of 16-bit samples.
struct Layout {
  int width = 0, height = 0, bps = 1, spp = 1, planar = 1;
  size_t rowBytes = 0;  // of one plane's row
  bool bigEndian = false;
  // ReadStrips sizes each plane to rowBytes times the number of row units.
  std::vector<std::vector<uint8_t>> planes;

  // Sample k of pixel (x, y) as stored (bps bits).
  uint32_t Raw(int x, int y, int k) const {
    const uint8_t* row;
    size_t index;
    // Planar data keeps sample k in plane k, one sample per pixel. Chunky data interleaves spp
    // samples per pixel in plane 0.
    if (planar == 2) {
      row = planes[k].data() + size_t(y) * rowBytes;
      index = size_t(x);
    } else {
      row = planes[0].data() + size_t(y) * rowBytes;
      index = size_t(x) * spp + k;
    }
    switch (bps) {
      case 8: return row[index];
      case 16: return bigEndian ? (row[2 * index] << 8) | row[2 * index + 1]
                                : row[2 * index] | (row[2 * index + 1] << 8);
      // Samples under 8 bits are packed from the most significant bit. For example, at 4 bits
      // index 3 is bit 12, so byte 1 is shifted right by 8-4-4 = 0 and masked with 0xF, giving its
      // low nibble.
      default: {
        const size_t bit = index * bps;
        return (row[bit >> 3] >> (8 - bps - (bit & 7))) & ((1u << bps) - 1);
      }
    }
  }
  // The same scaled to 0..255.
  uint8_t Scaled(int x, int y, int k) const {
    const uint32_t v = Raw(x, y, k);
    if (bps == 8) return static_cast<uint8_t>(v);
    // 16 bits to 8 with rounding: 65535 becomes 255 and 32768 becomes 128.
    if (bps == 16) return static_cast<uint8_t>((v * 255 + 32767) / 65535);
    // For 1, 2 and 4 bits the maximum maps to 255; for example, 4-bit 15 gives 255 and 7 gives
    // 119.
    return static_cast<uint8_t>(v * 255 / ((1u << bps) - 1));
  }
};

// Decodes one strip into rows * rowBytes bytes at out, and is true only when exactly that many
// were produced. Uncompressed data may be longer than needed, and the rest is ignored. The CCITT
// modes get the width, the row count and rowBytes instead of a byte count, with the T4 or T6
// options (0 when absent).
bool DecodeStrip(std::string_view src, int compression, const Directory& dir, int width, int rows,
                 uint8_t* out, size_t rowBytes) {
  const size_t size = rowBytes * size_t(rows);
  switch (compression) {
    case kNone:
      if (src.size() < size) return false;
      std::copy(src.begin(), src.begin() + size, out);
      return true;
    case kPackBits:
      return UnpackBits(src, out, size);
    case kLzw: {
      // Strips of the first LZW writers pack codes from the low bit and
      // widen them late; they start with a clear code read that way.
      const bool oldStyle = src.size() >= 2 && src[0] == 0 && (src[1] & 1);
      size_t produced = 0;
      // The old style gets its own flavour; every other strip uses the standard TIFF LZW settings.
      LzwStatus st = LzwDecode(src, oldStyle ? LzwFlavour{8, false, 0} : TiffLzw(), out, size,
                               produced);
      // EndOfData is accepted as well as Ok, but only when the strip filled all its rows.
      return (st == LzwStatus::Ok || st == LzwStatus::EndOfData) && produced == size;
    }
    case kHuffman:
      return CcittDecode(src, CcittMode::ModifiedHuffman, 0, width, rows, out, rowBytes);
    case kGroup3:
      return CcittDecode(src, CcittMode::Group3, dir.Int(kT4Options, 0), width, rows, out, rowBytes);
    case kGroup4:
      return CcittDecode(src, CcittMode::Group4, dir.Int(kT6Options, 0), width, rows, out, rowBytes);
    default:
      return false;
  }
}

// Reverses horizontal differencing in place. Working left to right, each sample becomes itself
// plus the same sample of the previous pixel, which has already been restored. The first pixel of
// each row stays as it is. With 8 bits and 3 samples, 10,20,30,1,2,3 becomes 10,20,30,11,22,33.
// 16-bit sums wrap modulo 65536 and are written back in the file's byte order.
void UndoPredictor(Layout& l, uint8_t* rowStart, int rows, int samplesInRow) {
  for (int y = 0; y < rows; ++y) {
    uint8_t* row = rowStart + size_t(y) * l.rowBytes;
    const size_t n = size_t(l.width) * samplesInRow;
    if (l.bps == 8) {
      for (size_t i = samplesInRow; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - samplesInRow]);
    } else {  // 16 bits
      auto get = [&](size_t i) -> uint16_t {
        return l.bigEndian ? uint16_t(row[2 * i] << 8 | row[2 * i + 1]) : uint16_t(row[2 * i] | row[2 * i + 1] << 8);
      };
      for (size_t i = samplesInRow; i < n; ++i) {
        const uint16_t v = static_cast<uint16_t>(get(i) + get(i - samplesInRow));
        if (l.bigEndian) row[2 * i] = uint8_t(v >> 8), row[2 * i + 1] = uint8_t(v);
        else row[2 * i] = uint8_t(v), row[2 * i + 1] = uint8_t(v >> 8);
      }
    }
  }
}

}  // namespace

namespace {

// What the directory says of the picture, once read and checked.
struct Picture {
  // Raw tag values, filled by ReadTags; CheckSupported refuses any combination it cannot decode.
  uint32_t width = 0, height = 0, bps = 1, spp = 1, compression = kNone, photometric = kBlackIsZero, planar = 1;
  // At most 16 BitsPerSample values; CheckSupported requires all of them to equal bps.
  std::vector<uint32_t> bpsList;
  bool ccitt = false;
  // Samples that carry colour (1, 3 or 4), set by CheckSupported. An alpha sample, when present,
  // comes right after them.
  uint32_t colourSamples = 0;
  uint32_t alphaKind = 0;  // 0 none, 1 associated (premultiplied), 2 unassociated
  int subH = 1, subV = 1;  // YCbCr sub-sampling
  bool blocks = false;     // YCbCr pixels in blocks sharing one chroma pair
  // Built from the ColorMap's high bytes, with 2^bps entries.
  std::vector<TRGB> palette;
  // One 1-bit sample per pixel.
  bool mono = false;
};

// Where the strips are and how they are coded.
struct Strips {
  // Samples per pixel within one row (spp for chunky data, 1 for each plane), and the number of
  // planes.
  int samplesInRow = 1, planeCount = 1;
  int unitRows = 1;  // a strip is made of rows, or of rows of YCbCr blocks
  // Row units in the whole image: the height rounded up to whole block rows.
  size_t units = 0;
  uint32_t rowsPerStrip = 0;
  // Strips in one plane and in the whole file. Planar files list each plane's strips one after
  // another.
  size_t perPlane = 0, count = 0;
  // Exactly count entries each once PlanStrips succeeds.
  std::vector<uint32_t> offsets, counts;
  // FillOrder 2: the bits of every strip byte are mirrored before decoding.
  bool reverse = false;
  // 1 means none and 2 horizontal differencing; any other value is refused.
  uint32_t predictor = 1;
};

// The byte order, the signature and the first directory.
bool OpenDirectory(std::string_view data, TByteReader& in, Directory& dir) {
  // Eight bytes hold the byte-order mark, the number 42 and the offset of the first directory.
  if (data.size() < 8) return false;
  if (data.substr(0, 2) == "MM")
    in.SetBigEndian(true);
  else if (data.substr(0, 2) != "II")
    return false;
  in.Skip(2);
  // U16 follows the byte order just chosen, so 42 reads correctly in both orders.
  if (in.U16() != 42) return false;
  return dir.Read(in.U32());
}

// The picture's tags, and what the parameters report of them.
void ReadTags(const Directory& dir, Picture& pic, TIOParamsVals& params, int& orientation) {
  pic.width = dir.Int(kWidth, 0);
  pic.height = dir.Int(kLength, 0);
  pic.bpsList = dir.Ints(kBitsPerSample, 16);
  pic.bps = pic.bpsList.empty() ? 1 : pic.bpsList[0];
  pic.spp = dir.Int(kSamplesPerPixel, 1);
  pic.compression = dir.Int(kCompression, kNone);
  pic.ccitt = pic.compression == kHuffman || pic.compression == kGroup3 || pic.compression == kGroup4;
  // A missing Photometric tag defaults to white-is-zero for fax coding, RGB for three or more
  // samples, and black-is-zero otherwise.
  pic.photometric = dir.Int(kPhotometric, pic.ccitt ? kWhiteIsZero : pic.spp >= 3 ? kRgb : kBlackIsZero);
  pic.planar = dir.Int(kPlanarConfig, 1);
  const uint32_t orient = dir.Int(kOrientation, 1);
  // Values outside 1..8 fall back to 1, the picture left unturned.
  orientation = orient >= 1 && orient <= 8 ? static_cast<int>(orient) : 1;

  // Clamped so huge unsigned values cannot turn negative in the int fields.
  params.Width = static_cast<int>(std::min<uint32_t>(pic.width, INT32_MAX));
  params.Height = static_cast<int>(std::min<uint32_t>(pic.height, INT32_MAX));
  params.BitsPerSample = static_cast<int>(std::min<uint32_t>(pic.bps, 64));
  params.SamplesPerPixel = static_cast<int>(std::min<uint32_t>(pic.spp, 64));
  params.TiffCompression = static_cast<int>(pic.compression);
  params.TiffPhotometric = static_cast<int>(pic.photometric);
  params.TiffPlanarConfig = static_cast<int>(pic.planar);
  params.TiffDocumentName = dir.Text(kDocumentName);
  params.TiffImageDescription = dir.Text(kImageDescription);
  params.TiffPageName = dir.Text(kPageName);
  params.TiffSoftware = dir.Text(kSoftware);
  params.TiffPageNumber = static_cast<int>(dir.Int(kPageNumber, 0));
  params.TiffXPos = dir.Rational(kXPosition, 0);
  params.TiffYPos = dir.Rational(kYPosition, 0);
  // Units 2 and 3 are TIFF's inch and centimetre. Centimetre values are scaled by 2.54, so 118.11
  // per cm gives 300 dpi. Any other unit leaves the DPI fields untouched.
  const uint32_t unit = dir.Int(kResolutionUnit, 2);
  if (unit == 2 || unit == 3) {
    const double scale = unit == 3 ? 2.54 : 1.0;
    const double xr = dir.Rational(kXResolution, 0) * scale, yr = dir.Rational(kYResolution, 0) * scale;
    // Values outside 1..999999 are dropped.
    if (xr >= 1 && xr < 1e6) params.DpiX = static_cast<int>(std::lround(xr));
    if (yr >= 1 && yr < 1e6) params.DpiY = static_cast<int>(std::lround(yr));
  }
}

// What we decode: the colour model and its samples, alpha, sub-sampling and
// the palette. False for anything else.
bool CheckSupported(const Directory& dir, Picture& pic, TIOParamsVals& params) {
  const uint32_t bps = pic.bps, spp = pic.spp, planar = pic.planar, photometric = pic.photometric;
  if (pic.width == 0 || pic.height == 0) return false;
  // Tiled images are refused; only strips are read.
  if (dir.Has(kTileWidth) || dir.Has(kTileLength) || dir.Has(kTileOffsets)) return false;
  if (bps != 1 && bps != 2 && bps != 4 && bps != 8 && bps != 16) return false;
  // Every listed BitsPerSample must match the first, so mixed depths are refused.
  for (uint32_t b : pic.bpsList)
    if (b != bps) return false;
  if (spp < 1 || spp > 16 || (planar != 1 && planar != 2)) return false;
  if (pic.compression != kNone && pic.compression != kLzw && pic.compression != kPackBits && !pic.ccitt) return false;
  // Fax codings yield one bit per pixel only.
  if (pic.ccitt && (bps != 1 || spp != 1)) return false;
  switch (photometric) {
    case kWhiteIsZero: case kBlackIsZero: case kMask: pic.colourSamples = 1; break;
    case kPalette: pic.colourSamples = 1; break;
    case kRgb: pic.colourSamples = 3; break;
    // CMYK uses four samples when present; otherwise it is read as three inks with no black.
    case kSeparated: pic.colourSamples = spp >= 4 ? 4 : 3; break;
    // Lab with fewer than three samples uses L* alone.
    case kCieLab: pic.colourSamples = spp >= 3 ? 3 : 1; break;
    case kYCbCr: pic.colourSamples = 3; break;
    default: return false;
  }
  // Too few samples for the colour model.
  if (spp < pic.colourSamples) return false;
  // The first extra sample may be alpha: associated (the colours are
  // premultiplied by it) or unassociated.
  const std::vector<uint32_t> extras = dir.Ints(kExtraSamples, 1);
  // Alpha is recognised only for grey and RGB pictures, only when a sample exists beyond the
  // colour ones, and only for ExtraSamples value 1 or 2; any other value gives no alpha.
  const bool alphaCapable = photometric == kRgb || photometric == kBlackIsZero || photometric == kWhiteIsZero;
  pic.alphaKind =
      alphaCapable && spp > pic.colourSamples && !extras.empty() && (extras[0] == 1 || extras[0] == 2) ? extras[0] : 0;
  params.AlphaReported = pic.alphaKind != 0;
  // YCbCr pixels may come in blocks of h by v luma samples sharing one
  // chroma pair (chunky 8-bit data only).
  if (photometric == kYCbCr) {
    std::vector<uint32_t> sub = dir.Ints(kYCbCrSubSampling, 2);
    // Missing values default to 2 by 2.
    pic.subH = sub.size() > 0 ? int(sub[0]) : 2;
    pic.subV = sub.size() > 1 ? int(sub[1]) : 2;
    if ((pic.subH != 1 && pic.subH != 2 && pic.subH != 4) || (pic.subV != 1 && pic.subV != 2 && pic.subV != 4))
      return false;
    if (bps != 8) return false;
    // Blocks are read as chunky 8-bit units of luma followed by Cb and Cr, so sub-sampled data
    // must be chunky with exactly three samples.
    if ((pic.subH > 1 || pic.subV > 1) && (planar != 1 || spp != 3)) return false;
  }
  // Non-YCbCr pictures keep 1 by 1 and so never use blocks.
  pic.blocks = pic.subH > 1 || pic.subV > 1;
  if (photometric == kPalette) {
    if (bps > 8) return false;
    // ColorMap holds 2^bps red values, then as many green and then blue, 16 bits each. The high
    // byte gives the 8-bit colour, so 0xFFFF becomes 255. Fewer than 3 * 2^bps values refuse the
    // picture.
    const size_t n = size_t{1} << bps;
    std::vector<uint32_t> map = dir.Ints(kColorMap, 3 * n);
    if (map.size() < 3 * n) return false;
    for (size_t i = 0; i < n; ++i)
      pic.palette.push_back({uint8_t(map[i] >> 8), uint8_t(map[n + i] >> 8), uint8_t(map[2 * n + i] >> 8)});
    params.ColorMap = pic.palette;
  }
  pic.mono = spp == 1 && bps == 1;
  // The size check counts 1 bit per pixel for 1-bit single-sample pictures and 24 otherwise.
  return ImageSizeAllowed(pic.width, pic.height, pic.mono ? 1 : 24);
}

// The planes' layout and the strip table, checked: every strip inside the
// file and long enough for what it must hold at the best ratio its coding
// allows, before the image buffer is allocated.
bool PlanStrips(std::string_view data, const Directory& dir, const Picture& pic, Layout& l, Strips& st) {
  const uint32_t width = pic.width, height = pic.height;
  l.width = static_cast<int>(width);
  l.height = static_cast<int>(height);
  l.bps = static_cast<int>(pic.bps);
  l.spp = static_cast<int>(pic.spp);
  l.planar = static_cast<int>(pic.planar);
  st.samplesInRow = pic.planar == 1 ? l.spp : 1;
  st.planeCount = pic.planar == 1 ? 1 : l.spp;
  st.unitRows = pic.blocks ? pic.subV : 1;
  // For blocked YCbCr, a row of blocks holds ceil(width / subH) units, each of subH * subV luma
  // bytes plus Cb and Cr. Width 10 at 2 by 2 gives 5 units of 6 bytes, 30 bytes in all. Otherwise
  // a row is width * bps * samples bits rounded up to whole bytes, so width 10 at 1 bit gives 2.
  l.rowBytes = pic.blocks ? (size_t(width) + pic.subH - 1) / pic.subH * size_t(pic.subH * pic.subV + 2)
                          : (size_t(width) * pic.bps * st.samplesInRow + 7) / 8;
  st.units = (size_t(height) + st.unitRows - 1) / st.unitRows;
  // The whole decode buffer is checked in 64 bits before anything is allocated.
  if (!BufferSizeAllowed(int64_t(l.rowBytes) * int64_t(st.units) * st.planeCount)) return false;

  st.rowsPerStrip = dir.Int(kRowsPerStrip, height);
  // Zero, or more than the height, means one strip for the whole image.
  if (st.rowsPerStrip == 0 || st.rowsPerStrip > height) st.rowsPerStrip = height;
  // For example, height 100 with 30 rows per strip gives 4 strips per plane, the last holding 10
  // rows.
  st.perPlane = (height + st.rowsPerStrip - 1) / st.rowsPerStrip;
  st.count = st.perPlane * st.planeCount;
  st.offsets = dir.Ints(kStripOffsets, st.count);
  st.counts = dir.Ints(kStripByteCounts, st.count);
  if (st.offsets.size() < st.count) return false;
  if (st.counts.size() < st.count) {
    // Only an uncompressed image may leave the byte counts out.
    if (pic.compression != kNone || !st.counts.empty()) return false;
    for (size_t s = 0; s < st.count; ++s) {
      // The last strip of each plane may be shorter than rowsPerStrip.
      const size_t rows = std::min<size_t>(st.rowsPerStrip, height - (s % st.perPlane) * st.rowsPerStrip);
      const size_t stripUnits = (rows + st.unitRows - 1) / st.unitRows;
      st.counts.push_back(static_cast<uint32_t>(std::min<size_t>(stripUnits * l.rowBytes, UINT32_MAX)));
    }
  }
  st.reverse = dir.Int(kFillOrder, 1) == 2;
  st.predictor = dir.Int(kPredictor, 1);
  if (st.predictor == 2 && pic.bps != 8 && pic.bps != 16) return false;
  if (st.predictor != 1 && st.predictor != 2) return false;
  // Blocked data may not use the predictor. When there is more than one strip, each must hold
  // whole block rows so that every strip starts on a block row.
  if (pic.blocks && (st.predictor != 1 || (st.rowsPerStrip < height && st.rowsPerStrip % pic.subV != 0)))
    return false;

  for (size_t index = 0; index < st.count; ++index) {
    // Offset and count are compared without adding them, so no sum can overflow.
    if (st.offsets[index] > data.size() || st.counts[index] > data.size() - st.offsets[index]) return false;
    const size_t firstRow = (index % st.perPlane) * st.rowsPerStrip;
    const uint64_t rows = std::min<uint64_t>(st.rowsPerStrip, height - firstRow);
    // Bytes this strip must produce: its row units times rowBytes.
    const uint64_t need = (rows + st.unitRows - 1) / st.unitRows * l.rowBytes;
    const uint64_t have = st.counts[index];
    bool plausible;
    switch (pic.compression) {
      case kNone: plausible = have >= need; break;
      // A PackBits count byte and one data byte yield at most 128 bytes, so input under a
      // sixty-fourth of the need cannot fill the strip.
      case kPackBits: plausible = have * 64 >= need; break;
      case kLzw: plausible = have * 2731 >= need; break;
      default: plausible = have * 8 >= rows; break;  // fax: a row takes a bit at least
    }
    if (!plausible) return false;
  }
  return true;
}

// Every strip decoded into its plane, the predictor undone.
bool ReadStrips(std::string_view data, const Directory& dir, const Picture& pic, const Strips& st, Layout& l) {
  l.planes.resize(st.planeCount);
  // Reused buffer for bit-mirrored strips; src points into it only until the next strip.
  std::string flipped;
  for (int p = 0; p < st.planeCount; ++p) {
    l.planes[p].resize(l.rowBytes * st.units);
    for (size_t s = 0; s < st.perPlane; ++s) {
      const size_t index = size_t(p) * st.perPlane + s;
      // PlanStrips checked that this range lies inside the data.
      std::string_view src = data.substr(st.offsets[index], st.counts[index]);
      if (st.reverse) {
        flipped.assign(src);
        for (char& c : flipped) c = static_cast<char>(ReverseBits(static_cast<uint8_t>(c)));
        src = flipped;
      }
      // Strip s of every plane starts at row s * rowsPerStrip of that plane.
      const int firstRow = static_cast<int>(s * st.rowsPerStrip);
      const int imageRows = static_cast<int>(std::min<size_t>(st.rowsPerStrip, pic.height - firstRow));
      const int rows = (imageRows + st.unitRows - 1) / st.unitRows;
      // For blocked data rowsPerStrip is a multiple of subV, or there is a single strip, so
      // firstRow / unitRows is exact.
      uint8_t* out = l.planes[p].data() + size_t(firstRow / st.unitRows) * l.rowBytes;
      if (!DecodeStrip(src, static_cast<int>(pic.compression), dir, l.width, rows, out, l.rowBytes)) return false;
      // The predictor is undone on each strip's own rows right after that strip is decoded.
      if (st.predictor == 2) UndoPredictor(l, out, rows, st.samplesInRow);
    }
  }
  return true;
}

// A 1-bit picture of one sample: kept as a 1-bit bitmap.
bool IsMonoBitmap(const Picture& pic) {
  return pic.mono && (pic.photometric == kWhiteIsZero || pic.photometric == kBlackIsZero ||
                      pic.photometric == kMask || pic.photometric == kPalette);
}

// Copies each packed row, inverting white-is-zero data so that a set bit means white in the
// result.
bool ToMonoBitmap(const Picture& pic, const Layout& l, TVLBitmap& bitmap) {
  if (!bitmap.Allocate(l.width, l.height, TVLPixelFormat::Mono)) return false;
  // A set bit is white in our 1-bit bitmaps.
  if (pic.photometric == kPalette)
    bitmap.SetMonoColors(qRgb(pic.palette[0].r, pic.palette[0].g, pic.palette[0].b),
                         qRgb(pic.palette[1].r, pic.palette[1].g, pic.palette[1].b));
  const uint8_t flip = pic.photometric == kWhiteIsZero ? 0xFF : 0x00;
  const size_t n = l.rowBytes;
  for (int y = 0; y < l.height; ++y) {
    const uint8_t* src = l.planes[0].data() + size_t(y) * n;
    uint8_t* dst = bitmap.ScanLine(y);
    for (size_t i = 0; i < n; ++i) dst[i] = src[i] ^ flip;
    // Pad bits past the width are cleared; width 10 leaves 2 bits in the last byte, so the mask is
    // 0xC0.
    if (l.width & 7) dst[n - 1] &= static_cast<uint8_t>(0xFF00 >> (l.width & 7));
  }
  return true;
}

// Every other picture: 24-bit colour, with its alpha channel when it has one.
bool ToRgbBitmap(const Directory& dir, const Picture& pic, const Layout& l, TVLBitmap& bitmap, TVLBitmap& alpha) {
  const uint32_t photometric = pic.photometric, colourSamples = pic.colourSamples, alphaKind = pic.alphaKind;
  const int subH = pic.subH, subV = pic.subV;
  if (!bitmap.Allocate(l.width, l.height, TVLPixelFormat::Rgb24)) return false;
  if (alphaKind && !alpha.Allocate(l.width, l.height, TVLPixelFormat::Gray8)) return false;
  YCbCrConverter ycc(dir);
  for (int y = 0; y < l.height; ++y) {
    uint8_t* dst = bitmap.ScanLine(y);
    uint8_t* alphaRow = alphaKind ? alpha.ScanLine(y) : nullptr;
    for (int x = 0; x < l.width; ++x, dst += 3) {
      switch (photometric) {
        case kWhiteIsZero:
          dst[0] = dst[1] = dst[2] = static_cast<uint8_t>(255 - l.Scaled(x, y, 0));
          break;
        case kBlackIsZero:
        case kMask:
          dst[0] = dst[1] = dst[2] = l.Scaled(x, y, 0);
          break;
        case kPalette: {
          // Raw is below 2^bps and the palette has 2^bps entries, so the index stays in range.
          const TRGB& c = pic.palette[l.Raw(x, y, 0)];
          dst[0] = c.r, dst[1] = c.g, dst[2] = c.b;
          break;
        }
        case kRgb:
          for (int k = 0; k < 3; ++k) dst[k] = l.Scaled(x, y, k);
          break;
        case kSeparated: {
          // Each colour is 255 minus its ink, darkened by black; for example, ink 0 with black 128
          // gives 255 * 127 / 255 = 127.
          const int k = colourSamples == 4 ? l.Scaled(x, y, 3) : 0;
          for (int c = 0; c < 3; ++c)
            dst[c] = static_cast<uint8_t>((255 - l.Scaled(x, y, c)) * (255 - k) / 255);
          break;
        }
        case kYCbCr: {
          int Y, Cb, Cr;
          if (pic.blocks) {
            // Finds the unit holding (x, y). The luma comes from the pixel's place inside the
            // block, and the shared Cb and Cr come after the subH * subV luma bytes. At 2 by 2,
            // pixel (3, 1) is in unit 1 of block row 0, with its luma at index 3.
            const uint8_t* unit = l.planes[0].data() + size_t(y / subV) * l.rowBytes +
                                  size_t(x / subH) * (subH * subV + 2);
            Y = unit[(y % subV) * subH + x % subH];
            Cb = unit[subH * subV];
            Cr = unit[subH * subV + 1];
          } else {
            Y = int(l.Raw(x, y, 0)), Cb = int(l.Raw(x, y, 1)), Cr = int(l.Raw(x, y, 2));
          }
          ycc.ToRgb(Y, Cb, Cr, dst);
          break;
        }
        case kCieLab: {
          // L* is unsigned 0..100 over the sample range; a* and b* signed.
          const double L = l.Scaled(x, y, 0) * 100.0 / 255.0;
          double a = 0, b = 0;
          if (colourSamples == 3) {
            const uint32_t ra = l.Raw(x, y, 1), rb = l.Raw(x, y, 2);
            // 16-bit a* and b* are signed with 8 fraction bits; 8-bit ones are signed whole
            // numbers.
            if (l.bps == 16) a = int16_t(ra) / 256.0, b = int16_t(rb) / 256.0;
            else if (l.bps == 8) a = int8_t(ra), b = int8_t(rb);
          }
          LabToRgb(L, a, b, dst);
          break;
        }
      }
      if (alphaRow) {
        // The alpha is the sample just after the colour samples.
        const int av = l.Scaled(x, y, static_cast<int>(colourSamples));
        alphaRow[x] = static_cast<uint8_t>(av);
        // Premultiplied colours are divided by the alpha with rounding and capped at 255; for
        // example, 64 at alpha 128 becomes 128.
        if (alphaKind == 1 && photometric != kWhiteIsZero) {
          // Back from premultiplied colours; a transparent pixel has none.
          for (int k = 0; k < 3; ++k) dst[k] = av ? static_cast<uint8_t>(std::min(255, (dst[k] * 255 + av / 2) / av)) : 0;
        }
      }
    }
  }
  if (alphaKind) {
    alpha.UpdateFull();
    if (!alpha.Full) alpha.Clear();
  }
  return true;
}

// Decodes the picture as stored; `orientation` tells how to turn it.
bool DecodeStored(std::string_view data, TIOParamsVals& params, TVLBitmap& bitmap, TVLBitmap& alpha,
                  bool headerOnly, int& orientation) {
  // One reader serves both the header and the Directory. OpenDirectory sets its byte order, which
  // the Layout takes for 16-bit samples.
  TByteReader in(data);
  Directory dir(in);
  if (!OpenDirectory(data, in, dir)) return false;
  Picture pic;
  ReadTags(dir, pic, params, orientation);
  if (!CheckSupported(dir, pic, params)) return false;
  // A header read stops here, with params filled and no strip touched.
  if (headerOnly) return true;
  Layout l;
  l.bigEndian = in.BigEndian();
  Strips strips;
  if (!PlanStrips(data, dir, pic, l, strips) || !ReadStrips(data, dir, pic, strips, l)) return false;
  return IsMonoBitmap(pic) ? ToMonoBitmap(pic, l, bitmap) : ToRgbBitmap(dir, pic, l, bitmap, alpha);
}

}  // namespace

// Decodes the picture as stored, then turns both the bitmap and its alpha to the Orientation tag
// so they stay aligned.
bool DecodeTiff(std::string_view data, TIOParamsVals& params, TVLBitmap& bitmap, TVLBitmap& alpha,
                bool headerOnly) {
  int orientation = 1;
  if (!DecodeStored(data, params, bitmap, alpha, headerOnly, orientation)) return false;
  // Rows and columns exchanged: the picture is as high as it is stored wide.
  if (orientation >= 5) std::swap(params.Width, params.Height);
  if (headerOnly) return true;
  return Reorient(bitmap, orientation) && Reorient(alpha, orientation);
}

}  // namespace vl
