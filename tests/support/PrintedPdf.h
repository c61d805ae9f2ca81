#pragma once
// Looking at printed PDF files with poppler's tools: the page count
// (pdfinfo), the text (pdftotext) and a page rendered to pixels (pdftoppm).
// Header only: the tests that print have Qt's pictures, the support library
// does not.
#include <QImage>
#include <QRect>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace vltest {

// Runs a shell command (stderr dropped); its exit status, -1 when it could
// not run or died of a signal. `out` gets its standard output.
inline int RunCommand(const std::string& command, std::string* out = nullptr) {
  FILE* p = popen((command + " 2>/dev/null").c_str(), "r");
  if (!p) return -1;
  std::string all;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) all.append(buf, n);
  const int st = pclose(p);
  if (out) *out = std::move(all);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

inline std::string Quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

inline bool HavePoppler() { return RunCommand("command -v pdftoppm && command -v pdfinfo && command -v pdftotext") == 0; }

inline int PdfPages(const std::filesystem::path& pdf) {
  std::string info;
  RunCommand("pdfinfo " + Quoted(pdf), &info);
  const size_t at = info.find("Pages:");
  return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

// The text of page `page` (all pages when 0), laid out as printed.
inline std::string PdfText(const std::filesystem::path& pdf, int page = 0) {
  std::string range;
  if (page > 0) range = " -f " + std::to_string(page) + " -l " + std::to_string(page);
  std::string text;
  RunCommand("pdftotext -layout" + range + " " + Quoted(pdf) + " -", &text);
  return text;
}

// Page 1 at `dpi` dots per inch; the picture is written beside `work`.
inline QImage RenderPdf(const std::filesystem::path& pdf, int dpi, const std::filesystem::path& work) {
  RunCommand("pdftoppm -png -r " + std::to_string(dpi) + " -f 1 -l 1 -singlefile " + Quoted(pdf) + " " + Quoted(work));
  return QImage(QString::fromStdString(work.string() + ".png"));
}

// The bounding box of the pixels that are not white (paper), allowing for
// the rasteriser's rounding.
inline QRect InkBox(const QImage& img) {
  int l = img.width(), t = img.height(), r = -1, b = -1;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QRgb c = img.pixel(x, y);
      if (std::min({qRed(c), qGreen(c), qBlue(c)}) >= 245) continue;
      l = std::min(l, x), t = std::min(t, y), r = std::max(r, x), b = std::max(b, y);
    }
  return r < 0 ? QRect() : QRect(QPoint(l, t), QPoint(r, b));
}

// The names in a folder, sorted.
inline std::vector<std::string> FilesIn(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace vltest
