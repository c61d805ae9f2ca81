// Fuzzes the disc image reader: the ISO 9660 file system (through
// libiso9660, with its Joliet and Rock Ridge names), the cue sheet and the
// raw-sector source, the disc shown as a folder and the search for its
// publication.
//
// Two input forms. Anything else is an image file (disc.iso). "CUE\n", then
// the cue sheet, a line "----BIN----" and the track file's bytes: the sheet is
// written as disc.cue and the bytes as track.bin beside it.
//
// Whatever the image says, reading it ends, and no file is written outside
// the folder the disc is shown in.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "runtime/DiscImage.h"

namespace {

std::string ScratchFolder() {
  static std::string dir = [] {
    std::string base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
    std::string d = base + "/vl-fuzz-disc-" + std::to_string(getpid());
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

void Write(const std::string& path, std::string_view bytes) {
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
}

bool Pretend(const std::string& path) { return path.size() % 2 == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string dir = ScratchFolder();
  std::string_view in(reinterpret_cast<const char*>(data), size);
  std::string image = dir + "/disc.iso";
  if (in.substr(0, 4) == "CUE\n") {
    in.remove_prefix(4);
    const size_t cut = in.find("----BIN----\n");
    Write(dir + "/disc.cue", in.substr(0, cut));
    Write(dir + "/track.bin", cut == std::string_view::npos ? std::string_view() : in.substr(cut + 12));
    image = dir + "/disc.cue";
  } else {
    Write(image, in);
  }
  std::string why;
  auto img = vl::TDiscImage::Open(image, why);
  if (!img) {
    if (why.empty()) __builtin_trap();  // a refusal always says why
    return 0;
  }
  const std::string shown = dir + "/shown";
  {
    vl::TDiscFolder folder(img, shown, true);
    const auto& entries = img->Entries();
    char buf[8192];
    for (size_t i = 1; i < entries.size() && i < 64; ++i) {
      const std::string rel = img->PathOf(static_cast<int>(i));
      if (img->Find(rel) != static_cast<int>(i)) __builtin_trap();  // every name finds its entry again
      if (!entries[i].folder) img->Read(static_cast<int>(i), 0, buf, sizeof buf);
      if (entries[i].size <= (1u << 20)) folder.Reveal(shown + "/" + rel);
    }
    vl::SetMountedDisc(nullptr);
    vl::FindDiscPublications(folder, Pretend);
  }
  // Everything went with the folder: nothing was written anywhere else.
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name != "disc.iso" && name != "disc.cue" && name != "track.bin") __builtin_trap();
  }
  return 0;
}
