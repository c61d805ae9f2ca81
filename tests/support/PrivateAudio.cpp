#include "support/PrivateAudio.h"

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace vltest {

namespace fs = std::filesystem;

PrivateAudio::PrivateAudio(const fs::path& dir) : dir_(dir) {
  fs::create_directories(dir_ / "run" / "pulse");
  fs::create_directories(dir_ / "home");
  chmod((dir_ / "run").c_str(), 0700);
  std::map<std::string, std::string> env = ClientEnv();
  env.erase("PULSE_SERVER");
  const std::string socket = (dir_ / "run" / "pulse" / "native").string();
  server_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                               "--disallow-module-loading=no", "--log-target=stderr",
                               "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket,
                               "--load=module-null-sink sink_name=vltest rate=44100 channels=2",
                               "--load=module-always-sink"},
      env, (dir_ / "pulseaudio.log").string());
  if (!server_->Started()) {
    why_ = "pulseaudio did not start";
    return;
  }
  const std::string out = (dir_ / "pactl.txt").string();
  for (int i = 0; i < 100; ++i) {
    if (!server_->Running()) break;
    ChildProcess probe({"pactl", "info"}, ClientEnv(), out);
    if (probe.Wait(std::chrono::seconds(5)) == 0) {
      ready_ = true;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::ifstream log(dir_ / "pulseaudio.log");
  std::stringstream s;
  s << log.rdbuf();
  why_ = "pulseaudio did not answer: " + s.str();
}

std::map<std::string, std::string> PrivateAudio::ClientEnv() const {
  return {{"HOME", (dir_ / "home").string()},
          {"XDG_RUNTIME_DIR", (dir_ / "run").string()},
          {"PULSE_RUNTIME_PATH", (dir_ / "run" / "pulse").string()},
          {"PULSE_SERVER", "unix:" + (dir_ / "run" / "pulse" / "native").string()},
          {"PULSE_SINK", "vltest"}};
}

PrivateDisplay::PrivateDisplay(const fs::path& dir, const std::string& screen) {
  const fs::path out = dir / "xvfb-display.txt";
  // -displayfd picks a free display and writes its number to stdout; -fbdir
  // keeps the screen in a file of the folder (XWD), which tests can read.
  fs::create_directories(dir / "xvfb-screen");
  screenFile_ = dir / "xvfb-screen" / "Xvfb_screen0";
  server_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", screen, "-fbdir",
                               (dir / "xvfb-screen").string()},
      std::map<std::string, std::string>{}, out.string());
  // Its complaints about displays already taken (other servers on this
  // machine) go to the same file: the number is the line of digits alone.
  for (int i = 0; i < 200 && server_->Running(); ++i) {
    std::ifstream f(out);
    std::string line;
    while (std::getline(f, line)) {
      if (!line.empty() && f.good() && line.find_first_not_of("0123456789") == std::string::npos) {
        display_ = ":" + line;
        return;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

bool ReadScreen(const fs::path& file, int& width, int& height, std::vector<uint32_t>& rgb) {
  std::ifstream f(file, std::ios::binary);
  std::string d((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  auto be32 = [&d](size_t at) {
    return uint32_t(uint8_t(d[at])) << 24 | uint32_t(uint8_t(d[at + 1])) << 16 | uint32_t(uint8_t(d[at + 2])) << 8 |
           uint32_t(uint8_t(d[at + 3]));
  };
  if (d.size() < 100) return false;
  // The XWD header: its size, then the picture's size at 16 and 20, byte
  // order at 28, bits per pixel at 44, bytes per line at 48, colour map
  // entries at 76.
  const uint32_t headerSize = be32(0), bpp = be32(44), line = be32(48), colours = be32(76);
  width = static_cast<int>(be32(16));
  height = static_cast<int>(be32(20));
  const bool lsbFirst = be32(28) == 0;
  const size_t data = size_t(headerSize) + size_t(colours) * 12;
  if (bpp != 32 || width <= 0 || height <= 0 || data + size_t(line) * height > d.size()) return false;
  rgb.resize(size_t(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const size_t at = data + size_t(y) * line + size_t(x) * 4;
      uint32_t v = lsbFirst ? uint32_t(uint8_t(d[at])) | uint32_t(uint8_t(d[at + 1])) << 8 |
                                  uint32_t(uint8_t(d[at + 2])) << 16
                            : be32(at) & 0xFFFFFF;
      rgb[size_t(y) * width + x] = v & 0xFFFFFF;
    }
  return true;
}

double SoundingFraction(const std::string& raw, int rate, int channels, int* soundingWindows) {
  const size_t window = static_cast<size_t>(rate / 100 * channels);
  const size_t samples = raw.size() / 2;
  size_t windows = 0, loud = 0;
  for (size_t at = 0; at + window <= samples; at += window) {
    double sum = 0;
    for (size_t i = 0; i < window; ++i) {
      int16_t v;
      std::memcpy(&v, raw.data() + 2 * (at + i), 2);
      sum += double(v) * v;
    }
    ++windows;
    if (std::sqrt(sum / window) > 100.0) ++loud;  // about -50 dBFS
  }
  if (soundingWindows) *soundingWindows = static_cast<int>(loud);
  return windows ? double(loud) / windows : 0.0;
}

}  // namespace vltest
