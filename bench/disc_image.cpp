// A disc image read in place, beside the same files in a folder (the floor):
//  - opening the image (its whole folder tree read) and finding the
//    publication, the work a start from an image adds;
//  - reading a 24 MB file of the image through the path layer's folder
//    (the file named, its bytes brought over once, then read as any file),
//    from a plain ISO and from a raw Mode 1 BIN/CUE, beside reading the same
//    file from a folder; the goal is 1.5 or less. The first read carries the
//    copy into the run's folder (TMPDIR); later reads are a folder's;
//  - a headless start of a publication (its start-up, first page, close)
//    from an ISO image beside the same package in a folder, with the built
//    vellion; the goal is 1.2 or less.
// Run from the build folder: bench/bench_disc_image. Needs xorriso.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "runtime/DiscImage.h"

namespace fs = std::filesystem;

namespace {

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Reads the whole file as a publication's command would.
size_t ReadAll(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  static char buf[1 << 16];
  size_t total = 0;
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) total += static_cast<size_t>(n);
  ::close(fd);
  return total;
}

void WriteRaw(const fs::path& iso, const fs::path& bin, const fs::path& cue) {
  std::ifstream in(iso, std::ios::binary);
  std::ofstream out(bin, std::ios::binary);
  std::string sector(2048, '\0'), frame(2352, '\0');
  auto bcd = [](int v) { return static_cast<char>(((v / 10) << 4) | (v % 10)); };
  for (int lba = 150; in.read(sector.data(), 2048) || in.gcount() > 0; ++lba) {
    std::fill(frame.begin(), frame.end(), '\0');
    for (int i = 1; i <= 10; ++i) frame[static_cast<size_t>(i)] = '\xFF';
    frame[12] = bcd(lba / 75 / 60);
    frame[13] = bcd(lba / 75 % 60);
    frame[14] = bcd(lba % 75);
    frame[15] = 1;
    frame.replace(16, 2048, sector);
    out.write(frame.data(), 2352);
    std::fill(sector.begin(), sector.end(), '\0');
  }
  std::ofstream(cue) << "FILE \"" << bin.filename().string() << "\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n";
}

}  // namespace

int main() {
  const fs::path dir = fs::temp_directory_path() / ("vl-bench-disc-" + std::to_string(::getpid()));
  fs::create_directories(dir / "src" / "data");
  {
    std::ofstream big(dir / "src" / "data" / "big.dat", std::ios::binary);
    std::string chunk(1 << 20, 'v');
    for (int i = 0; i < 24; ++i) big.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    for (int i = 0; i < 2000; ++i) std::ofstream(dir / "src" / ("f" + std::to_string(i) + ".txt")) << i;
  }
  const std::string make = "xorriso -as mkisofs -quiet -R -J -o '" + (dir / "d.iso").string() + "' '" +
                           (dir / "src").string() + "' >/dev/null 2>&1";
  if (std::system(make.c_str()) != 0) {
    std::fprintf(stderr, "bench_disc_image: xorriso is needed\n");
    return 2;
  }
  WriteRaw(dir / "d.iso", dir / "d.bin", dir / "d.cue");
  const std::string folderFile = (dir / "src" / "data" / "big.dat").string();

  // Warm every file into the page cache first: the bench compares the
  // player's work, not the disk's.
  ReadAll(folderFile);
  ReadAll((dir / "d.iso").string());
  ReadAll((dir / "d.bin").string());

  constexpr int kRounds = 5;
  double floor = 1e9;
  for (int r = 0; r < kRounds; ++r) {
    const double t0 = Now();
    ReadAll(folderFile);
    floor = std::min(floor, Now() - t0);
  }
  for (const char* image : {"d.iso", "d.cue"}) {
    double open = 1e9, read = 1e9, again = 1e9;
    for (int r = 0; r < kRounds; ++r) {
      std::string why;
      const double t0 = Now();
      auto img = vl::TDiscImage::Open((dir / image).string(), why);
      const double t1 = Now();
      if (!img) {
        std::fprintf(stderr, "bench_disc_image: %s: %s\n", image, why.c_str());
        return 1;
      }
      vl::TDiscFolder folder(img, (dir / "shown").string(), true);
      const double t2 = Now();
      folder.Reveal(folder.Root() + "/data/big.dat");
      ReadAll(folder.Root() + "/data/big.dat");
      open = std::min(open, t1 - t0);
      read = std::min(read, Now() - t2);
      const double t3 = Now();
      ReadAll(folder.Root() + "/data/big.dat");
      again = std::min(again, Now() - t3);
    }
    std::printf("%-6s open (2,002 files): %6.2f ms   first read of 24 MB: %7.2f ms (ratio %.2f)   later reads: %6.2f ms "
                "(ratio %.2f)   folder: %6.2f ms\n",
                image, open * 1e3, read * 1e3, read / floor, again * 1e3, again / floor, floor * 1e3);
  }
#if defined(VL_VELLION) && defined(VL_VLPACK)
  // The publication: one page, on the disc in a folder of its own.
  fs::create_directories(dir / "pub");
  fs::create_directories(dir / "disc" / "PLAY");
  std::ofstream(dir / "pub" / "RUNTIME.PUB") << "Title=Bench\r\nScreenWidth=320\r\nScreenHeight=200\r\nMASTERPAGE\r\n"
                                                "NEWPAGE=P\r\nObjectType=8\r\nName=T\r\nX=1\r\nY=1\r\nW=99\r\nH=20\r\n"
                                                "Text=Hello\r\n";
  const std::string pkg = (dir / "disc" / "PLAY" / "PUB.EXE").string();
  std::system((std::string(VL_VLPACK) + " build -o '" + pkg + "' '" + (dir / "pub").string() + "' >/dev/null").c_str());
  std::ofstream(dir / "disc" / "AUTORUN.INF") << "[autorun]\r\nopen=PLAY\\PUB.EXE\r\n";
  std::system(("xorriso -as mkisofs -quiet -R -J -o '" + (dir / "p.iso").string() + "' '" + (dir / "disc").string() +
               "' >/dev/null 2>&1")
                  .c_str());
  std::ofstream(dir / "close.txt") << "close\n";
  auto start = [&](const std::string& file) {
    const std::string cmd = "TMPDIR='" + dir.string() + "' " + VL_VELLION + " --headless --timeout 20 --script '" +
                            (dir / "close.txt").string() + "' '" + file + "' >/dev/null 2>&1";
    double best = 1e9;
    for (int r = 0; r < 7; ++r) {
      const double t0 = Now();
      std::system(cmd.c_str());
      best = std::min(best, Now() - t0);
    }
    return best;
  };
  const double inFolder = start(pkg), onDisc = start((dir / "p.iso").string());
  std::printf("start  from a folder: %7.1f ms   from an ISO image: %7.1f ms   ratio %.2f\n", inFolder * 1e3,
              onDisc * 1e3, onDisc / inFolder);
#endif
  fs::remove_all(dir);
  return 0;
}
