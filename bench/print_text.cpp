// A text file of about 200 printed pages printed to PDF through the
// PrintTextFile command (the file read, turned into the rich-text story,
// laid out across pages with a header and a footer on each, written as a
// PDF and renamed into place) beside Qt's own QTextDocument::print of the
// same text to a PDF (the floor), in one run; best of three rounds each.
// Prints both times, both page counts and the ratio (goal: within 1.5).
//   bench_print_text [LINES]
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTextDocument>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "actions/Interpreter.h"
#include "services/Printing.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

int PdfPages(const QString& path) {
  // The page objects of a PDF written by Qt: "/Type /Page" followed by a
  // blank or a line end, not "/Pages".
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return -1;
  const QByteArray all = f.readAll();
  int n = 0;
  for (qsizetype at = all.indexOf("/Type /Page"); at >= 0; at = all.indexOf("/Type /Page", at + 1))
    if (at + 11 < all.size() && all[at + 11] != 's') ++n;
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int lines = argc > 1 ? std::max(1, std::atoi(argv[1])) : 13200;
  QTemporaryDir dir;
  std::string text;
  for (int i = 1; i <= lines; ++i)
    text += "Line " + std::to_string(i) + " of the archive: the quick brown fox jumps over the lazy dog.\r\n";
  const QString file = dir.filePath("long.txt");
  {
    QFile f(file);
    f.open(QIODevice::WriteOnly);
    f.write(text.data(), static_cast<qint64>(text.size()));
  }

  // Ours: the command itself, the print dialog bypassed as with /B.
  static const bool bypass = true;
  vl::SetPrintBypassSource(&bypass);
  double ours = 1e30, floor = 1e30;
  int ourPages = 0, floorPages = 0;
  for (int round = 0; round < 3; ++round) {
    const QString out = dir.filePath(QStringLiteral("ours%1").arg(round));
    QDir().mkpath(out);
    vl::PdfFolderPrintHost host(out);
    vl::SetPrintHost(&host);
    const std::string action = "PrintTextFile \"Archive\" \"Page &p of &n\" \"" + file.toStdString() + "\"";
    const auto t0 = Clock::now();
    vl::RunAction(action, 0, 60, 0, "bench");
    ours = std::min(ours, Ms(t0));
    vl::SetPrintHost(nullptr);
    ourPages = PdfPages(out + "/long.txt.pdf");

    const auto t1 = Clock::now();
    QTextDocument doc;
    doc.setPlainText(QString::fromStdString(text));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("floor%1.pdf").arg(round)));
    doc.print(&printer);
    floor = std::min(floor, Ms(t1));
    floorPages = PdfPages(dir.filePath(QStringLiteral("floor%1.pdf").arg(round)));
  }
  std::printf("%d lines of text to PDF, best of 3\n", lines);
  std::printf("PrintTextFile          %9.1f ms  %4d pages\n", ours, ourPages);
  std::printf("QTextDocument::print   %9.1f ms  %4d pages (floor)\n", floor, floorPages);
  std::printf("ratio %.2f (goal: within 1.5)\n", ours / floor);
  return 0;
}
