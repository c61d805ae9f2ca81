#pragma once
// A PulseAudio server of a test's own: its runtime folder, socket and
// configuration live in a temporary folder, it loads nothing but a null sink
// (whose monitor records what reached it) and the local socket, and it is
// stopped with the object. Nothing of the machine's own sound is touched.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/ChildProcess.h"

namespace vltest {

class PrivateAudio {
 public:
  // Starts the server under `dir`; Ready() says whether it answers (within
  // ten seconds), else Why() says what failed.
  explicit PrivateAudio(const std::filesystem::path& dir);
  bool Ready() const { return ready_; }
  const std::string& Why() const { return why_; }
  // What a client needs in its environment to reach this server only.
  std::map<std::string, std::string> ClientEnv() const;
  // The null sink's monitor, for parec -d.
  static std::string MonitorName() { return "vltest.monitor"; }

 private:
  std::filesystem::path dir_;
  std::unique_ptr<ChildProcess> server_;
  bool ready_ = false;
  std::string why_;
};

// An X server of a test's own (Xvfb on a free display it holds the X lock
// file of, no TCP).
class PrivateDisplay {
 public:
  // `screen`: WIDTHxHEIGHTxDEPTH of its one screen. `withCookie`: clients
  // need the cookie of AuthFile(), as on a desktop (else every local client
  // may connect); the server then keeps what it was told between clients.
  explicit PrivateDisplay(const std::filesystem::path& dir, const std::string& screen = "800x600x24",
                          bool withCookie = false);
  ~PrivateDisplay();
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;
  bool Ready() const { return !display_.empty(); }
  const std::string& Display() const { return display_; }
  // For a failure's message: whether the server still runs, and what it
  // wrote.
  std::string Report() const;
  // The screen as the server keeps it (an XWD file; ReadScreen reads it).
  const std::filesystem::path& ScreenFile() const { return screenFile_; }
  // The Xauthority file with the server's cookie (empty without one).
  const std::filesystem::path& AuthFile() const { return authFile_; }

 private:
  std::unique_ptr<ChildProcess> server_;
  std::string display_;
  std::string lock_;
  std::filesystem::path log_;
  std::filesystem::path screenFile_;
  std::filesystem::path authFile_;
};

// The pixels (0xRRGGBB, row by row) of an XWD screen file of 32 bits a
// pixel; false when it is not one.
bool ReadScreen(const std::filesystem::path& file, int& width, int& height, std::vector<uint32_t>& rgb);

// 16-bit samples of a raw recording: the fraction of 10 ms windows (at
// `rate` frames a second, `channels` interleaved) whose loudness is above
// about -50 dB of full scale.
double SoundingFraction(const std::string& raw, int rate, int channels, int* soundingWindows = nullptr);

}  // namespace vltest
