// vlpack: list, extract and build packages, in the habits of unzip and tar.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "VlPack.h"
#include "runtime/Ansi.h"
#include "runtime/CodePage.h"
#include "runtime/MachineFiles.h"

namespace {

// Help text for every command. It is printed to stdout with status 0 when help is asked for, and
// to stderr with the usage status when vlpack is run with no arguments.
const char kHelp[] = R"(usage: vlpack COMMAND [OPTIONS]

Inspect, extract and build publication packages: the block of files and the
directory appended to a publication's executable, to the player, or stored
alone as a .pkg file. list, extract and check also take a disc image (.iso,
or .cue with its .bin): they read the publication on the disc, as the player
would play it, straight from the image.

  vlpack list FILE [--chained] [--codepage N]
      Prints the directory header (run mode, start page, test strings,
      publication kind, single instance, display mode, splash and preview
      pictures) and every entry: type, size, stored size, compressed or raw,
      offset, picture width x height and alpha, name. Entries are shown in
      directory order; an entry hidden by a later one of the same name is
      marked "shadowed".

  vlpack extract FILE [-C DIR] [--chained] [--codepage N] [ENTRY...]
      Writes the entries (all, or those named) under DIR (default: the
      current folder). Each name becomes a relative path: the text up to the
      last ":" (a drive letter, "embedded:") is dropped, "\" and "/" separate
      folders, empty and "." parts are skipped, and a name with a ".." part
      is refused. The data is byte for byte what the player reads; of two
      entries with the same name, the one the player finds (the later one)
      is written.

  vlpack build -o OUT [--host EXE] [--files-only] [--codepage N] [HEADER OPTIONS]
               [NAME OPTIONS] DIR
      Packs DIR: DIR/RUNTIME.PUB as the publication text (type 1) and every
      other file of DIR and its sub-folders (names beginning with "." are
      left out). A folder without RUNTIME.PUB is refused unless --files-only
      is given. A file is stored under its path relative to DIR with "\"
      separators unless a name option says otherwise. Its type comes from
      its extension:
          .bmp .jpg .jpeg .jpe .png .gif .ico .wmf .emf .tif .tiff  3 picture
          .rtf  2 rich text        .wav  4 sound
          .ttf .otf .ttc .fon .fnt  6 font
          .dll .so  10 plug-in library (Windows and Linux builds)
          anything else  0 (reached by name only)
      Files are compressed with zlib, except those already compressed
      (.jpg .jpeg .jpe .png .gif .zip .gz .mp3 .ogg) and empty files, which
      are stored raw.

      --host EXE            append the package to a copy of EXE; all offsets
                            are computed for that position
      --files-only          pack a folder without RUNTIME.PUB: a package of
                            files only, which the player cannot start;
                            refused when the folder has a RUNTIME.PUB
      Header options:
      --build-stamp N       BuildStamp (default 0)
      --run-mode N          0 normal, 1 page test, 2 test run, 3 test run
                            from --start-page
      --start-page N        first page of a test run (implies --run-mode 3)
      --debug-folder TEXT   test strings, written when the run mode is not 0:
      --function-folder TEXT    debugger library folder, function-file folder,
      --media-folder TEXT       media tool-bar picture folder, application
      --icon-file TEXT          icon file
      --kind KIND           window (0, default), screensaver (1), tray (2)
      --single-instance     only one copy of the publication may run
      --display WxHxBITS    switch the display to this mode (windows only)
      --splash NAME         splash picture
      --preview NAME        screen-saver preview picture
      --chained             the short directory form of a .pkg loaded by
                            another publication (no kind, single-instance,
                            display or splash fields)
      Name options (FILE is a path relative to DIR, with "/" separators):
      --prefix TEXT         store every file as TEXT\relative\path, as the
                            author's machine had it (e.g. 'C:\pub')
      --name FILE=NAME      store FILE under NAME; repeat to store a file
                            under several names (several files may share one
                            name: the last one given wins in the player)
      --embedded FILE       store FILE as embedded:\\\ followed by its file name
      --type FILE=N         store FILE with type N
      --startup FILE        store FILE as a start-up file (type 11)
      --raw FILE            store FILE raw
      --compress FILE       compress FILE even if it looks compressed
      --compress-images     compress JPEG and PNG pictures too
      --level N             zlib level 0-9 (default 9)

  vlpack check [--json] [--safe] [--codepage N] FILE
      Reads the package at the end of FILE and its publication as the player
      does and parses every action text without running anything. Reports
      every command used (how often and where; built, not built in this
      build, or limited on this system), files named by file arguments and
      object keys that are neither in the package nor found by the player,
      package entries nothing names, pages and objects named by commands
      that do not exist (names built from variables: not checkable), actions
      that do not parse, the package's plug-ins and whether they load here,
      and a one-line verdict. --json writes one JSON document instead
      (verdict, summary, reasons, counts, commands, findings). --safe checks
      as "vellion --safe" plays: the commands safe mode refuses are limits
      and plug-ins are not loaded.
      Exit status: 0 plays fully, 1 plays with limits, 2 will not start
      (also a usage error), 3 FILE could not be read.

  vlpack --help            this text

Names and texts are UTF-8 on this side and in the publication's Windows code
page inside the package, as the player reads them: the code page it names
(its objects' font character sets, its rich texts' \ansicpg), else the one
its texts show, else Windows-1252. --codepage N (list, extract, build,
check) names it instead; list and check say which one was taken and why.
Exit status: 0 on success, 1 when something failed (the message says what),
2 for a usage error.
)";

}  // namespace

// Returns 1, the general failure status, which main also returns when a command throws.
int vlpack::Fail(const std::string& message) {
  std::fprintf(stderr, "vlpack: %s\n", message.c_str());
  return 1;
}

int vlpack::TakeCodePage(std::vector<std::string>& args) {
  // Resets the option first, so a run without "--codepage" gets 0 and leaves the choice to the
  // package itself.
  vl::SetCodePageOption(0);
  // Every occurrence is handled and each one overwrites the option, so with "--codepage 1251
  // --codepage 932" the code page 932 is used.
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--codepage") continue;
    char* end = nullptr;
    // strtol runs only when a value follows. Otherwise n is 0 and `end` stays null.
    const long n = i + 1 < args.size() ? std::strtol(args[i + 1].c_str(), &end, 10) : 0;
    // The missing-value test comes first, so `*end` is never read while `end` is null. A non-zero
    // `*end` means text after the digits: for "1251x", `end` points at 'x' and the value is
    // refused. An empty value parses to 0 and fails n <= 0.
    if (i + 1 >= args.size() || *end || n <= 0 || n > 65535 || !vl::IsKnownCodePage(static_cast<int>(n)))
      return Usage("--codepage takes a Windows code page such as 1251 or 932");
    vl::SetCodePageOption(static_cast<int>(n));
    // Both the option and its value are removed, so the command never sees them.
    args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
    // Steps back so the next pass looks at the same index, which now holds the argument after the
    // removed pair. At index 0, size_t wraps to its maximum and ++i brings it back to 0. For
    // {"a","--codepage","932","b"}, the list becomes {"a","b"} and the next test is on "b".
    --i;
  }
  return 0;
}

void vlpack::UseCodePageOf(const std::string& file) {
  // Only the chosen code page is applied. The option (0 when absent) is passed along so it can
  // take priority over what the file shows.
  vl::ApplyCodePage(vl::ChooseCodePageOfFile(file, vl::CodePageOption()));
}

// Returns kUsageError (2), the same status main uses for no arguments and for an unknown command.
int vlpack::Usage(const std::string& message) {
  std::fprintf(stderr, "vlpack: %s (try vlpack --help)\n", message.c_str());
  return kUsageError;
}

int main(int argc, char** argv) {
  // Installed before any argument handling or command runs.
  vl::InstallDesktopMachine();
  // Drops the program name, so args[0] is the command.
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::fputs(kHelp, stderr);
    return vlpack::kUsageError;
  }
  const std::string cmd = args[0];
  args.erase(args.begin());
  // Help asked for as the command itself goes to stdout with success, unlike the bare call above.
  if (cmd == "--help" || cmd == "-h" || cmd == "help") {
    std::fputs(kHelp, stdout);
    return 0;
  }
  // A help flag anywhere after the command wins over the command. That includes a flag standing
  // where an option value would go, such as "--name -h".
  for (const auto& a : args)
    if (a == "--help" || a == "-h") {
      std::fputs(kHelp, stdout);
      return 0;
    }
  // Any std::exception from option handling or a command is turned into "vlpack: MESSAGE" and
  // status 1 by Fail.
  try {
    // Only these three commands have "--codepage" removed here. check receives its arguments with
    // the option still in place.
    if (cmd == "list" || cmd == "extract" || cmd == "build")
      if (int rc = vlpack::TakeCodePage(args)) return rc;
    if (cmd == "list" || cmd == "extract") {
      // Runs after the code page option is removed, so the disc search sees only the command's own
      // arguments. On failure its message has already been written and the status is returned.
      if (int rc = vlpack::OpenDiscArgument(args)) return rc;
      const int rc = cmd == "list" ? vlpack::CmdList(args) : vlpack::CmdExtract(args);
      // Called once the command has returned, so the command can still read the temporary folder.
      vlpack::CloseDisc();
      return rc;
    }
    if (cmd == "build") return vlpack::CmdBuild(args);
    if (cmd == "check") return vlpack::CmdCheck(args);
  } catch (const std::exception& e) {
    return vlpack::Fail(e.what());
  }
  // Reached only when the command matches none of the names above, because every known command
  // returns inside the try.
  std::fprintf(stderr, "vlpack: unknown command \"%s\" (try vlpack --help)\n", cmd.c_str());
  return vlpack::kUsageError;
}
