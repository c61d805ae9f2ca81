// The option table of `vellion`: what it accepts, what it refuses, and the
// help and usage made from it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "app/ProgramOptions.h"

namespace {

// Splits a command line on blanks into argv (argv[0] "vellion" added).
struct Argv {
  // The pointers are taken only after every word is in `words`, so no later reallocation of
  // `words` can move the strings under them; the trailing nullptr keeps the argv convention that
  // argv[argc] is null.
  explicit Argv(const std::string& line) {
    words.push_back("vellion");
    std::istringstream in(line);
    for (std::string w; in >> w;) words.push_back(w);
    for (auto& w : words) ptrs.push_back(w.data());
    ptrs.push_back(nullptr);
  }
  // Counts the words, "vellion" included, but not the closing nullptr.
  int argc() const { return static_cast<int>(words.size()); }
  // Non-const because ParseCommandLine takes char**; std::string::data() gives writable chars.
  char** argv() { return ptrs.data(); }
  std::vector<std::string> words;
  std::vector<char*> ptrs;
};

// Builds a fresh argv for each call; `cl` and `error` are the caller's and are handed on as they
// are.
bool Parse(const std::string& line, vl::TCommandLine& cl, std::string& error) {
  Argv a(line);
  return vl::ParseCommandLine(a.argc(), a.argv(), cl, error);
}

// Every line must be refused, and the message must start with the expected text, so a short
// expectation such as "--zoom takes" stands for the whole message.
TEST(ProgramOptions, RefusesOptionsThatWouldBeIgnored) {
  const struct {
    const char* line;
    const char* error;
  } kCases[] = {
      {"--script s.txt p.pkg", "--script works only with --headless"},
      {"--timeout 5 p.pkg", "--timeout works only with --headless"},
      {"--screenshot a.png p.pkg", "--screenshot works only with --headless"},
      {"--dump-vars v.txt p.pkg", "--dump-vars works only with --headless"},
      {"--channel p.pkg", "--channel works only with --headless"},
      // The check looks at the whole line, not at the order.
      {"--script s.txt --headless --eval a.act", "--script cannot be used with --eval"},
      {"--safe --eval a.act", "--safe cannot be used with --eval"},
      {"--keyboard --eval a.act", "--keyboard cannot be used with --eval"},
      {"--safe-unconfined --eval a.act", "--safe-unconfined cannot be used with --eval"},
      {"--headless --timeout soon p.pkg", "--timeout takes a number of seconds, not soon"},
      {"--headless --timeout -1 p.pkg", "--timeout takes a number of seconds, not -1"},
      {"--headless --trace", "--trace needs FILE"},
      // The screen's options need a screen.
      {"--headless --platform xcb p.pkg", "--platform cannot be used with --headless"},
      {"--headless --display-switch p.pkg", "--display-switch cannot be used with --headless"},
      {"--headless --zoom fit p.pkg", "--zoom fit cannot be used with --headless"},
      {"--zoom 2 --eval a.act", "--zoom cannot be used with --eval"},
      {"--platform xcb --eval a.act", "--platform cannot be used with --eval"},
      {"--zoom 0 p.pkg", "--zoom takes \"fit\" or a factor from 0.25 to 8, not 0"},
      {"--zoom 9 p.pkg", "--zoom takes"},
      {"--zoom big p.pkg", "--zoom takes"},
      {"--zoom p.pkg", "--zoom takes"},
      {"--bogus p.pkg", "unknown option --bogus"},
      {"-x p.pkg", "unknown option -x"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.line);
    vl::TCommandLine cl;
    std::string error;
    EXPECT_FALSE(Parse(c.line, cl, error));
    // rfind(prefix, 0) searches only from position 0, so it returns 0 exactly when `error` begins
    // with the expected text, and npos otherwise.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
  }
}

TEST(ProgramOptions, ReadsOptionsFileAndArgs) {
  vl::TCommandLine cl;
  std::string error;
  // The trailing "--timeout" comes after the file name p.pkg, so it is not read as an option: it
  // lands in args beside "/Kx".
  ASSERT_TRUE(Parse("--headless --trace t.txt --script s.txt --timeout 2.5 --channel p.pkg /Kx --timeout", cl, error))
      << error;
  EXPECT_TRUE(cl.play.headless);
  EXPECT_TRUE(cl.play.channel);
  EXPECT_EQ(cl.play.tracePath, "t.txt");
  EXPECT_EQ(cl.play.scriptPath, "s.txt");
  EXPECT_EQ(cl.play.timeoutSeconds, 2.5);
  EXPECT_EQ(cl.play.packagePath, "p.pkg");
  // Options end at FILE: the rest is the publication's.
  EXPECT_EQ(cl.play.args, (std::vector<std::string>{"/Kx", "--timeout"}));

  // Without --timeout a headless run still ends.
  ASSERT_TRUE(Parse("--headless p.pkg", cl, error));
  // No --timeout given, so the table's default for headless runs fills in.
  EXPECT_EQ(cl.play.timeoutSeconds, vl::kDefaultHeadlessTimeoutSeconds);
  // ... unless it waits for other programs on its channel, in real time.
  ASSERT_TRUE(Parse("--headless --channel p.pkg", cl, error));
  // With --channel the default is negative: no time limit at all.
  EXPECT_LT(cl.play.timeoutSeconds, 0);
  ASSERT_TRUE(Parse("--headless --channel --timeout 0 p.pkg", cl, error));
  // An explicit 0 is kept even with --channel; a negative value can only come from the default,
  // since "--timeout -1" is refused above.
  EXPECT_EQ(cl.play.timeoutSeconds, 0);
  // "--" ends the options; "-" alone is a file name.
  ASSERT_TRUE(Parse("-- --script", cl, error));
  EXPECT_EQ(cl.play.packagePath, "--script");
  ASSERT_TRUE(Parse("-", cl, error));
  EXPECT_EQ(cl.play.packagePath, "-");
  // The trace goes with --eval as well as with playing, windowed or not.
  ASSERT_TRUE(Parse("--trace t.txt --eval a.act", cl, error));
  EXPECT_EQ(cl.evalPath, "a.act");
  ASSERT_TRUE(Parse("--trace t.txt p.pkg", cl, error));
  // Safe mode plays windowed or headless.
  ASSERT_TRUE(Parse("--safe p.pkg", cl, error));
  EXPECT_TRUE(cl.play.safe);
  ASSERT_TRUE(Parse("--headless --safe p.pkg", cl, error));
  EXPECT_TRUE(cl.play.safe && cl.play.headless);
  // Plain --safe keeps the confinement; only --safe-unconfined sets `unconfined`.
  EXPECT_FALSE(cl.play.unconfined);
  // Without the system's sandbox: an explicit choice of its own.
  ASSERT_TRUE(Parse("--headless --safe-unconfined p.pkg", cl, error));
  EXPECT_TRUE(cl.play.safe && cl.play.unconfined);
  // The screen's options; a headless zoom scales the screenshot.
  ASSERT_TRUE(Parse("--zoom 1.5 --platform wayland --display-switch p.pkg", cl, error)) << error;
  EXPECT_EQ(cl.play.zoom, 1.5);
  EXPECT_FALSE(cl.play.zoomFit);
  EXPECT_EQ(cl.play.platform, "wayland");
  EXPECT_TRUE(cl.play.displaySwitch);
  ASSERT_TRUE(Parse("--zoom fit p.pkg", cl, error)) << error;
  EXPECT_TRUE(cl.play.zoomFit);
  // "fit" sets zoomFit and leaves the factor at 0 rather than choosing one.
  EXPECT_EQ(cl.play.zoom, 0);
  ASSERT_TRUE(Parse("--headless --zoom 2 p.pkg", cl, error)) << error;
  EXPECT_EQ(cl.play.zoom, 2);
  // Keyboard access too.
  ASSERT_TRUE(Parse("--keyboard p.pkg", cl, error));
  EXPECT_TRUE(cl.play.keyboard);
  ASSERT_TRUE(Parse("--headless --keyboard p.pkg", cl, error));
  EXPECT_TRUE(cl.play.keyboard && cl.play.headless);
}

// Only the listed spellings of yes count, in any letter case ("YES", "On"); "11" is off, so the
// value is read as a word, not a number.
TEST(ProgramOptions, KeyboardAccessFromTheEnvironment) {
  const struct {
    const char* value;  // nullptr: unset
    bool on;
  } cases[] = {{nullptr, false}, {"1", true}, {"YES", true}, {"true", true}, {"On", true},
               {"0", false},     {"no", false}, {"", false},   {"11", false}};
  for (const auto& c : cases) {
    // The last argument 1 overwrites the value the previous case left.
    if (c.value)
      setenv("VELLION_KEYBOARD", c.value, 1);
    else
      unsetenv("VELLION_KEYBOARD");
    EXPECT_EQ(vl::KeyboardAccessFromEnvironment(), c.on) << (c.value ? c.value : "(unset)");
  }
  // Unset again so later tests start without the variable.
  unsetenv("VELLION_KEYBOARD");
}

// An option used alone is reported in `alone`: "--help --bogus" still succeeds, so the unknown
// option after it does not fail the parse, and --headless beside --list-commands does not either.
TEST(ProgramOptions, HelpOptionsActAtOnce) {
  const struct {
    const char* line;
    vl::TOptionId id;
  } kCases[] = {
      {"-h", vl::TOptionId::Help},
      {"--help --bogus", vl::TOptionId::Help},
      {"--version", vl::TOptionId::Version},
      {"--headless --list-commands", vl::TOptionId::ListCommands},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.line);
    vl::TCommandLine cl;
    std::string error;
    ASSERT_TRUE(Parse(c.line, cl, error)) << error;
    ASSERT_TRUE(cl.alone.has_value());
    EXPECT_EQ(*cl.alone, c.id);
  }
}

TEST(ProgramOptions, HelpAndUsageComeFromTheTable) {
  const std::string help = vl::HelpText();
  const std::string usage = vl::UsageText();
  for (const auto& o : vl::ProgramOptionTable()) {
    SCOPED_TRACE(o.name);
    // Each option has a help line that starts with two blanks and then "alias, name", or just the
    // name when it has no alias.
    EXPECT_NE(help.find(std::string("  ") + (o.alias ? std::string(o.alias) + ", " : "") + o.name),
              std::string::npos);
    if (o.use != vl::TOptionUse::Alone) {
      // In the usage an option shows in brackets with its value name, e.g. "[--timeout SECONDS]";
      // a Mode option shows bare, and an Alone option is not checked in the usage.
      std::string synopsis = std::string("[") + o.name + (o.value ? std::string(" ") + o.value : "") + "]";
      if (o.use == vl::TOptionUse::Mode) synopsis = o.name;
      EXPECT_NE(usage.find(synopsis), std::string::npos) << usage;
    }
  }
  // The help states the default timeout as a number.
  EXPECT_NE(help.find("default 600"), std::string::npos);
  // Both fit a terminal of 80 columns.
  for (const std::string* text : {&help, &usage}) {
    std::istringstream in(*text);
    // At most 79 characters per line, so a line never fills all 80 columns and wraps.
    for (std::string line; std::getline(in, line);) EXPECT_LE(line.size(), 79u) << line;
  }
}

// Each CR, CRLF and lone LF ends a line, and a pair of CRs yields a single newline; the result
// always ends in exactly one newline, even for empty input.
TEST(ProgramOptions, MessagesAreWrittenAsLines) {
  const struct {
    const char* in;
    const char* out;
  } kCases[] = {
      {"Impossibile accedere a questa risorsa.\r\rErrore di lettura disco!",
       "Impossibile accedere a questa risorsa.\nErrore di lettura disco!\n"},
      {"one\r\ntwo\nthree\r", "one\ntwo\nthree\n"},
      {"single", "single\n"},
      {"", "\n"},
  };
  for (const auto& c : kCases) EXPECT_EQ(vl::MessageLines(c.in), c.out) << c.in;
}

}  // namespace
