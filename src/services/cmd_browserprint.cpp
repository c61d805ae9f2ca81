// BrowserPrint: a web-browser object's page as one print job. It is the
// printing's command, not the object's: the objects lie below the printing
// and never reach it (the other browser commands are objects/cmd_browser.cpp).
#include <QFile>
#include <algorithm>

#include "actions/CommandApi.h"
#include "actions/Vars.h"
#include "objects/ObjCommands.h"
#include "objects/ObjWebBrowser.h"
#include "runtime/Global.h"
#include "runtime/Messages.h"
#include "services/Printing.h"

namespace vl {
namespace {

// How long the page may take to finish loading before it is printed as it
// stands.
constexpr int kPrintReadyMs = 15000;

// The job's title: the page's title, else the file name of its address.
QString PrintTitle(const TVellionWebBrowser& b) {
  if (!TrimView(b.PageTitle()).empty()) return AnsiToQString(b.PageTitle());
  const AnsiString& url = b.URL();
  const size_t cut = url.find_last_of("/\\:");
  const AnsiString name = cut == AnsiString::npos ? url : url.substr(cut + 1);
  return AnsiToQString(name.empty() ? b.Name() : name);
}

// One job of the page as the engine lays it out for the player's printer: a
// PDF job gets the engine's document as it is (its text stays text), a
// printer is printed on by the engine.
bool PrintShownPage(TVellionWebBrowser& b, QString& why) {
  TPrintJob job(PrintTitle(b));
  QString pdfFile;
  if (!job.BeginDocument(pdfFile)) {
    why = job.Error();
    return false;
  }
  QByteArray pdf;
  if (!b.Pane() || !b.Pane()->PdfDocument(PrinterPageLayout(), pdf, why)) return false;
  const int pages = std::max(1, PdfPageCount(pdf));
  if (!pdfFile.isEmpty()) {
    QFile f(pdfFile);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(pdf) != pdf.size() || !f.flush()) {
      why = QStringLiteral("Cannot write %1.").arg(pdfFile);
      return false;
    }
    f.close();
  } else if (!b.Pane() || !b.Pane()->PrintOn(ThePrinter(), why)) {
    if (why.isEmpty()) why = QStringLiteral("The page is no longer shown.");
    return false;
  }
  if (!job.FinishDocument(pages)) {
    why = job.Error();
    return false;
  }
  return true;
}

// BrowserPrint (object, [option]): "NoPrompt" (or the object's SilentMode)
// prints without the print dialog; "PrintPreview" and no option ask first.
// Cancelling prints nothing.
void DoBrowserPrint(CommandContext& c) {
  TFoundObject f = CommandObject(c);
  auto* b = f ? dynamic_cast<TVellionWebBrowser*>(f.object) : nullptr;
  if (!b) return;
  // A browser object without a pane (no engine): message 348.
  TWebPane* pane = b->Pane();
  if (!pane) {
    SetLastError(Msg(348));
    return;
  }
  const std::string_view option = TrimView(c.Arg(2));
  const bool preview = SameTextInvariant(option, "PrintPreview");
  const bool ask = preview || !(b->SilentMode || SameTextInvariant(option, "NoPrompt"));
  pane->WaitReady(kPrintReadyMs);
  if (!b->Pane()) return;
  if (ask && !AskPrinter(true)) return;
  QString why;
  if (!b->Pane()) why = QStringLiteral("The page is no longer shown.");
  if (!why.isEmpty() || !PrintShownPage(*b, why)) ReportPrintFailure(why);
}

const CommandBinder kBind{
    {cmd::BrowserPrint, DoBrowserPrint},
};

}  // namespace
}  // namespace vl
