// PrintPage: pages of the publication on the printer, one job each, titled
// with the page's name. Without "Final" a page prints as the window shows it
// (its picture, fitted to the paper); with "Final" it is drawn object by
// object onto the printer, so text and shapes keep the printer's
// resolution.

#include "actions/CommandApi.h"
#include "pages/PageView.h"
#include "pages/RT_Main.h"
#include "pages/VLPageList.h"
#include "runtime/Global.h"
#include "services/Printing.h"

namespace vl {
namespace {

bool PrintFinal(TPageView& view, int index, const QString& title, QString& why) {
  TPrintJob job(title);
  if (!job.Begin()) {
    why = job.Error();
    return false;
  }
  const QSize page = job.PageSize();
  int w = std::max(1, view.width()), h = std::max(1, view.height());
  FitToPage(page.width(), page.height(), w, h);
  QPainter& p = job.Painter();
  p.save();
  p.translate((page.width() - w) / 2, (page.height() - h) / 2);
  p.scale(static_cast<double>(w) / std::max(1, view.width()), static_cast<double>(h) / std::max(1, view.height()));
  p.setClipRect(QRect(QPoint(0, 0), view.size()));
  view.PaintPageTo(p, index);
  p.restore();
  if (!job.Finish(1)) {
    why = job.Error();
    return false;
  }
  return true;
}

void DoPrintPage(CommandContext& c) {
  TWorkForm* form = WorkForm();
  TVLPageNavigator* nav = ActivePages();
  auto* view = form ? static_cast<TPageView*>(form->PageArea()) : nullptr;
  if (!nav || !view) return;
  if (!AskPrinter(false)) return;
  const bool final = SameTextInvariant(TrimView(c.Arg(2)), "Final");
  const std::string_view which = TrimView(c.Arg(1));
  std::vector<AnsiString> names;
  std::vector<int> indexes;
  if (which.empty() || SameTextInvariant(which, "Current")) {
    indexes.push_back(nav->PageIndex());
  } else if (SameTextInvariant(which, "All")) {
    for (int i = 1; i < nav->PageCount(); ++i) indexes.push_back(i);
  } else {
    size_t pos = 0;
    AnsiString one;
    while (NextField(which, pos, '|', false, one)) names.push_back(AnsiString(TrimView(one)));
  }
  // Names are looked up as the pages print, so a missing one stops the
  // action after the pages before it.
  const size_t count = names.empty() ? indexes.size() : names.size();
  for (size_t k = 0; k < count; ++k) {
    int index = names.empty() ? indexes[k] : nav->Pages().FindPage(names[k]);
    if (!names.empty() && index < 1) {
      c.Fail(ErrPageNotFound, names[k]);
      return;
    }
    const TVLPage* page = nav->Pages().Page(index);
    if (!page) continue;
    const QString title = AnsiToQString(page->name);
    QString why;
    const bool ok = final ? PrintFinal(*view, index, title, why) : PrintImage(view->RenderPage(index), title, &why);
    if (!ok) {
      ReportPrintFailure(why);
      return;
    }
  }
}

const CommandBinder kBind{{cmd::PrintPage, DoPrintPage}};

}  // namespace
}  // namespace vl
