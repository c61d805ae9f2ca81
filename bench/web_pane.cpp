// Opening a packaged page in a web-browser pane: a 200 KB page (its HTML and
// 20 pictures) read through the package's scheme, timed from the request to
// the load-finished event, beside the same page loaded from files on disk by
// the same engine (the floor). Prints both medians and the ratio.
//
//   bench_web_pane [ROUNDS]
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "objects/BrowserLinks.h"
#include "objects/WebPane.h"
#include "platform/EarlyStart.h"
#include "runtime/Clock.h"
#include "runtime/Package.h"
#include "runtime/PackageWriter.h"

using namespace vl;

namespace {

constexpr int kPictures = 20;

// A picture of noise, so it does not compress below its share of the page.
QByteArray NoisePng(int seed) {
  QImage img(40, 40, QImage::Format_RGB32);
  QRandomGenerator rng(static_cast<quint32>(seed));
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) img.setPixel(x, y, rng.generate() | 0xFF000000u);
  QByteArray out;
  QBuffer buf(&out);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "PNG");
  return out;
}

// Every round opens a page of its own whose pictures carry the round in
// their query, so no round is served from what an earlier one cached.
QByteArray PageHtml(int round, int textBytes) {
  QByteArray html = "<html><head><title>bench</title></head><body>\n";
  for (int i = 0; i < kPictures; ++i)
    html += QByteArray("<img src=\"pics/p") + QByteArray::number(i) + ".png?r=" + QByteArray::number(round) + "\">\n";
  QByteArray para = "<p>The quick brown fox jumps over the lazy dog, again and again, in every round.</p>\n";
  while (html.size() < textBytes) html += para;
  return html + "</body></html>\n";
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  RunEarlyStart({true});
  QApplication app(argc, argv);
  if (!WebPaneAvailable()) {
    std::fprintf(stderr, "bench_web_pane: this build has no web engine\n");
    return 1;
  }
  QTemporaryDir dir;
  QDir().mkpath(dir.path() + "/pics");
  PackageWriter writer;
  int pictureBytes = 0;
  for (int i = 0; i < kPictures; ++i) {
    const QByteArray png = NoisePng(i);
    pictureBytes += png.size();
    QFile f(dir.path() + "/pics/p" + QString::number(i) + ".png");
    f.open(QIODevice::WriteOnly);
    f.write(png);
    writer.AddEntry({"p" + std::to_string(i) + ".png", 0, png.toStdString(), false});
  }
  const int textBytes = std::max(10000, 200 * 1024 - pictureBytes);
  for (int r = 0; r < 2 * rounds + 1; ++r) {
    const QByteArray html = PageHtml(r, textBytes);
    QFile f(dir.path() + "/page" + QString::number(r) + ".html");
    f.open(QIODevice::WriteOnly);
    f.write(html);
    writer.AddEntry({"page" + std::to_string(r) + ".html", 0, html.toStdString(), true});
  }
  const std::string pkgPath = (dir.path() + "/bench.pkg").toStdString();
  AnsiString error;
  if (!writer.WriteFile(pkgPath, "", error) || ThePackage().OpenPackage(pkgPath) != 0) {
    std::fprintf(stderr, "bench_web_pane: cannot build the package: %s\n", error.c_str());
    return 1;
  }

  QWidget host;
  host.resize(800, 600);
  host.show();
  bool finished = false;
  TWebPaneEvents events;
  events.loadFinished = [&](bool) { finished = true; };
  auto pane = MakeWebPane(&host, {}, events);
  pane->Widget()->setGeometry(0, 0, 800, 600);
  pane->Widget()->show();
  auto open = [&](const QUrl& url) {
    finished = false;
    QElapsedTimer t;
    t.start();
    pane->Navigate(url);
    TheClock().RunUntil([&] { return finished; }, -1);
    return t.nsecsElapsed() / 1e6;
  };
  const QString pack = QString::fromLatin1(kPackScheme.data(), static_cast<int>(kPackScheme.size()));
  // The engine's renderer starts on the first page: not timed.
  open(QUrl::fromLocalFile(dir.path() + "/page0.html"));
  std::vector<double> packed, disk;
  for (int r = 0; r < rounds; ++r) {
    packed.push_back(open(QUrl(pack + ":page" + QString::number(2 * r + 1) + ".html")));
    disk.push_back(open(QUrl::fromLocalFile(dir.path() + "/page" + QString::number(2 * r + 2) + ".html")));
  }
  const double p = Median(packed), d = Median(disk);
  std::printf("page of %d KB with %d pictures (%d KB), %d rounds, to load-finished\n",
              (textBytes + pictureBytes) / 1024, kPictures, pictureBytes / 1024, rounds);
  std::printf("  from the package: %8.2f ms (median)\n", p);
  std::printf("  from disk files:  %8.2f ms (median, floor)\n", d);
  std::printf("  ratio:            %8.2f x\n", p / d);
  pane.reset();
  ThePackage().ClosePackage(false);
  return 0;
}
