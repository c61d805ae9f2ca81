// Printing: the geometry of printed pictures, the numbers the commands read,
// header and footer codes, and jobs written as PDF files, checked by
// rendering them with poppler (pdfinfo, pdftotext, pdftoppm).
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <filesystem>
#include <string>
#include <sys/stat.h>

#include "images/VL_ImageLib.h"
#include "richtext/RichText.h"
#include "runtime/Trace.h"
#include "services/Printing.h"
#include "support/PrintedPdf.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using namespace vl;

namespace {

using vltest::FilesIn;
using vltest::InkBox;
using vltest::PdfPages;
using vltest::PdfText;

QImage PdfImage(const fs::path& pdf, int dpi) { return vltest::RenderPdf(pdf, dpi, pdf.parent_path().parent_path() / "render"); }

// Every job of a test goes to a PDF in its own folder.
class Printing : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = std::make_unique<PdfFolderPrintHost>(QString::fromStdString((dir_ / "out").string()));
    fs::create_directories(dir_ / "out");
    SetPrintHost(host_.get());
    SetPrinterLandscape(false);
  }
  void TearDown() override { SetPrintHost(nullptr); }
  fs::path Out(const std::string& name) const { return dir_ / "out" / name; }

  vltest::TempDir dir_;
  std::unique_ptr<PdfFolderPrintHost> host_;
};

}  // namespace

TEST(PrintGeometry, FitKeepsTheRatioAndFillsOneSide) {
  struct Case {
    int pw, ph, w, h, ew, eh;
  } cases[] = {
      {1000, 1000, 100, 50, 1000, 500},   // small and wide: grows to the width
      {1000, 1000, 50, 100, 500, 1000},   // small and tall: grows to the height
      {1000, 500, 4000, 1000, 1000, 250}, // too wide: shrinks
      {1000, 500, 1000, 1000, 500, 500},  // too tall once scaled
      {800, 600, 800, 600, 800, 600},     // already fits exactly
      {1000, 100, 10000, 10, 1000, 1},    // a sliver stays at least one unit high
  };
  for (const Case& c : cases) {
    int w = c.w, h = c.h;
    FitToPage(c.pw, c.ph, w, h);
    EXPECT_EQ(w, c.ew) << c.w << "x" << c.h << " on " << c.pw << "x" << c.ph;
    EXPECT_EQ(h, c.eh) << c.w << "x" << c.h << " on " << c.pw << "x" << c.ph;
    EXPECT_LE(w, c.pw);
    EXPECT_LE(h, c.ph);
  }
  // The one-unit steps: the largest width whose rounded height still fits.
  int w = 3, h = 7;
  FitToPage(1000, 1001, w, h);
  EXPECT_EQ(w, 429);
  EXPECT_EQ(h, 1001);
}

TEST(PrintGeometry, TargetSizeFromInchesScaleOrFit) {
  const QSize pic(200, 100), page(4800, 6000);
  EXPECT_EQ(PictureTargetSize(pic, page, 600, 600, 0, 4, 0), QSize(2400, 1200));   // 4 inches wide
  EXPECT_EQ(PictureTargetSize(pic, page, 600, 600, 0, 0, 1), QSize(1200, 600));    // 1 inch high
  EXPECT_EQ(PictureTargetSize(pic, page, 600, 600, 0, 2, 3), QSize(1200, 1800));   // both given
  EXPECT_EQ(PictureTargetSize(pic, page, 600, 600, 0, -2, 1), QSize(1200, 600));   // negative is 0
  EXPECT_EQ(PictureTargetSize(pic, page, 600, 600, 150, 0, 0), QSize(300, 150));   // percent
  EXPECT_EQ(PictureTargetSize(pic, page, 600, 600, 0, 0, 0), QSize(4800, 2400));   // fitted
  EXPECT_EQ(PictureTargetSize(pic, page, 600, 600, -5, 0, 0), QSize(4800, 2400));  // fitted
}

TEST(PrintGeometry, NumbersAsTheCommandsReadThem) {
  struct {
    const char* text;
    int scale;
    double inches;
  } cases[] = {
      {"50", 50, 50},       {"50%", 50, 50},     {"abc", 0, 0},   {"", 0, 0},    {"2.5", 25, 2.5},
      {"2,5", 25, 2.5},     {"-3", -3, 0},       {"1.2.3", 123, 0}, {"99999999999999", 0, 1000},
  };
  for (auto& c : cases) {
    EXPECT_EQ(PrintScaleOf(c.text), c.scale) << c.text;
    EXPECT_DOUBLE_EQ(PrintInchesOf(c.text), c.inches) << c.text;
  }
}

TEST(PrintGeometry, CodesInHeadersAndFooters) {
  EXPECT_EQ(ExpandPrintCodes("&p of &n", 2, 7, "a.txt"), "2 of 7");
  EXPECT_EQ(ExpandPrintCodes("&F page &P", 3, 9, "notes.rtf"), "notes.rtf page 3");
  // A file name is put in last, so codes inside it stay as they are.
  EXPECT_EQ(ExpandPrintCodes("[&f]", 1, 1, "a&pb.txt"), "[a&pb.txt]");
  EXPECT_FALSE(ExpandPrintCodes("&d &t", 1, 1, "").contains("&"));
}

TEST_F(Printing, PictureFillsThePageCentredAtScaleZeroAndKeepsItsInches) {
  const fs::path bmp = dir_ / "pic.png";
  QImage img(200, 100, QImage::Format_RGB32);
  img.fill(Qt::blue);
  ASSERT_TRUE(img.save(QString::fromStdString(bmp.string())));
  TVLImageView view;
  view.LoadFromFile(bmp.string());
  ASSERT_FALSE(view.BadImage());

  ASSERT_TRUE(PrintPicture(view, "pic.png", 0, 0, 0));
  ASSERT_TRUE(PrintPicture(view, "pic.png", 0, 4, 0));
  EXPECT_EQ(FilesIn(dir_ / "out"), (std::vector<std::string>{"pic.png-2.pdf", "pic.png.pdf"}));

  // Fitted: as wide as the printable area, half as high, centred.
  const QImage fit = PdfImage(Out("pic.png.pdf"), 50);
  const QRect box = InkBox(fit);
  ASSERT_FALSE(box.isNull());
  EXPECT_NEAR(box.height() * 2.0, box.width(), 3);
  EXPECT_NEAR(box.center().x(), fit.width() / 2.0, 3);
  EXPECT_NEAR(box.center().y(), fit.height() / 2.0, 3);
  EXPECT_GT(box.width(), fit.width() * 0.85);
  const QRgb centre = fit.pixel(box.center());
  EXPECT_TRUE(qBlue(centre) > 240 && qRed(centre) < 15 && qGreen(centre) < 15) << std::hex << centre;

  // 4 inches wide at 50 dpi: 200 pixels, 100 high.
  const QRect four = InkBox(PdfImage(Out("pic.png-2.pdf"), 50));
  EXPECT_NEAR(four.width(), 200, 2);
  EXPECT_NEAR(four.height(), 100, 2);
}

TEST_F(Printing, LongTextRunsAcrossPagesWithHeaderAndFooterCodes) {
  std::string text;
  for (int i = 1; i <= 400; ++i) text += "Line number " + std::to_string(i) + "\r\n";
  TVelRichText rich;
  rich.LoadText(text);
  const fs::path traceFile = dir_ / "trace.txt";
  ASSERT_TRUE(trace::Open(traceFile.string()));
  const int pages = PrintRichText(rich, "Header &f", "Page &p of &n", "long.txt", 1);
  trace::Close();
  ASSERT_GT(pages, 3);
  const fs::path pdf = Out("long.txt.pdf");
  EXPECT_EQ(PdfPages(pdf), pages);
  const std::string first = PdfText(pdf, 1), second = PdfText(pdf, 2), last = PdfText(pdf, pages);
  EXPECT_NE(first.find("Header long.txt"), std::string::npos);
  EXPECT_NE(first.find("Line number 1\n"), std::string::npos);
  EXPECT_NE(first.find("Page 1 of " + std::to_string(pages)), std::string::npos);
  EXPECT_NE(second.find("Page 2 of " + std::to_string(pages)), std::string::npos);
  EXPECT_NE(last.find("Line number 400"), std::string::npos);
  // No line is lost at a page break.
  const std::string all = PdfText(pdf);
  for (int i = 1; i <= 400; ++i)
    EXPECT_NE(all.find("Line number " + std::to_string(i) + "\n"), std::string::npos) << i;
  EXPECT_EQ(vltest::ReadFileBytes(traceFile), "print\tlong.txt.pdf\t" + std::to_string(pages) + "\n");
}

TEST_F(Printing, EmptyTextPrintsOnePageAndCopiesRepeatTheDocument) {
  TVelRichText empty;
  empty.LoadText("");
  EXPECT_EQ(PrintRichText(empty, "", "&p/&n", "empty.txt", 1), 1);
  EXPECT_EQ(PdfPages(Out("empty.txt.pdf")), 1);
  TVelRichText two;
  two.LoadText("{\\rtf1 One\\page Two}");
  const int pages = PrintRichText(two, "", "", "copies.rtf", 3);
  EXPECT_EQ(PdfPages(Out("copies.rtf.pdf")), pages);
  EXPECT_EQ(pages % 3, 0);
}

TEST_F(Printing, AFailedJobLeavesNoFileBehind) {
  // A folder that cannot be written: the job fails and says so.
  fs::create_directories(dir_ / "locked");
  chmod((dir_ / "locked").c_str(), 0500);
  PdfFolderPrintHost locked(QString::fromStdString((dir_ / "locked").string()));
  SetPrintHost(&locked);
  QImage img(10, 10, QImage::Format_RGB32);
  img.fill(Qt::red);
  QString why;
  if (geteuid() != 0) {  // root writes anyway
    EXPECT_FALSE(PrintImage(img, "x", &why));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_TRUE(FilesIn(dir_ / "locked").empty());
  }
  chmod((dir_ / "locked").c_str(), 0700);
  SetPrintHost(host_.get());
  // An abandoned job (the printer failed half-way) removes its part file.
  {
    TPrintJob job("abandoned");
    ASSERT_TRUE(job.Begin());
    job.Painter().fillRect(QRect(0, 0, 100, 100), Qt::black);
  }
  EXPECT_TRUE(FilesIn(dir_ / "out").empty());
}

TEST_F(Printing, LandscapeTurnsThePage) {
  SetPrinterLandscape(true);
  QImage img(10, 10, QImage::Format_RGB32);
  img.fill(Qt::red);
  ASSERT_TRUE(PrintImage(img, "wide"));
  SetPrinterLandscape(false);
  const QImage page = PdfImage(Out("wide.pdf"), 20);
  EXPECT_GT(page.width(), page.height());
}
