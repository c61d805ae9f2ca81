// vlpack check: will this publication play here, and what will not? The
// checking itself is the player's (app/PublicationCheck.h); this is its
// command line.
#include <cstdio>

#include "VlPack.h"
#include "app/PublicationCheck.h"
#include "runtime/Ansi.h"
#include "runtime/CodePage.h"

// Takes --codepage out of the arguments first, then reads --json, --safe and exactly one FILE.
// Returns CheckExitStatus of the report.
int vlpack::CmdCheck(const std::vector<std::string>& given) {
  std::vector<std::string> args = given;
  if (int rc = TakeCodePage(args)) return rc;
  bool json = false;
  vl::TCheckOptions options;
  options.codePage = vl::CodePageOption();
  std::string file;
  for (const auto& a : args) {
    if (a == "--json") {
      json = true;
    } else if (a == "--safe") {
      options.safeMode = true;
    } else if (!a.empty() && a[0] == '-') {
      return Usage("check: unknown option " + a);
    } else if (file.empty()) {
      file = a;
    } else {
      return Usage("check takes one FILE");
    }
  }
  if (file.empty()) return Usage("check needs a FILE");
  const std::string shown = file;
  std::vector<std::string> discArg = {file};
  // A disc image argument is replaced by the path of the publication chosen on it. The code 1 from
  // that step becomes exit status 3.
  if (int rc = OpenDiscArgument(discArg)) return rc == 1 ? 3 : rc;
  file = discArg[0];
  UseCodePageOf(file);
  const vl::TCheckReport report = vl::CheckPublication(vl::Utf8ToAnsi(file), options);
  // An unreadable file still has its reason printed on stderr. JSON output is then written anyway,
  // while text output is skipped.
  if (!report.readable) {
    // The player's own message, its line breaks as "; ".
    std::string why;
    for (char c : vl::AnsiToUtf8(report.readError)) {
      if (c == '\r') {
        if (!why.empty() && why.back() != ' ') why += "; ";
        continue;
      }
      why.push_back(c);
    }
    std::fprintf(stderr, "vlpack: %s: %s\n", shown.c_str(), why.c_str());
  }
  if (json)
    vl::WriteCheckReportJson(report, [](std::string_view piece) { std::fwrite(piece.data(), 1, piece.size(), stdout); });
  else if (report.readable)
    std::fputs(vl::CheckReportText(report).c_str(), stdout);
  // Releases any disc opened above once the report has been printed.
  CloseDisc();
  return vl::CheckExitStatus(report);
}
