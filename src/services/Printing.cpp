/*
 * Routes print jobs to where the machine lets them go, and runs them. The machine's PrintHost
 * picks the target: nothing on the null machine, a freshly named PDF in one folder, or on the
 * desktop a system printer, the dialog's print-to-file or a PDF the user picks. One shared
 * QPrinter keeps the print dialog's choices between jobs, and AskPrinter shows that dialog unless
 * the bypass flag is on. A TPrintJob prepares the target, paints pages or lets a caller write the
 * PDF, then checks and commits the file, abandoning it on any failure. Picture fitting, scale and
 * inch parsing, one-page pictures and paged rich text with bands build on these.
 */
#include "services/Printing.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QAbstractTextDocumentLayout>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPageLayout>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStandardPaths>
#include <QTextDocument>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "actions/Vars.h"
#include "images/VL_ImageLib.h"
#include "richtext/RichText.h"
#include "runtime/Host.h"
#include "runtime/MachineFiles.h"
#include "runtime/Trace.h"
#include "windows/DialogDriver.h"
#include "windows/FileDialogs.h"
#include "windows/UserDialog.h"

namespace vl {

// ---------------------------------------------------------------------------
// Hosts.

namespace {

// The null machine's: there is nowhere to print, so nothing reaches the
// disk or a printer.
class NoPrintHost final : public PrintHost {
 public:
  // False makes PrepareTarget fail with "There is no printer to print on."
  bool Target(QPrinter&, const QString&, QString& pdfPath) override {
    pdfPath.clear();
    return false;
  }
};

// What a title may become as a file name: no folders, no control
// characters, not hidden.
QString FileNameOf(const QString& title) {
  // Example: `../Report: Q1` becomes `.._Report_ Q1`, then loses its leading dots and becomes
  // `_Report_ Q1.pdf`. The cut to 100 characters comes before the extension is added, and an empty
  // result becomes print.pdf.
  QString s;
  for (QChar ch : title) s += (ch == '/' || ch == '\\' || ch.unicode() < 32 || ch == ':') ? QChar('_') : ch;
  s = s.trimmed();
  while (s.startsWith('.')) s.remove(0, 1);
  if (s.size() > 100) s.truncate(100);
  if (s.isEmpty()) s = QStringLiteral("print");
  if (!s.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) s += QStringLiteral(".pdf");
  return s;
}

// "a.pdf", "a-2.pdf", "a-3.pdf" ...
QString NumberedName(const QString& path, int n) {
  // Cuts the last four characters, so it must be given names ending in .pdf, as FileNameOf's are.
  // An n of 1 or less keeps the name, which makes it Place's first try.
  if (n <= 1) return path;
  return path.left(path.size() - 4) + QStringLiteral("-%1.pdf").arg(n);
}

// Only under a PdfFolderPrintHost does Place look for a free name instead of committing at the
// target.
bool PdfNamesUnique() { return dynamic_cast<PdfFolderPrintHost*>(&Printers()) != nullptr; }

}  // namespace

PrintHost& Machine::Printers() { return NullPartOr<PrintHost, NoPrintHost>(Find(&MachineParts::printers)); }

// When asked, the folder is made first with owner-only access; an empty folder means the current
// one. The first name not on the disk is taken (a.pdf, a-2.pdf, up to a-99999.pdf). Place checks
// again as it commits, since a file can appear meanwhile, and PrepareTarget sets the file name.
bool PdfFolderPrintHost::Target(QPrinter& printer, const QString& title, QString& pdfPath) {
  if (makeFolder_ && !folder_.isEmpty()) ::mkdir(QFile::encodeName(folder_).constData(), 0700);
  const QDir dir(folder_.isEmpty() ? QDir::currentPath() : folder_);
  const QString wanted = dir.absoluteFilePath(FileNameOf(title));
  pdfPath = wanted;
  for (int n = 2; QFileInfo::exists(pdfPath) && n < 100000; ++n) pdfPath = NumberedName(wanted, n);
  printer.setOutputFormat(QPrinter::PdfFormat);
  return true;
}

// Tried in order: a print-to-file name from the dialog; a valid named native printer, which leaves
// pdfPath empty; the default printer, else the first listed; and with no printer at all, a save
// dialog, where cancelling or an empty answer means no target.
bool SystemPrintHost::Target(QPrinter& printer, const QString& title, QString& pdfPath) {
  pdfPath.clear();
  // The print dialog's "print to file" names the file itself.
  if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
    pdfPath = QFileInfo(printer.outputFileName()).absoluteFilePath();
    return true;
  }
  if (printer.outputFormat() == QPrinter::NativeFormat && printer.isValid() && !printer.printerName().isEmpty())
    return true;
  if (!QPrinterInfo::availablePrinters().isEmpty()) {
    printer.setPrinterName(QPrinterInfo::defaultPrinter().isNull() ? QPrinterInfo::availablePrinters().first().printerName()
                                                                   : QPrinterInfo::defaultPrinterName());
    if (printer.isValid()) return true;
  }
  // No printer on this system: the user says where the PDF goes.
  FileRequest req;
  req.kind = "filesave";
  req.title = QStringToAnsi(QObject::tr("Print to PDF"));
  req.filter = "PDF|*.pdf";
  req.defaultExt = ".";
  req.initialDir = QStringToAnsi(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
  req.initialName = QStringToAnsi(FileNameOf(title));
  AnsiString chosen;
  if (!RunFileDialog(req, chosen) || chosen.empty()) return false;
  pdfPath = QFileInfo(AnsiToQString(chosen)).absoluteFilePath();
  printer.setOutputFormat(QPrinter::PdfFormat);
  return true;
}

// ---------------------------------------------------------------------------
// The printer and the gate.

namespace {

// Shared by every job: the printer made on first use, the copy count from the last accepted
// dialog, and a pointer to a flag owned elsewhere. PrintLifecycle points it at the publication's
// bypassPrintDlg and clears it at destroy.
struct PrintState {
  std::unique_ptr<QPrinter> printer;
  int copies = 1;
  const bool* bypass = nullptr;
};

PrintState& State() {
  static PrintState s;
  return s;
}

}  // namespace

// The same high-resolution printer object serves every later job and dialog.
QPrinter& ThePrinter() {
  PrintState& s = State();
  if (!s.printer) {
    s.printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    s.printer->setCopyCount(1);
    s.printer->setCollateCopies(false);
  }
  return *s.printer;
}

QPageLayout PrinterPageLayout() { return ThePrinter().pageLayout(); }

int PrintCopies() { return State().copies; }

void SetPrinterLandscape(bool landscape) {
  ThePrinter().setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
}

// Read through the pointer at each call, so a flag set after the load still counts; with no source
// the dialog is shown.
bool PrintDialogBypassed() { return State().bypass && *State().bypass; }
void SetPrintBypassSource(const bool* bypass) { State().bypass = bypass; }

// Returns true at once when bypassed and not forced. Otherwise the dialog starts at one uncollated
// copy, and an accepted count is kept for PrintCopies. The printer itself goes back to one copy,
// because each job sets its own.
bool AskPrinter(bool force) {
  if (!force && PrintDialogBypassed()) return true;
  QPrinter& pr = ThePrinter();
  const QString keptFile = pr.outputFileName();
  // Without the system's printers the dialog offers the PDF file only. It
  // must not name a file that exists: the dialog would then ask whether to
  // replace it, and the job writes elsewhere anyway.
  QString probe;
  // The probe name carries the process id and is removed before and after the dialog, and the
  // output name the printer had is put back.
  if (!Printers().SystemPrinters()) {
    probe = QDir::temp().absoluteFilePath(QStringLiteral(".vellion-print-%1.pdf").arg(::getpid()));
    QFile::remove(probe);
    pr.setOutputFileName(probe);
  }
  pr.setCopyCount(1);
  pr.setCollateCopies(false);
  // If the dialog is destroyed while modal, the QPointer turns null and the delete below does
  // nothing.
  QPointer<QPrintDialog> holder = new QPrintDialog(&pr, DialogOwner());
  QPrintDialog& dlg = *holder;
  dlg.setOption(QAbstractPrintDialog::PrintToFile, true);
  DialogInfo info{"print", QStringToAnsi(dlg.windowTitle()), QStringToAnsi(pr.printerName()), {"OK", "Cancel"}};
  AnsiString answer;
  DialogHooks hooks;
  // A driven run presses buttons by caption. Cancel rejects and OK or Print accepts; a press the
  // dialog does not accept, or an unknown caption, fails with the reason in why.
  hooks.press = [&](std::string_view caption, AnsiString& why) {
    if (DialogDriver::SameCaption(caption, "Cancel")) {
      answer = "Cancel";
      dlg.reject();
      return true;
    }
    if (DialogDriver::SameCaption(caption, "OK") || DialogDriver::SameCaption(caption, "Print")) {
      answer = "OK";
      dlg.accept();
      if (dlg.result() != QDialog::Accepted) {
        why = "the print dialog did not accept its settings";
        answer.clear();
        return false;
      }
      return true;
    }
    why = "the print dialog has no button \"" + AnsiString(caption) + "\"";
    return false;
  };
  const int result = DialogDriver::RunModal(dlg, info, std::move(hooks));
  const bool ok = result == QDialog::Accepted;
  if (ok && answer.empty()) answer = "OK";
  delete holder.data();
  if (!probe.isEmpty()) {
    QFile::remove(probe);
    pr.setOutputFileName(keptFile);
  }
  if (ok) State().copies = std::max(1, pr.copyCount());
  pr.setCopyCount(1);
  // When not accepted, the record holds Cancel after a Cancel press, or an empty answer when the
  // dialog closed some other way.
  DialogDriver::Record(info, ok ? AnsiString("OK") : answer);
  return ok;
}

// ---------------------------------------------------------------------------
// Jobs.

TPrintJob::TPrintJob(const QString& title) : title_(title) {}

// An unfinished job, whether from failure or an early return, is abandoned here, so its temporary
// file goes.
TPrintJob::~TPrintJob() {
  if (!finished_) Abandon();
}

QPrinter& TPrintJob::Printer() { return ThePrinter(); }

// A painter that will not start puts the output name back and leaves the reason in error_.
bool TPrintJob::Begin(int copies) {
  if (!PrepareTarget(copies)) return false;
  begun_ = painter_.begin(&ThePrinter());
  if (!begun_) {
    RestoreOutput();
    error_ = QStringLiteral("The printer could not start the job \"%1\".").arg(title_);
    return false;
  }
  return true;
}

// For a caller that writes the PDF itself, there is no painter; pdfFile is the temporary file,
// left empty when the target is a printer. FinishDocument must follow, or the destructor abandons
// the job.
bool TPrintJob::BeginDocument(QString& pdfFile) {
  if (!PrepareTarget(1)) return false;
  documentBegun_ = true;
  pdfFile = partPath_;
  return true;
}

// The flag is cleared first, so an Abandon after a failing Place does not restore the printer
// again.
bool TPrintJob::FinishDocument(int pages) {
  if (!documentBegun_) return false;
  documentBegun_ = false;
  RestoreOutput();
  ThePrinter().setCopyCount(1);
  return Place(pages);
}

// Keeps the output name for RestoreOutput, then asks the machine's host for a target. Copies are
// clamped to 1..999. A real printer that supports copies makes them itself; otherwise the job
// repeats the document, so 3 copies to a PDF set the printer to 1 and DocumentCopies to 3.
bool TPrintJob::PrepareTarget(int copies) {
  QPrinter& pr = ThePrinter();
  keptFile_ = pr.outputFileName();
  if (!Printers().Target(pr, title_, pdfPath_)) {
    error_ = QStringLiteral("There is no printer to print on.");
    return false;
  }
  pr.setDocName(title_);
  pr.setFullPage(false);
  copies = std::clamp(copies, 1, 999);
  const bool printerCopies = pdfPath_.isEmpty() && pr.supportsMultipleCopies();
  pr.setCopyCount(printerCopies ? copies : 1);
  documentCopies_ = printerCopies ? 1 : copies;
  if (!pdfPath_.isEmpty()) {
    // Written beside its final name (the printer writes the file by its
    // name), flushed to the disk and given the name only when complete.
    part_ = std::make_unique<TAtomicFile>(QFile::encodeName(pdfPath_).toStdString());
    if (const int err = part_->Open()) {
      part_.reset();
      error_ = AnsiToQString(WriteErrorText(err, "the file \"" + QStringToAnsi(pdfPath_) + "\""));
      pdfPath_.clear();
      return false;
    }
    // The printer writes to the temporary path, and only Place gives the file its final name.
    partPath_ = QFile::decodeName(QByteArray::fromStdString(part_->TempPath()));
    pr.setOutputFormat(QPrinter::PdfFormat);
    pr.setOutputFileName(partPath_);
  }
  return true;
}

// In device pixels; with setFullPage(false) this is the printable area inside the margins.
QSize TPrintJob::PageSize() const {
  QPrinter& pr = ThePrinter();
  return QSize(pr.width(), pr.height());
}

int TPrintJob::Resolution() const { return ThePrinter().resolution(); }

bool TPrintJob::NewPage() {
  if (!begun_) return false;
  if (!ThePrinter().newPage()) {
    error_ = QStringLiteral("The printer failed while printing \"%1\".").arg(title_);
    return false;
  }
  return true;
}

namespace {
// A PDF the printer wrote whole ends with its end-of-file mark; one cut
// short by a full disk does not (the printer does not always say so).
int CompletePdf(int fd) {
  // Reads up to the last 32 bytes, so a 10-byte file is read whole from offset 0. Without %%EOF,
  // no free blocks on the file system means ENOSPC; anything else, an empty file on a disk with
  // room included, is EIO.
  struct stat st {};
  char tail[32] = {};
  if (::fstat(fd, &st) != 0) return errno;
  const off_t from = st.st_size > static_cast<off_t>(sizeof tail) ? st.st_size - static_cast<off_t>(sizeof tail) : 0;
  const ssize_t n = ::pread(fd, tail, static_cast<size_t>(st.st_size - from), from);
  if (n > 0 && QByteArray(tail, static_cast<qsizetype>(n)).contains("%%EOF")) return 0;
  struct statvfs vfs {};
  return ::fstatvfs(fd, &vfs) == 0 && vfs.f_bavail == 0 ? ENOSPC : EIO;
}
}  // namespace

// The output name and copy count are put back before the result is judged, so they return whether
// or not the job worked. A failed end, or a printer in Error or Aborted state, abandons the job.
bool TPrintJob::Finish(int pages) {
  if (!begun_) return false;
  QPrinter& pr = ThePrinter();
  const bool ended = painter_.end();
  begun_ = false;
  RestoreOutput();
  pr.setCopyCount(1);
  if (!ended || pr.printerState() == QPrinter::Error || pr.printerState() == QPrinter::Aborted) {
    error_ = QStringLiteral("The printer failed while printing \"%1\".").arg(title_);
    // A PDF cut short by a full disk says so.
    if (part_ && CompletePdf(part_->Fd()) == ENOSPC) error_ = AnsiToQString(ErrorText(101));
    Abandon();
    return false;
  }
  return Place(pages);
}

// A file job must end in %%EOF, then it is adopted and committed, either under a free name or at
// its target, replacing what is there. Any error removes the temporary file. A printer job's
// output is the printer's name.
bool TPrintJob::Place(int pages) {
  QPrinter& pr = ThePrinter();
  if (part_) {
    const AnsiString what = "the file \"" + QStringToAnsi(pdfPath_) + "\"";
    int err = CompletePdf(part_->Fd());
    if (!err) err = part_->AdoptWritten();
    if (!err && PdfNamesUnique()) {
      // Never replaces a file: a name that is taken keeps its file, made
      // meanwhile or not, and the job takes the next.
      err = EEXIST;
      // Only EEXIST moves on to the next number; any other error stops the loop and fails the job.
      for (int n = 1; n < 100000 && err == EEXIST; ++n) {
        const QString name = NumberedName(pdfPath_, n);
        err = part_->CommitAt(QFile::encodeName(name).toStdString(), false);
        if (!err) pdfPath_ = name;
      }
    } else if (!err) {
      err = part_->CommitAt(part_->Target(), true);
    }
    if (err) {
      error_ = AnsiToQString(WriteErrorText(err, what));
      Abandon();
      return false;
    }
    part_.reset();
    partPath_.clear();
    output_ = pdfPath_;
  } else {
    output_ = pr.printerName();
  }
  finished_ = true;
  const QString shown = QFileInfo(output_).fileName().isEmpty() ? output_ : QFileInfo(output_).fileName();
  trace::Record({"print", QStringToAnsi(shown), std::to_string(pages)});
  return true;
}

// The printer keeps what the print dialog chose (its "print to file" name
// among it) for the next job.
void TPrintJob::RestoreOutput() {
  // Only a job that pointed the printer at a file touches its output name, putting back what the
  // dialog left there.
  if (!partPath_.isEmpty() || !pdfPath_.isEmpty()) ThePrinter().setOutputFileName(keptFile_);
}

// Each branch clears its own flag, so after Finish has already restored the printer this only
// drops the temporary file.
void TPrintJob::Abandon() {
  if (documentBegun_) {
    documentBegun_ = false;
    RestoreOutput();
    ThePrinter().setCopyCount(1);
  }
  if (begun_) {
    ThePrinter().abort();
    painter_.end();
    begun_ = false;
    RestoreOutput();
    ThePrinter().setCopyCount(1);
  }
  part_.reset();  // an unfinished file goes with it
  partPath_.clear();
}

// `/Type /Page>>` and `/Type/Page` count; `/Type /Pages` does not, because the letter after /Page
// rules it out.
int PdfPageCount(const QByteArray& pdf) {
  // Every page object says "/Type /Page" (the tree's nodes "/Pages"); the
  // engines that write the files handed here keep their dictionaries
  // readable, not packed in object streams.
  int pages = 0;
  for (qsizetype at = pdf.indexOf("/Type"); at >= 0; at = pdf.indexOf("/Type", at + 5)) {
    qsizetype i = at + 5;
    while (i < pdf.size() && (pdf[i] == ' ' || pdf[i] == '\n' || pdf[i] == '\r' || pdf[i] == '\t')) ++i;
    if (pdf.mid(i, 5) != "/Page") continue;
    const char next = i + 5 < pdf.size() ? pdf[i + 5] : ' ';
    if (!std::isalnum(static_cast<unsigned char>(next))) ++pages;
  }
  return pages;
}

// An empty reason is ignored; otherwise it becomes the last error and is shown.
void ReportPrintFailure(const QString& why) {
  if (why.isEmpty()) return;
  const AnsiString text = QStringToAnsi(why);
  SetLastError(text);
  Errors().ShowError(text);
}

// ---------------------------------------------------------------------------
// Geometry.

void FitToPage(int pageWidth, int pageHeight, int& width, int& height) {
  // A side of zero or less cannot give a ratio, so the sizes are only clamped into 0..page.
  if (width <= 0 || height <= 0 || pageWidth <= 0 || pageHeight <= 0) {
    width = std::max(0, std::min(width, pageWidth));
    height = std::max(0, std::min(height, pageHeight));
    return;
  }
  const double r = static_cast<double>(width) / height;
  auto heightOf = [r](int w) { return static_cast<int>(std::lround(w / r)); };
  // Shrinking: 400x200 on 300x300 starts at width 300, whose height 150 fits. 200x400 starts at
  // 200 and is capped at ceil(300.5 x 0.5)+1 = 152, then steps down to 150, with height 300.
  if (width > pageWidth || height > pageHeight) {
    // Straight to the width that fits, then the last units one at a time.
    int w = std::min(width, pageWidth);
    w = static_cast<int>(std::min<double>(w, std::ceil((pageHeight + 0.5) * r) + 1));
    while (w > 1 && (w > pageWidth || heightOf(w) > pageHeight)) --w;
    width = w;
    height = std::max(1, heightOf(w));
  } else {
    // Growing: 100x50 on 300x300 starts at min(300, 600)-1 = 299, steps up to 300 with height 150,
    // and stops there because 301 is wider than the page. It never drops below the original width.
    int w = std::max(width, static_cast<int>(std::min<double>(pageWidth, pageHeight * r)) - 1);
    while (w + 1 <= pageWidth && heightOf(w + 1) <= pageHeight) ++w;
    while (w > width && heightOf(w) > pageHeight) --w;
    width = w;
    height = std::max(1, heightOf(w));
  }
}

// Inches win, turned to pixels at the printer's dots per inch, with a zero side taken from the
// picture's ratio: 400x200 at 2 inches wide and 600 dpi gives 1200x600. Next, a scale of zero or
// less fits the page. Otherwise the scale is a percentage, so 50 on 400x200 gives 200x100.
QSize PictureTargetSize(QSize pictureSize, QSize pageSize, int dpiX, int dpiY, int scale, double widthInches,
                        double heightInches) {
  const int pw = std::max(1, pictureSize.width()), ph = std::max(1, pictureSize.height());
  widthInches = std::max(0.0, widthInches);
  heightInches = std::max(0.0, heightInches);
  if (widthInches != 0 || heightInches != 0) {
    int tw = static_cast<int>(std::lround(dpiX * widthInches));
    int th = static_cast<int>(std::lround(dpiY * heightInches));
    if (tw <= 0)
      tw = static_cast<int>(std::lround(static_cast<double>(pw) / ph * th));
    else if (th <= 0)
      th = static_cast<int>(std::lround(static_cast<double>(ph) / pw * tw));
    return QSize(tw, th);
  }
  if (scale <= 0) {
    int w = pw, h = ph;
    FitToPage(pageSize.width(), pageSize.height(), w, h);
    return QSize(w, h);
  }
  return QSize(static_cast<int>(std::lround(static_cast<double>(pw) * scale / 100.0)),
               static_cast<int>(std::lround(static_cast<double>(ph) * scale / 100.0)));
}

// Only digits and '-' are kept, so `150 %` gives 150. `1-2`, more than 12 kept characters or a
// value beyond a million either way give 0, which PictureTargetSize takes as fit to page.
int PrintScaleOf(std::string_view text) {
  std::string kept;
  for (char ch : text)
    if ((ch >= '0' && ch <= '9') || ch == '-') kept += ch;
  if (kept.empty() || kept.size() > 12) return 0;
  char* end = nullptr;
  const long long v = std::strtoll(kept.c_str(), &end, 10);
  if (*end != '\0' || v > 1000000 || v < -1000000) return 0;
  return static_cast<int>(v);
}

// ',' becomes '.', so `2,5 in` gives 2.5. A second point, a negative value or a non-finite one
// gives 0, which means that side is not given.
double PrintInchesOf(std::string_view text) {
  std::string kept;
  for (char ch : text) {
    if ((ch >= '0' && ch <= '9') || ch == '-')
      kept += ch;
    else if (ch == '.' || ch == ',')
      kept += '.';
  }
  if (kept.empty() || kept.size() > 32) return 0;
  char* end = nullptr;
  const double v = std::strtod(kept.c_str(), &end);
  if (*end != '\0' || !std::isfinite(v) || v < 0) return 0;
  return std::min(v, 1000.0);  // no page is larger; keeps the pixel sizes in range
}

// ---------------------------------------------------------------------------
// Pictures.

namespace {

// The target size comes from the printable area and the logical dots per inch and is centred. An
// empty size still prints a blank page. Any failure copies the job's reason into error when one is
// given.
template <typename TargetFn, typename DrawFn>
bool PrintOnePage(const QString& title, TargetFn target, DrawFn draw, QString* error) {
  TPrintJob job(title);
  if (!job.Begin()) {
    if (error) *error = job.Error();
    return false;
  }
  const QSize page = job.PageSize();
  const QSize size = target(page, ThePrinter().logicalDpiX(), ThePrinter().logicalDpiY());
  if (size.width() > 0 && size.height() > 0) {
    const QRect rect((page.width() - size.width()) / 2, (page.height() - size.height()) / 2, size.width(),
                     size.height());
    draw(job.Painter(), rect);
  }
  if (!job.Finish(1)) {
    if (error) *error = job.Error();
    return false;
  }
  return true;
}

}  // namespace

bool PrintPicture(const TVLImageView& picture, const QString& title, int scale, double widthInches,
                  double heightInches, QString* error) {
  const QSize pictureSize(picture.ImageWidth(), picture.ImageHeight());
  return PrintOnePage(
      title,
      [&](QSize page, int dpiX, int dpiY) {
        return PictureTargetSize(pictureSize, page, dpiX, dpiY, scale, widthInches, heightInches);
      },
      [&](QPainter& p, const QRect& rect) {
        if (picture.IsMeta()) {
          p.fillRect(rect, Qt::white);
          picture.StretchDraw(p, true, 255, rect);
          return;
        }
        // Opaque: what the picture's alpha would have let through is its
        // own colour.
        QImage img = picture.Bitmap().Image();
        if (img.hasAlphaChannel()) img = img.convertToFormat(QImage::Format_RGB32);
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.drawImage(rect, img);
      },
      error);
}

// A scale of -1 and no inches: the image is always fitted to the page.
bool PrintImage(const QImage& image, const QString& title, QString* error) {
  return PrintOnePage(
      title,
      [&](QSize page, int dpiX, int dpiY) { return PictureTargetSize(image.size(), page, dpiX, dpiY, -1, 0, 0); },
      [&](QPainter& p, const QRect& rect) {
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.drawImage(rect, image);
      },
      error);
}

// ---------------------------------------------------------------------------
// Text.

QString ExpandPrintCodes(const QString& text, int page, int pages, const QString& fileName) {
  // Codes ignore case. &t and &d use the machine's wall clock in the system locale's short format.
  // &f goes last, so a file name holding &p stays as it is.
  QString s = text;
  const QLocale loc = QLocale::system();
  const QDateTime now = QDateTime::fromMSecsSinceEpoch(MachineEnv().WallTimeNs() / 1000000);
  s.replace(QLatin1String("&p"), QString::number(page), Qt::CaseInsensitive);
  s.replace(QLatin1String("&n"), QString::number(pages), Qt::CaseInsensitive);
  if (s.contains(QLatin1String("&t"), Qt::CaseInsensitive))
    s.replace(QLatin1String("&t"), loc.toString(now.time(), QLocale::ShortFormat), Qt::CaseInsensitive);
  if (s.contains(QLatin1String("&d"), Qt::CaseInsensitive))
    s.replace(QLatin1String("&d"), loc.toString(now.date(), QLocale::ShortFormat), Qt::CaseInsensitive);
  s.replace(QLatin1String("&f"), fileName, Qt::CaseInsensitive);
  return s;
}

namespace {

// A header or footer: one paragraph across the printable width.
struct TPageBand {
  QString text;
  std::unique_ptr<QTextDocument> doc;
  // PrintRichText may lower this to a third of the page, and Paint clips to it.
  double height = 0;

  // Empty text leaves no document and a height of 0, so the band takes no room.
  void Prepare(const QString& t, QPaintDevice* device, const QFont& font, double width, int pages,
               const QString& fileName) {
    text = t;
    if (text.isEmpty()) return;
    doc = std::make_unique<QTextDocument>();
    doc->setUndoRedoEnabled(false);
    doc->documentLayout()->setPaintDevice(device);
    doc->setDefaultFont(font);
    doc->setDocumentMargin(0);
    doc->setTextWidth(width);
    // Measured with the widest page number it will show.
    doc->setPlainText(ExpandPrintCodes(text, pages, pages, fileName));
    height = doc->size().height();
  }

  // Sets each page's own text, so a text that grows past the measured height is cut.
  void Paint(QPainter& p, double top, int page, int pages, const QString& fileName) {
    if (!doc) return;
    doc->setPlainText(ExpandPrintCodes(text, page, pages, fileName));
    p.save();
    p.translate(0, top);
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.clip = QRectF(0, 0, doc->textWidth(), height);
    p.setClipRect(ctx.clip);
    doc->documentLayout()->draw(&p, ctx);
    p.restore();
  }
};

}  // namespace

// Returns the pages printed, counting every copy, or -1 with the job's reason in error.
int PrintRichText(const TVelRichText& text, const QString& header, const QString& footer, const QString& fileName,
                  int copies, QString* error) {
  auto fail = [&](const TPrintJob& job) {
    if (error) *error = job.Error();
    return -1;
  };
  QPrinter& pr = ThePrinter();
  TPrintJob job(fileName);
  if (!job.Begin(copies)) return fail(job);
  const int docCopies = job.DocumentCopies();

  const QSize page = job.PageSize();
  // A gap of 270 twips between each band and the body: at 600 dpi that is 270/1440 x 600 = 112.5
  // pixels.
  const double spacing = 270.0 / 1440.0 * pr.logicalDpiY();
  // Cloned, so the page size and wrap set here leave the caller's document unchanged.
  std::unique_ptr<QTextDocument> doc(text.Document()->clone());
  doc->setUndoRedoEnabled(false);
  doc->documentLayout()->setPaintDevice(&pr);
  doc->setDocumentMargin(0);
  QTextOption opt = doc->defaultTextOption();
  // Page layout wraps at the paper's edge; a word longer than a line is
  // broken rather than cut off.
  opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  doc->setDefaultTextOption(opt);

  TPageBand head, foot;
  // A first guess of the page count sizes the bands; they hold one line.
  head.Prepare(header, &pr, doc->defaultFont(), page.width(), 9999, fileName);
  foot.Prepare(footer, &pr, doc->defaultFont(), page.width(), 9999, fileName);
  // Bands never take more than a third of the page each.
  head.height = std::min(head.height, page.height() / 3.0);
  foot.height = std::min(foot.height, page.height() / 3.0);
  const double top = head.doc ? head.height + spacing : 0;
  const double bottom = foot.doc ? foot.height + spacing : 0;
  // The body keeps at least a quarter of the page. On a page 6000 high at 600 dpi with a 100-pixel
  // header and no footer, top is 212.5 and the body is 5787.5.
  const double bodyHeight = std::max(page.height() - top - bottom, page.height() / 4.0);
  doc->setPageSize(QSizeF(page.width(), bodyHeight));
  const int pages = std::max(1, doc->pageCount());

  bool first = true;
  // Copies the printer cannot make are printed as whole runs of the document; every page but the
  // very first starts with NewPage.
  for (int copy = 0; copy < docCopies; ++copy) {
    for (int i = 0; i < pages; ++i) {
      if (!first && !job.NewPage()) return fail(job);
      first = false;
      QPainter& p = job.Painter();
      head.Paint(p, 0, i + 1, pages, fileName);
      p.save();
      // Shifting up by i body heights and clipping to that slice shows page i of the one long
      // layout below the header.
      p.translate(0, top - i * bodyHeight);
      QAbstractTextDocumentLayout::PaintContext ctx;
      ctx.clip = QRectF(0, i * bodyHeight, page.width(), bodyHeight);
      p.setClipRect(ctx.clip);
      doc->documentLayout()->draw(&p, ctx);
      p.restore();
      foot.Paint(p, page.height() - foot.height, i + 1, pages, fileName);
    }
  }
  if (!job.Finish(pages * docCopies)) return fail(job);
  return pages * docCopies;
}

}  // namespace vl
