#include "support/PrivateAudio.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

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

namespace {

// X servers claim a display with /tmp/.X<N>-lock, made atomically and
// naming a live process. Xvfb's -displayfd takes no lock and trusts the
// abstract socket alone to tell it a display is taken; where that socket
// is not shared (some sandboxes), two servers both took the same display
// and the one that ended first removed the other's socket. So the display
// is chosen here, under a lock this process holds, and Xvfb is told it.
bool TakeDisplayLock(int n) {
  const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int fd = ::open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
    if (fd >= 0) {
      char pid[16];
      const int len = std::snprintf(pid, sizeof pid, "%10d\n", static_cast<int>(::getpid()));
      const bool written = ::write(fd, pid, static_cast<size_t>(len)) == len;
      ::close(fd);
      if (written) return true;
      ::unlink(lock.c_str());
      return false;
    }
    if (errno != EEXIST) return false;
    // A lock whose process is gone is stale: X servers remove it too.
    std::ifstream f(lock);
    long owner = 0;
    if (!(f >> owner) || owner <= 0 || (::kill(static_cast<pid_t>(owner), 0) == 0 || errno != ESRCH)) return false;
    ::unlink(lock.c_str());
  }
  return false;
}

// True when something answers on the display's socket already (a server
// that took no lock).
bool SocketAnswers(int n) {
  const std::string path = "/tmp/.X11-unix/X" + std::to_string(n);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  const bool answers = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return answers;
}

}  // namespace

namespace {

// An Xauthority file with one entry for any host: 16 random bytes as the
// MIT-MAGIC-COOKIE-1 of display `n`.
bool WriteCookieFile(const fs::path& file, int n) {
  std::ifstream random("/dev/urandom", std::ios::binary);
  char cookie[16];
  if (!random.read(cookie, sizeof cookie)) return false;
  auto field = [](const std::string& bytes) {
    return std::string{char(bytes.size() >> 8), char(bytes.size() & 0xFF)} + bytes;
  };
  const std::string entry = std::string("\xFF\xFF") + field("") + field(std::to_string(n)) +
                            field("MIT-MAGIC-COOKIE-1") + field(std::string(cookie, sizeof cookie));
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << entry;
  return static_cast<bool>(out);
}

}  // namespace

PrivateDisplay::PrivateDisplay(const fs::path& dir, const std::string& screen, bool withCookie) {
  const fs::path out = dir / "xvfb-display.txt";
  log_ = out;
  // -fbdir keeps the screen in a file of the folder (XWD), which tests can
  // read.
  fs::create_directories(dir / "xvfb-screen");
  screenFile_ = dir / "xvfb-screen" / "Xvfb_screen0";
  // Away from the displays people use, spread by process so that the tests
  // running at once seldom meet.
  const int first = 100 + static_cast<int>(::getpid() % 400);
  for (int tried = 0; tried < 100; ++tried) {
    const int n = first + tried;
    if (!TakeDisplayLock(n)) continue;
    if (SocketAnswers(n)) {
      ::unlink(("/tmp/.X" + std::to_string(n) + "-lock").c_str());
      continue;
    }
    lock_ = "/tmp/.X" + std::to_string(n) + "-lock";
    // -displayfd with the display given writes the number once the server
    // listens. -noreset: by default an X server starts over when its last
    // client leaves, and a client connecting just then (the player, right
    // after the accessibility bus's launcher has set its property on the
    // root window and gone) is refused; the server keeps running as a
    // desktop's does.
    std::vector<std::string> argv = {"Xvfb", ":" + std::to_string(n), "-displayfd", "1", "-nolisten", "tcp",
                                     "-noreset", "-screen", "0", screen, "-fbdir", (dir / "xvfb-screen").string()};
    if (withCookie) {
      authFile_ = dir / "xauthority";
      if (!WriteCookieFile(authFile_, n)) return;
      argv.insert(argv.end(), {"-auth", authFile_.string()});
    }
    server_ = std::make_unique<ChildProcess>(argv, std::map<std::string, std::string>{}, out.string());
    for (int i = 0; i < 200 && server_->Running(); ++i) {
      std::ifstream f(out);
      std::string line;
      while (std::getline(f, line))
        if (f.good() && line == std::to_string(n)) {
          display_ = ":" + line;
          return;
        }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // It could not take this display after all (a server elsewhere without
    // a lock holds its socket): the next one.
    server_.reset();
    ::unlink(lock_.c_str());
    lock_.clear();
  }
}

std::string PrivateDisplay::Report() const {
  std::ifstream f(log_);
  std::stringstream s;
  s << f.rdbuf();
  return "Xvfb on " + display_ + (server_ && server_->Running() ? " runs" : " has ended") + "; it wrote:\n" + s.str();
}

PrivateDisplay::~PrivateDisplay() {
  server_.reset();
  if (!lock_.empty()) ::unlink(lock_.c_str());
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
