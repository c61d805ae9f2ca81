// Printing through the built program: a headless run prints every job to a
// PDF file in the current folder, answers the print dialog from its script,
// and the PDFs hold what was printed (rendered with poppler's pdftoppm, read
// with pdfinfo and pdftotext).
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <algorithm>
#include <filesystem>
#include <string>

#include "support/PrintedPdf.h"
#include "support/TestSupport.h"

#if defined(VELLION_PATH) && defined(VLPACK_PATH)
namespace fs = std::filesystem;

namespace {

using vltest::FilesIn;
using vltest::InkBox;
using vltest::Quoted;

int Shell(const std::string& cmd) { return vltest::RunCommand(cmd); }

// A publication of two pages (a red one with a blue box, a green one), a
// picture twice as wide as high and a rich text.
fs::path PackPrintPublication(const vltest::TempDir& dir) {
  const fs::path pub = dir / "pub";
  fs::create_directories(pub);
  vltest::WriteFileBytes(pub / "RUNTIME.PUB",
                         "Title=Printing\r\nScreenWidth=400\r\nScreenHeight=200\r\nShowErrors=No\r\nMASTERPAGE\r\n"
                         "NEWPAGE=Red\r\nPAGECOLOR=255\r\nObjectType=5\r\nName=Box\r\nX=150\r\nY=50\r\nW=100\r\n"
                         "H=100\r\nFillColor=16711680\r\nNEWPAGE=Green\r\nPAGECOLOR=65280\r\n");
  QImage pic(60, 30, QImage::Format_RGB32);
  pic.fill(QColor(0, 0, 255));
  pic.save(QString::fromStdString((pub / "pic.png").string()));
  vltest::WriteFileBytes(pub / "notes.rtf", "{\\rtf1\\ansi {\\b Printed} notes.\\par Second line.}");
  const fs::path pkg = dir / "print.pkg";
  EXPECT_EQ(Shell(std::string(VLPACK_PATH) + " build -o " + Quoted(pkg) + " " + Quoted(pub)), 0);
  return pkg;
}

int Play(const vltest::TempDir& dir, const fs::path& pkg, const std::string& script, const std::string& args = "") {
  vltest::WriteFileBytes(dir / "script.txt", script);
  fs::create_directories(dir / "run");
  return Shell("cd " + Quoted(dir / "run") + " && QT_QPA_PLATFORM=offscreen " + VELLION_PATH + " --headless --script " +
               Quoted(dir / "script.txt") + " --trace " + Quoted(dir / "trace.txt") + " --dump-vars " + Quoted(dir / "vars.txt") +
               " --timeout 60 " + Quoted(pkg) + " " + args);
}

QImage Render(const fs::path& pdf) { return vltest::RenderPdf(pdf, 30, pdf.parent_path().parent_path() / "render"); }

bool Near(QRgb a, QColor b) {
  return std::abs(qRed(a) - b.red()) < 40 && std::abs(qGreen(a) - b.green()) < 40 && std::abs(qBlue(a) - b.blue()) < 40;
}

}  // namespace

TEST(PrintProgram, PagesPicturesAndTextsBecomePdfFilesInTheCurrentFolder) {
  if (!vltest::HavePoppler()) GTEST_SKIP() << "poppler-utils is not installed";
  vltest::TempDir dir;
  const fs::path pkg = PackPrintPublication(dir);
  ASSERT_EQ(Play(dir, pkg,
                 "run PrintPage \"All\"\nanswer OK\nwait 10\n"
                 "run PrintPage \"red\" \"Final\"\nanswer Print\nwait 10\n"
                 "run PrintImageFile \"pic.png\" \"0\"\nanswer OK\nwait 10\n"
                 "run PrintTextFile \"Head &f\" \"&p/&n\" \"notes.rtf\"\nanswer OK\nwait 10\n"
                 "run PrintImageFile \"missing.png\" \"0\"\nanswer OK\nwait 10\n"
                 "run PrintTextFile \"\" \"\" \"missing.rtf\"\nrun SetVar \"[TextErr]\" \"[LastError]\"\n"
                 "run PrintPage \"Green|Nope|Red\"\nanswer OK\nwait 10\n"
                 "run SetVar \"[Err]\" \"[LastError]\"\n"
                 "run PrintPage \"Current\"\nanswer Cancel\nwait 10\nclose\n"),
            0);
  // One file a job, named after its title; nothing half-written left.
  EXPECT_EQ(FilesIn(dir / "run"), (std::vector<std::string>{"Green-2.pdf", "Green.pdf", "Red-2.pdf", "Red.pdf",
                                                             "notes.rtf.pdf", "pic.png.pdf"}));
  const std::string trace = vltest::ReadFileBytes(dir / "trace.txt");
  for (const char* rec : {"print\tRed.pdf\t1\n", "print\tGreen.pdf\t1\n", "print\tRed-2.pdf\t1\n",
                          "print\tpic.png.pdf\t1\n", "print\tnotes.rtf.pdf\t1\n", "print\tGreen-2.pdf\t1\n"})
    EXPECT_NE(trace.find(rec), std::string::npos) << rec << " in\n" << trace;
  EXPECT_NE(trace.find("\tOK\n"), std::string::npos);
  EXPECT_NE(trace.find("\tCancel\n"), std::string::npos);
  // The missing page stopped the action after the page before it.
  const std::string vars = vltest::ReadFileBytes(dir / "vars.txt");
  EXPECT_NE(vars.find("Err=PrintPage"), std::string::npos) << vars;
  EXPECT_NE(vars.find("Nope"), std::string::npos) << vars;
  // A text file that cannot be read says so instead of printing nothing.
  EXPECT_NE(vars.find("TextErr=\"missing.rtf\"||File non trovato!"), std::string::npos) << vars;

  // A page fitted to the paper keeps its 2:1 shape, centred, in its colour.
  const QImage red = Render(dir / "run" / "Red.pdf");
  const QRect box = InkBox(red);
  ASSERT_FALSE(box.isNull());
  EXPECT_NEAR(box.width(), box.height() * 2.0, 3);
  EXPECT_NEAR(box.center().x(), red.width() / 2.0, 2);
  EXPECT_NEAR(box.center().y(), red.height() / 2.0, 2);
  EXPECT_TRUE(Near(red.pixel(box.left() + 3, box.top() + 3), QColor(255, 0, 0)));
  EXPECT_TRUE(Near(red.pixel(box.center()), QColor(0, 0, 255)));  // the box
  EXPECT_TRUE(Near(Render(dir / "run" / "Green.pdf").pixel(box.center()), QColor(0, 255, 0)));
  // "Final" draws the same page at the printer's resolution.
  const QImage final = Render(dir / "run" / "Red-2.pdf");
  const QRect finalBox = InkBox(final);
  for (auto [a, b] : {std::pair{finalBox.left(), box.left()}, {finalBox.top(), box.top()},
                      {finalBox.right(), box.right()}, {finalBox.bottom(), box.bottom()}})
    EXPECT_NEAR(a, b, 1);
  EXPECT_TRUE(Near(final.pixel(box.center()), QColor(0, 0, 255)));
  EXPECT_TRUE(Near(Render(dir / "run" / "pic.png.pdf").pixel(box.center()), QColor(0, 0, 255)));

  const std::string text = vltest::PdfText(dir / "run" / "notes.rtf.pdf");
  EXPECT_NE(text.find("Head notes.rtf"), std::string::npos) << text;
  EXPECT_NE(text.find("Printed notes."), std::string::npos) << text;
  EXPECT_NE(text.find("1/1"), std::string::npos) << text;
}

TEST(PrintProgram, TheBSwitchSkipsTheDialogButPrintSetupStillAsks) {
  if (!vltest::HavePoppler()) GTEST_SKIP() << "poppler-utils is not installed";
  vltest::TempDir dir;
  const fs::path pkg = PackPrintPublication(dir);
  ASSERT_EQ(Play(dir, pkg,
                 "run PrintPage \"Green\"\nwait 10\n"
                 "run PrintSetup \"[R]\"\nanswer Cancel\nwait 10\n"
                 "run PrintSetup \"[S]\"\nanswer OK\nwait 10\nclose\n",
                 "/B"),
            0);
  EXPECT_EQ(FilesIn(dir / "run"), std::vector<std::string>{"Green.pdf"});
  const std::string trace = vltest::ReadFileBytes(dir / "trace.txt");
  const size_t printed = trace.find("print\tGreen.pdf\t1\n"), asked = trace.find("dialog\tprint\t");
  ASSERT_NE(printed, std::string::npos) << trace;
  ASSERT_NE(asked, std::string::npos) << trace;
  EXPECT_LT(printed, asked);
  const std::string vars = vltest::ReadFileBytes(dir / "vars.txt");
  EXPECT_NE(vars.find("R=False"), std::string::npos) << vars;
  EXPECT_NE(vars.find("S=True"), std::string::npos) << vars;
}
// A web page prints through the same layer: the engine lays it out on the
// printer's paper and the PDF keeps its text. The print dialog asks unless
// "NoPrompt" says not to; cancelling prints nothing; a browser whose page is
// not shown has no pane to print. Without the web engine in the build no
// browser has one.
TEST(PrintProgram, BrowserPagesPrintAsTheEngineLaysThemOut) {
  if (!vltest::HavePoppler()) GTEST_SKIP() << "poppler-utils is not installed";
  vltest::TempDir dir;
  const fs::path pub = dir / "pub";
  fs::create_directories(pub);
  // Taller than one sheet: the text after the spacer is on page 2.
  vltest::WriteFileBytes(pub / "report.html",
                         "<html><head><title>Report page</title></head><body><p>Printed words</p>"
                         "<div style='height:1400px'></div><p>Last line</p></body></html>");
  auto button = [](const char* name, int x, const char* action) {
    return std::string("ObjectType=3\r\nName=") + name + "\r\nX=" + std::to_string(x) +
           "\r\nY=170\r\nW=40\r\nH=20\r\nText=" + name + "\r\nObjAction=" + action + "\r\n";
  };
  vltest::WriteFileBytes(pub / "RUNTIME.PUB",
                         "Title=Browser printing\r\nScreenWidth=320\r\nScreenHeight=200\r\nShowErrors=No\r\n"
                         "MASTERPAGE\r\nNEWPAGE=One\r\nObjectType=14\r\nName=Web\r\nX=0\r\nY=0\r\nW=320\r\nH=160\r\n"
                         "FileName=report.html\r\nObjExitAction=SetVar \"[Loaded]\" \"yes\"\r\n" +
                         button("Ask", 0, "BrowserPrint \"Web\"\xB6SetVar \"[Asked]\" \"[LastError]done\"") +
                         button("Quiet", 50,
                                "SetPrinterOrientation \"Landscape\"\xB6" "BrowserPrint \"Web\" \"NoPrompt\"\xB6"
                                "SetPrinterOrientation \"Portrait\"\xB6SetVar \"[Quiet]\" \"[LastError]done\"") +
                         button("Preview", 100, "BrowserPrint \"Web\" \"PrintPreview\"\xB6SetVar \"[Preview]\" \"done\"") +
                         "NEWPAGE=Two\r\nObjectType=14\r\nName=Hidden\r\nX=0\r\nY=0\r\nW=100\r\nH=100\r\n"
                         "FileName=report.html\r\n");
  const fs::path pkg = dir / "web.pkg";
  ASSERT_EQ(Shell(std::string(VLPACK_PATH) + " build -o " + Quoted(pkg) + " " + Quoted(pub)), 0);
#ifdef VL_HAVE_WEBENGINE
  ASSERT_EQ(Play(dir, pkg,
                 "waitvar Loaded yes 20000\n"
                 "click Ask\nanswer OK\nwaitvar Asked done 20000\n"
                 "click Quiet\nwaitvar Quiet done 20000\n"
                 "click Preview\nanswer Cancel\nwaitvar Preview done 20000\n"
                 "run BrowserPrint \"Hidden\" \"NoPrompt\"\nrun SetVar \"[HiddenErr]\" \"[LastError]\"\nclose\n"),
            0);
  EXPECT_EQ(FilesIn(dir / "run"), (std::vector<std::string>{"Report page-2.pdf", "Report page.pdf"}));
  const std::string trace = vltest::ReadFileBytes(dir / "trace.txt");
  const fs::path first = dir / "run" / "Report page.pdf", second = dir / "run" / "Report page-2.pdf";
  EXPECT_EQ(vltest::PdfPages(first), 2);
  // The record counts the pages the file holds.
  for (const std::string& rec : {std::string("\tOK\nprint\tReport page.pdf\t2\n"),
                                "print\tReport page-2.pdf\t" + std::to_string(vltest::PdfPages(second)) + "\n",
                                std::string("\tCancel\n")})
    EXPECT_NE(trace.find(rec), std::string::npos) << rec << " in\n" << trace;
  EXPECT_NE(vltest::PdfText(first, 1).find("Printed words"), std::string::npos) << vltest::PdfText(first);
  EXPECT_NE(vltest::PdfText(first, 2).find("Last line"), std::string::npos) << vltest::PdfText(first);
  // The printer's orientation holds for the page too.
  std::string portrait, landscape;
  vltest::RunCommand("pdfinfo " + Quoted(first), &portrait);
  vltest::RunCommand("pdfinfo " + Quoted(second), &landscape);
  auto wide = [](const std::string& info) {
    double w = 0, h = 0;
    const size_t at = info.find("Page size:");
    if (at != std::string::npos) std::sscanf(info.c_str() + at + 10, " %lf x %lf", &w, &h);
    return w > h;
  };
  EXPECT_FALSE(wide(portrait)) << portrait;
  EXPECT_TRUE(wide(landscape)) << landscape;
  const std::string vars = vltest::ReadFileBytes(dir / "vars.txt");
  EXPECT_NE(vars.find("Asked=done"), std::string::npos) << vars;
  EXPECT_NE(vars.find("Quiet=done"), std::string::npos) << vars;
  EXPECT_NE(vars.find("HiddenErr=Questa azione richiedere un oggetto visibile."), std::string::npos) << vars;
#else
  ASSERT_EQ(Play(dir, pkg, "wait 100\nclick Ask\nwait 100\nclick Quiet\nwait 100\nclose\n"), 0);
  EXPECT_TRUE(FilesIn(dir / "run").empty());
  const std::string vars = vltest::ReadFileBytes(dir / "vars.txt");
  EXPECT_NE(vars.find("Asked=Questa azione richiedere un oggetto visibile.done"), std::string::npos) << vars;
  EXPECT_NE(vars.find("Quiet=Questa azione richiedere un oggetto visibile.done"), std::string::npos) << vars;
#endif
}
#endif
