/*
 * Reads only the settings head of a package's RUNTIME.PUB into a TPublicationFrame, without
 * building a publication. The path form opens the package, runs the package form and closes the
 * package again. The package form resets the result, takes the display-switch flag from the
 * header, and scans lines until the first page or object key. Where a setting repeats, the last
 * SCREENWIDTH, SCREENHEIGHT, WINDOWSTYLE, SCREENAUTOSIZE and TITLE value is kept.
 */
#include "runtime/PublicationFrame.h"

#include "runtime/Ansi.h"
#include "runtime/Global.h"
#include "runtime/Package.h"
#include "runtime/Publication.h"
#include "runtime/PublicationKeys.h"
#include "runtime/PublicationLines.h"

namespace vl {

bool ReadPublicationFrame(const std::string& packagePath, TPublicationFrame& out) {
  out = TPublicationFrame();
  TPackage package;
  if (package.ReadPackage(Utf8ToAnsi(packagePath)) != kPackageOpen) return false;
  const bool ok = ReadPublicationFrame(package, out);
  package.ClosePackage(false);
  return ok;
}

bool ReadPublicationFrame(TPackage& package, TPublicationFrame& out) {
  out = TPublicationFrame();
  if (!package.IsOpen()) return false;
  bool ok = false;
  out.asksDisplayMode = package.Header().ChangeDisplay == 1;
  if (LibRec* entry = package.FindEntry("RUNTIME.PUB")) {
    if (std::unique_ptr<ByteSource> src = package.OpenEntryReader(*entry)) {
      TPublicationLines lines(*src, entry->DataSize(), {}, kPublicationChunk, kMaxPublicationText);
      // ok becomes true as soon as the entry opens, even if the text is empty or a read error ends
      // the loop early.
      ok = true;
      std::string_view line;
      while (lines.Next(line) == TPublicationLines::kLine) {
        const size_t eq = line.find('=');
        // The name keeps its "=", as key-table names do; a line without one is looked up whole.
        const std::string_view name = eq == std::string_view::npos ? line : line.substr(0, eq + 1);
        const TKeyInfo* key = FindPublicationKey(TrimView(name));
        if (!key) continue;
        // The settings end where the pages begin.
        if (key->group == TKeyGroup::Page || key->group == TKeyGroup::Object) break;
        const std::string_view value = eq == std::string_view::npos ? std::string_view() : line.substr(eq + 1);
        switch (key->id) {
          case TPubKey::ScreenWidth: out.width = ReadPublicationInteger(value); break;
          case TPubKey::ScreenHeight: out.height = ReadPublicationInteger(value); break;
          case TPubKey::WindowStyle: out.windowStyle = ReadPublicationInteger(value); break;
          case TPubKey::ScreenAutoSize: out.autoSize = ReadPublicationYesNo(value); break;
          case TPubKey::Title: out.title = std::string(TrimView(value)); break;
          default: break;
        }
      }
    }
  }
  return ok;
}

}  // namespace vl
