// A long play of the sample and of the puzzle, headless: an hour of virtual
// time of clicks, keys, drags, list picks and page changes chosen by a
// seeded random stream (the same seed gives the same script), driven by the
// built program through its script steps. Each publication is played twice
// from the same script: once stopped after its first minute, once whole;
// the peak memory of each run (the process's largest resident set) and the
// error records of the whole run's trace are printed. The goal: the peak at
// the end within 5% of the peak after the first minute (nothing grows with
// play), and no error record the publication did not cause itself.
//
//   bench_soak [MINUTES] [SEED]   (default: 60 virtual minutes, seed 39)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#ifndef VL_VELLION
#define VL_VELLION "vellion"
#endif
#ifndef VL_SAMPLE_PACKAGE
#define VL_SAMPLE_PACKAGE ""
#endif
#ifndef VL_PUZZLE_PACKAGE
#define VL_PUZZLE_PACKAGE ""
#endif

namespace {

using Rng = std::mt19937;

int Pick(Rng& r, int n) { return std::uniform_int_distribution<int>(0, n - 1)(r); }

template <class T>
const T& PickOf(Rng& r, const std::vector<T>& v) {
  return v[static_cast<size_t>(Pick(r, static_cast<int>(v.size())))];
}

// One step of play: the script lines of a user's move, and its pause.
struct Move {
  std::string lines;
  int pauseMs;
};

// The sample: four pages; the second greets with a message box on every
// entry; the quiz has three lists, a button whose box tells the score and a
// picture to drag; the reading page two articles and a scrolling text; the
// welcome page's link leads to the quiz.
class SamplePlay {
 public:
  std::string Start() const { return "wait 500\nanswer OK\nwait 300\n"; }
  std::string Next(Rng& r) {
    std::vector<std::string> moves;
    if (page_ < 3) moves.push_back("pagedown");
    if (page_ > 0) moves.push_back("pageup");
    if (page_ > 0) moves.push_back("home");
    moves.push_back("tab");
    if (page_ == 0) moves.push_back("intro");
    if (page_ == 2) moves.insert(moves.end(), {"select", "select", "select", "check", "drag"});
    if (page_ == 3) moves.insert(moves.end(), {"scroll", "scroll", "click"});
    const std::string m = PickOf(r, moves);
    if (m == "pagedown") return Go(page_ + 1, "key PageDown\n");
    if (m == "pageup") return Go(page_ - 1, "key PageUp\n");
    if (m == "home") return Go(0, "key Home\n");
    if (m == "intro") return Go(2, "click Intro\n");
    if (m == "tab") return "key Tab\n";
    if (m == "check") return "click Check\nanswer OK\n";
    if (m == "drag") return "drag Sun " + std::to_string(60 + Pick(r, 500)) + " " + std::to_string(60 + Pick(r, 300)) + "\n";
    if (m == "scroll") return std::string(Pick(r, 2) ? "key Down\n" : "key Up\n");
    if (m == "click") return "click " + PickOf(r, std::vector<std::string>{"Guide", "Story1", "Story2"}) + "\n";
    static const std::vector<std::vector<std::string>> items = {{"Rome", "Paris", "Madrid"},
                                                                {"Mars", "Venus", "Jupiter"},
                                                                {"54", "56", "64"}};
    const int q = Pick(r, 3);
    return "select Q" + std::to_string(q + 1) + " " + PickOf(r, items[static_cast<size_t>(q)]) + "\n";
  }

 private:
  std::string Go(int to, const std::string& how) {
    page_ = to;
    // Entering the gradient page shows its message box.
    return how + (to == 1 ? "wait 300\nanswer OK\n" : "wait 300\n");
  }
  int page_ = 0;
};

// The puzzle: one page of 25 lists, a check button that colours them and
// tells the score in a box, a clues window, an about box and a quit button
// that asks first (answered No).
class PuzzlePlay {
 public:
  std::string Start() const { return "wait 500\n"; }
  std::string Next(Rng& r) {
    static const std::vector<std::vector<std::string>> items = {{"Anna", "Bruno", "Carla", "Dario", "Elena"},
                                                                {"Apple", "Banana", "Cherry", "Grape", "Pear"},
                                                                {"Coffee", "Juice", "Milk", "Tea", "Water"},
                                                                {"Chess", "Music", "Painting", "Running", "Swimming"},
                                                                {"Cat", "Dog", "Fish", "Horse", "Parrot"}};
    switch (Pick(r, 12)) {
      case 0: return "click Check\nanswer OK\n";
      case 1: return "click About\nanswer OK\n";
      case 2: return "click Clues\nwait 500\nclosewindow Clues\n";
      case 3: return "click Quit\nanswer No\n";
      case 4: return "key Tab\n";
      case 5: return std::string(Pick(r, 2) ? "key Down\n" : "key Up\n");
      case 6: return "drag Heading " + std::to_string(40 + Pick(r, 560)) + " " + std::to_string(40 + Pick(r, 400)) + "\n";
      default: {
        const int box = Pick(r, 25);
        return "select Box" + std::to_string(box + 1) + " " + PickOf(r, items[static_cast<size_t>(box % 5)]) + "\n";
      }
    }
  }
};

// The script of `minutes` of play; `prefix` gets the same script cut after
// its first minute.
template <class Publication>
void MakeScripts(Publication play, unsigned seed, int minutes, std::string& whole, std::string& prefix) {
  Rng r(seed);
  std::uniform_int_distribution<int> pause(200, 12000);
  whole = play.Start();
  prefix.clear();
  long elapsed = 0;
  while (elapsed < minutes * 60000L) {
    whole += play.Next(r);
    const int p = pause(r);
    whole += "wait " + std::to_string(p) + "\n";
    elapsed += p;
    if (prefix.empty() && elapsed >= 60000L) prefix = whole + "close\n";
  }
  whole += "close\n";
  if (prefix.empty()) prefix = whole;
}

struct RunResult {
  int status = -1;
  long peakKb = 0;
  double seconds = 0;
  std::vector<std::string> errors;
  std::map<std::string, int> records;  // of the trace, by kind
};

double NowS() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

RunResult RunPlayer(const std::string& package, const std::string& script, int minutes, const std::string& work) {
  const std::string scriptPath = work + "/script.txt", tracePath = work + "/trace.txt";
  std::ofstream(scriptPath, std::ios::binary) << script;
  std::vector<std::string> args = {VL_VELLION, "--headless", "--timeout", std::to_string(minutes * 60 + 600),
                                   "--script", scriptPath, "--trace", tracePath, package};
  RunResult r;
  const double t0 = NowS();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  rusage use{};
  ::wait4(pid, &status, 0, &use);
  r.seconds = NowS() - t0;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.peakKb = use.ru_maxrss;
  std::istringstream trace(ReadAll(tracePath));
  for (std::string line; std::getline(trace, line);) {
    ++r.records[line.substr(0, line.find('\t'))];
    if (line.rfind("error\t", 0) == 0) r.errors.push_back(line);
  }
  return r;
}

template <class Publication>
bool Soak(const char* name, const std::string& package, unsigned seed, int minutes, const std::string& work) {
  std::string whole, prefix;
  MakeScripts(Publication(), seed, minutes, whole, prefix);
  const RunResult first = RunPlayer(package, prefix, 1, work);
  const RunResult all = RunPlayer(package, whole, minutes, work);
  size_t steps = 0;
  for (char c : whole) steps += c == '\n';
  std::printf("%s: %zu script steps, %d virtual minutes\n", name, steps, minutes);
  std::printf("  after the first minute  peak %8.1f MB  (exit %d, %.1f s real)\n", first.peakKb / 1024.0,
              first.status, first.seconds);
  std::printf("  at the end              peak %8.1f MB  (exit %d, %.1f s real)\n", all.peakKb / 1024.0, all.status,
              all.seconds);
  const double growth = first.peakKb > 0 ? 100.0 * (all.peakKb - first.peakKb) / first.peakKb : 0;
  std::printf("  growth %+.1f%% (goal: within 5%%)\n", growth);
  std::map<std::string, int> counted;
  for (const auto& e : all.errors) ++counted[e];
  std::printf("  trace records:");
  for (const auto& [kind, n] : all.records) std::printf(" %s %d", kind.c_str(), n);
  std::printf("\n  error records: %zu\n", all.errors.size());
  for (const auto& [text, n] : counted) std::printf("    %dx %s\n", n, text.c_str());
  return first.status == 0 && all.status == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int minutes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
  const unsigned seed = argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : 39u;
  char work[] = "/tmp/vl-bench-soak-XXXXXX";
  if (!::mkdtemp(work)) return 1;
  bool ok = Soak<SamplePlay>("sample", VL_SAMPLE_PACKAGE, seed, minutes, work);
  ok = Soak<PuzzlePlay>("puzzle", VL_PUZZLE_PACKAGE, seed, minutes, work) && ok;
  std::remove((std::string(work) + "/script.txt").c_str());
  std::remove((std::string(work) + "/trace.txt").c_str());
  ::rmdir(work);
  if (!ok) std::fprintf(stderr, "bench_soak: a run did not end as the publication closed (see the exit statuses)\n");
  return ok ? 0 : 1;
}
