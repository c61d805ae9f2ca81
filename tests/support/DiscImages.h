#pragma once
// Disc images the tests make themselves: ISO 9660 with xorriso (Rock Ridge
// and Joliet names), and raw-sector BIN/CUE pairs written here from such an
// image, as a CD copied sector by sector would give them.
#include <filesystem>
#include <string>

namespace vltest {

// xorriso -as mkisofs over `folder`; `names`: "-R -J" (default), "--norock" for
// plain ISO 9660 names. False when xorriso is missing or fails.
bool MakeIso(const std::filesystem::path& folder, const std::filesystem::path& iso, const std::string& names = "-R -J");

enum class RawMode { Mode1, Mode2Form1 };
// Writes every 2048-byte sector of `iso` as a 2352-byte frame (sync, header,
// for Mode 2 the subheader, the data, zeroed error codes) into `bin`, and a
// cue sheet naming it as `binName` (the bin's own name when empty).
void WriteRawBinCue(const std::filesystem::path& iso, const std::filesystem::path& bin,
                    const std::filesystem::path& cue, RawMode mode, const std::string& binName = "");

}  // namespace vltest
