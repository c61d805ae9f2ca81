// The printing commands of pictures and text files, the printer's
// orientation and the print dialog (PrintPage is the pages' own, in
// pages/cmd_printpage.cpp). Jobs go where Printers() says: a printer, or a
// PDF file.

#include "actions/CommandApi.h"
#include "actions/Vars.h"
#include "images/PictureCache.h"
#include "platform/WinPath.h"
#include "richtext/ArticleText.h"
#include "richtext/RichText.h"
#include "runtime/Global.h"
#include "runtime/MachineFiles.h"
#include "runtime/Package.h"
#include "services/Printing.h"

namespace vl {
namespace {

// A text file over 64 MiB is not printed (nor shown by an article).
constexpr qint64 kMaxPrintFileBytes = qint64{64} << 20;

QString BaseName(const AnsiString& path) {
  size_t cut = path.find_last_of("\\/:");
  return AnsiToQString(cut == AnsiString::npos ? path : path.substr(cut + 1));
}

// PrintImageFile and PrintImageFileWH: a picture that cannot be loaded
// prints nothing and reports nothing.
void PrintPictureFile(const AnsiString& name, int scale, double w, double h) {
  if (!AskPrinter(false)) return;
  TCachedPicture pic = ThePictureCache().GetPicture(name, true);
  if (!pic) return;
  if (!pic.picture->BadImage() && !pic.picture->IsEmpty()) {
    QString why;
    if (!PrintPicture(*pic.picture, BaseName(name), scale, w, h, &why)) ReportPrintFailure(why);
  }
  ThePictureCache().Unpin(pic.picture);
}

void DoPrintImageFile(CommandContext& c) { PrintPictureFile(c.Arg(1), PrintScaleOf(c.Arg(2)), 0, 0); }

void DoPrintImageFileWH(CommandContext& c) {
  PrintPictureFile(c.Arg(1), 0, PrintInchesOf(c.Arg(2)), PrintInchesOf(c.Arg(3)));
}

bool ReadTextFile(const AnsiString& name, std::string& data) {
  if (ThePackage().LoadEntryToMemory(name, data) == 0) return true;
  const std::string host = HostFilePath(name);
  if (host.empty()) return false;
  return MachineFiles().ReadWhole(host, data, kMaxPrintFileBytes) == 0;
}

bool HasTxtExtension(const AnsiString& name) {
  return name.size() >= 4 && SameTextInvariant(std::string_view(name).substr(name.size() - 4), ".txt");
}

// PrintTextFile and PrintDataFile: the file as an article would show it
// (RTF, or ".TXT" lines with their codes), across as many pages as it
// takes.
void DoPrintTextFile(CommandContext& c) {
  SetLastError("");
  const AnsiString& name = c.Arg(3);
  std::string data;
  if (name.empty() || !ReadTextFile(name, data)) {
    // Printing nothing without a word would look like success.
    ReportPrintFailure(AnsiToQString("\"" + name + "\"||" + ErrorText(2)));
    return;
  }
  int copies = PrintCopies();
  if (!PrintDialogBypassed()) {
    if (!AskPrinter(true)) return;
    copies = PrintCopies();
  }
  TVelRichText text;
  text.LoadText(HasTxtExtension(name) ? ConvertArticleText(data, false) : data);
  QString why;
  if (PrintRichText(text, AnsiToQString(c.Arg(1)), AnsiToQString(c.Arg(2)), BaseName(name), copies, &why) < 0)
    ReportPrintFailure(why);
}

void DoSetPrinterOrientation(CommandContext& c) {
  SetPrinterLandscape(SameTextInvariant(TrimView(c.Arg(1)), "Landscape"));
}

void DoPrintSetup(CommandContext& c) { SetVariable(c.Arg(1), AskPrinter(true) ? "True" : "False"); }

const CommandBinder kBind{{cmd::PrintImageFile, DoPrintImageFile},
                          {cmd::PrintImageFileWH, DoPrintImageFileWH},
                          {cmd::PrintTextFile, DoPrintTextFile},
                          {cmd::PrintDataFile, DoPrintTextFile},
                          {cmd::SetPrinterOrientation, DoSetPrinterOrientation},
                          {cmd::PrintSetup, DoPrintSetup}};

}  // namespace
}  // namespace vl
