/*
 * Builds test disc images: MakeIso shells out to xorriso, and WriteRawBinCue turns an ISO's
 * 2048-byte sectors into raw 2352-byte CD frames with a one-track cue sheet.
 */
#include "support/DiscImages.h"

#include <cstdlib>
#include <fstream>

#include "support/TestSupport.h"

namespace vltest {

bool MakeIso(const std::filesystem::path& folder, const std::filesystem::path& iso, const std::string& names) {
  const std::string cmd = "xorriso -as mkisofs -quiet " + names + " -V TESTDISC -o '" + iso.string() + "' '" +
                          folder.string() + "' >/dev/null 2>&1";
  // Success needs both a zero exit status and the image present on disk.
  return std::system(cmd.c_str()) == 0 && std::filesystem::exists(iso);
}

namespace {
// Packs two decimal digits into one byte, so 42 becomes 0x42; this holds only for 0 to 99.
unsigned char Bcd(int v) { return static_cast<unsigned char>(((v / 10) << 4) | (v % 10)); }
}  // namespace

void WriteRawBinCue(const std::filesystem::path& iso, const std::filesystem::path& bin,
                    const std::filesystem::path& cue, RawMode mode, const std::string& binName) {
  const std::string data = ReadFileBytes(iso);
  std::string out;
  // Rounded up: a 5000-byte image gives 3 frames, and the last one's data is zero-padded after 904
  // bytes.
  const size_t sectors = (data.size() + 2047) / 2048;
  out.reserve(sectors * 2352);
  for (size_t s = 0; s < sectors; ++s) {
    std::string frame(2352, '\0');
    for (int i = 1; i <= 10; ++i) frame[static_cast<size_t>(i)] = '\xFF';
    const int lba = static_cast<int>(s) + 150;  // the 2-second pregap every address counts
    // The address is written as minutes, seconds and frames at 75 frames a second, so sector 0 is
    // at 150, which is 00:02:00.
    frame[12] = static_cast<char>(Bcd(lba / 75 / 60));
    frame[13] = static_cast<char>(Bcd(lba / 75 % 60));
    frame[14] = static_cast<char>(Bcd(lba % 75));
    frame[15] = mode == RawMode::Mode1 ? 1 : 2;
    size_t at = 16;
    if (mode == RawMode::Mode2Form1) {
      // Subheader, twice: file 0, channel 0, submode "data", coding 0.
      frame[18] = frame[22] = 0x08;
      // Mode 1 data starts right after the 16 bytes of sync and header; Mode 2 Form 1 data also
      // skips the 8-byte subheader.
      at = 24;
    }
    const std::string piece = data.substr(s * 2048, 2048);
    frame.replace(at, piece.size(), piece);
    out += frame;
  }
  WriteFileBytes(bin, out);
  const std::string name = binName.empty() ? bin.filename().string() : binName;
  WriteFileBytes(cue, "FILE \"" + name + "\" BINARY\r\n  TRACK 01 " +
                          (mode == RawMode::Mode1 ? "MODE1/2352" : "MODE2/2352") + "\r\n    INDEX 01 00:00:00\r\n");
}

}  // namespace vltest
