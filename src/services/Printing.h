#pragma once
// Printing: the one printer of the player (the settings the print dialog and
// SetPrinterOrientation leave behind), the print dialog gate, print jobs and
// the geometry the printing commands share.
//
//   Printers()  PrintHost  where jobs go: the machine's (runtime/Machine.h):
//                          nowhere on the null machine, every job a PDF file
//                          in the current folder (unique names) on the
//                          desktop machine, in the publication's data folder
//                          on the confined one, unless the player installs
//                          the system's (SetPrintHost; nullptr restores the
//                          machine's).
//
// A job never leaves a half-written file: a PDF is written under a
// temporary name beside its final one and renamed once complete; a job that
// fails or is abandoned removes it. Every finished job writes the trace
// record "print FILE PAGES".
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QRect>
#include <QSize>
#include <QString>
#include <memory>

#include "runtime/Ansi.h"
#include "runtime/Machine.h"
#include "runtime/AtomicFile.h"

class QPrinter;

namespace vl {

class TVelRichText;
class TVLImageView;

// ---------------------------------------------------------------------------
// Where jobs go.
class PrintHost {
 public:
  virtual ~PrintHost() = default;
  // Points `printer` at where the job titled `title` prints. When it prints
  // to a PDF file, `pdfPath` is the file the job must end up as (absolute);
  // empty for a printer. False when there is nowhere to print (the user did
  // not choose a file, say).
  virtual bool Target(QPrinter& printer, const QString& title, QString& pdfPath) = 0;
  // Whether the print dialog offers the system's printers (else it is set
  // to a PDF file before it shows).
  virtual bool SystemPrinters() const { return false; }
};
inline PrintHost& Printers() { return TheMachine().Printers(); }
// nullptr restores the machine's own
inline void SetPrintHost(PrintHost* host) { TheMachine().Install(&MachineParts::printers, host); }

// Headless runs and tests: every job a PDF in `folder` (the current folder
// when empty) named after its title, "-2", "-3" ... added when the name is
// taken. `makeFolder`: the folder (only its last part, for its owner alone)
// is made when a job prints, so that a run that prints nothing leaves none.
class PdfFolderPrintHost : public PrintHost {
 public:
  explicit PdfFolderPrintHost(QString folder = {}, bool makeFolder = false)
      : folder_(std::move(folder)), makeFolder_(makeFolder) {}
  bool Target(QPrinter& printer, const QString& title, QString& pdfPath) override;

 private:
  QString folder_;
  bool makeFolder_;
};

// Windowed runs: the printer chosen in the print dialog or the system's
// default (CUPS); with no printer at all, a PDF file the user chooses.
class SystemPrintHost : public PrintHost {
 public:
  bool Target(QPrinter& printer, const QString& title, QString& pdfPath) override;
  bool SystemPrinters() const override { return true; }
};

// ---------------------------------------------------------------------------
// The player's printer: what the last print dialog chose (printer, copies)
// and the orientation. Made on first use, kept until the process ends.
QPrinter& ThePrinter();
// The paper, orientation and margins of the player's printer.
QPageLayout PrinterPageLayout();
// The copies chosen in the last confirmed print dialog (1 before any).
int PrintCopies();
void SetPrinterLandscape(bool landscape);
// The publication's BYPASSPRINTDLG= (and the /B switch), read when a
// command asks; false without a publication.
bool PrintDialogBypassed();
void SetPrintBypassSource(const bool* bypass);

// The print dialog gate: without `force`, a bypassed dialog opens it at
// once; else the print dialog shows (through the dialog driver: traced as
// kind "print", answered by "answer OK" / "answer Cancel") and confirming
// opens it and keeps the copies chosen.
bool AskPrinter(bool force);

// ---------------------------------------------------------------------------
// One print job on ThePrinter().
class TPrintJob {
 public:
  explicit TPrintJob(const QString& title);
  ~TPrintJob();  // an unfinished job is abandoned: nothing is left behind
  TPrintJob(const TPrintJob&) = delete;
  TPrintJob& operator=(const TPrintJob&) = delete;

  // Starts printing `copies` copies; false (with Error()) when there is
  // nowhere to print or the printer cannot start. A printer makes the
  // copies itself; a PDF file must hold them one after another, which the
  // caller does DocumentCopies() times.
  bool Begin(int copies = 1);
  int DocumentCopies() const { return documentCopies_; }
  QPainter& Painter() { return painter_; }
  QPrinter& Printer();
  // The printable area in device pixels, the painter's origin at its corner.
  QSize PageSize() const;
  // The device's resolution (dots per inch).
  int Resolution() const;
  // Starts the next page; false when the printer failed.
  bool NewPage();
  // Ends the job after `pages` pages: the PDF takes its name, the trace
  // record is written. False when the printer failed on the way.
  bool Finish(int pages);
  // A job whose document another writer makes (a web page's engine), in
  // place of Begin() and Finish(): `pdfFile` is where a PDF job must be
  // written (complete when FinishDocument is called), empty when the job
  // goes to a printer, which the writer then prints on itself
  // (ThePrinter()). FinishDocument names the file and writes the record as
  // Finish does; a job not finished leaves nothing behind.
  bool BeginDocument(QString& pdfFile);
  bool FinishDocument(int pages);
  // What went wrong, for the error display.
  const QString& Error() const { return error_; }
  // The file (PDF) or printer the job went to, once finished.
  const QString& Output() const { return output_; }

 private:
  bool PrepareTarget(int copies);
  bool Place(int pages);
  void Abandon();
  void RestoreOutput();

  QString title_;
  QString keptFile_;  // the printer's own output file, given back after the job
  QString pdfPath_;   // the final name of a PDF job
  QString partPath_;  // where it is written meanwhile
  std::unique_ptr<TAtomicFile> part_;  // that file, until it takes its name
  QString output_;
  QString error_;
  QPainter painter_;
  int documentCopies_ = 1;
  bool begun_ = false;
  bool finished_ = false;
  bool documentBegun_ = false;
};

// The number of pages of a PDF document (0 when none is found).
int PdfPageCount(const QByteArray& pdf);

// A job that failed: the reason in [LastError] and the error box.
void ReportPrintFailure(const QString& why);

// ---------------------------------------------------------------------------
// Geometry.

// Fits `width` x `height` into the page keeping its ratio: a picture wider
// or taller than the page shrinks one unit at a time, a smaller one grows
// one unit at a time until the next step would leave the page.
void FitToPage(int pageWidth, int pageHeight, int& width, int& height);

// The target size of a picture of `pictureSize` printed at `scale` percent
// (0 or less: fitted) or, when either is not 0, `widthInches` x
// `heightInches` (one of them 0: proportional), on a page of `pageSize` at
// `dpi`.
QSize PictureTargetSize(QSize pictureSize, QSize pageSize, int dpiX, int dpiY, int scale, double widthInches,
                        double heightInches);

// PrintImageFile's scale: the digits and "-" of the text (other characters
// dropped); 0 when that is no number.
int PrintScaleOf(std::string_view text);
// PrintImageFileWH's inches: a decimal number in which "." and "," both
// mark the decimal point (other characters but digits and "-" dropped); 0
// when it is no number, and negative values count as 0.
double PrintInchesOf(std::string_view text);

// ---------------------------------------------------------------------------
// Printing.

// Prints `picture` (a bitmap or a metafile, drawn opaque) as one job titled
// `title`: at the target size of PictureTargetSize, centred on the
// printable page. False when the job failed (Error() of the job is shown
// to the caller through `error`).
bool PrintPicture(const TVLImageView& picture, const QString& title, int scale, double widthInches,
                  double heightInches, QString* error = nullptr);
// The same for a picture already in memory (the main window's picture of a
// page), fitted to the page.
bool PrintImage(const QImage& image, const QString& title, QString* error = nullptr);

// Header and footer codes: "&p" the page number, "&n" the number of pages,
// "&t" the time, "&d" the date, "&f" the file's name, replaced in that
// order (without regard to case).
QString ExpandPrintCodes(const QString& text, int page, int pages, const QString& fileName);

// Prints the story across as many pages as it needs, with the header and
// footer (empty: none) on every page, as one job titled `fileName`. Copies
// are `copies`. The pages printed, or -1 when the job failed (`error` says
// why).
int PrintRichText(const TVelRichText& text, const QString& header, const QString& footer, const QString& fileName,
                  int copies, QString* error = nullptr);

}  // namespace vl
