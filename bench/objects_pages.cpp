// Creating the objects of a publication of 200 pages x 50 objects from its
// text, and a page change between two pages of 100 objects each (the switch
// with its notices, then the new page painted off screen), timed beside one
// 60 Hz frame (16.7 ms).
#include <QApplication>
#include <QImage>
#include <chrono>
#include <cstdio>
#include <string>

#include "objects/PageObjects.h"
#include "OffscreenPages.h"
#include "pages/PageObjectsLink.h"
#include "pages/PageView.h"
#include "pages/VLPageList.h"
#include "runtime/Clock.h"
#include "runtime/Publication.h"
#include "runtime/Session.h"
#include "runtime/Stream.h"

namespace {

using vlbench::kFrameMs;
using vlbench::OffscreenHost;
using vlbench::Steady;

// A mix of the object kinds a real page has: shapes, buttons, inputs, timers.
const int kTypes[] = {5, 6, 17, 7, 3, 12, 13, 9, 10, 11, 16, 15, 20};
int gOnlyType = 0;  // all kinds in turn, else only this one

std::string ObjectRecord(int page, int i) {
  const int type = gOnlyType ? gOnlyType : kTypes[i % (sizeof(kTypes) / sizeof(kTypes[0]))];
  const int x = (i % 10) * 78 + 4, y = (i / 10) * 58 + 4;
  std::string r = "OBJECTTYPE=" + std::to_string(type) + "\r\nNAME=O" + std::to_string(page) + "_" +
                  std::to_string(i) + "\r\nX=" + std::to_string(x) + "\r\nY=" + std::to_string(y) +
                  "\r\nW=70\r\nH=50\r\nFILLCOLOR=" + std::to_string(0x102030 * (i % 7)) + "\r\n";
  if (type == 7)
    r += "X1=" + std::to_string(x) + "\r\nY1=" + std::to_string(y) + "\r\nX2=" + std::to_string(x + 70) +
         "\r\nY2=" + std::to_string(y + 50) + "\r\nENDCAPS=513\r\n";
  if (type == 3 || type == 12 || type == 13) r += "TEXT=Button [Score]\r\nOBJACTION=SetVar \"[a]\" \"1\"\r\n";
  if (type == 10 || type == 11) r += "TEXT=One\xB6Two\xB6Three\r\nVARNAME=Answer" + std::to_string(i) + "\r\n";
  if (type == 9) r += "TEXT=abc\r\nVARNAME=Field" + std::to_string(i) + "\r\n";
  if (type == 15) r += "INTERVAL=0\r\n";
  return r;
}

std::string Publication(int pages, int perPage) {
  std::string t = "TITLE=Bench\r\nSCREENWIDTH=800\r\nSCREENHEIGHT=600\r\nMASTERPAGE\r\n";
  for (int p = 1; p <= pages; ++p) {
    t += "NEWPAGE=Page" + std::to_string(p) + "\r\nPAGESTYLE=0\r\nPAGECOLOR=" + std::to_string(0x404040 * (p % 3)) +
         "\r\n";
    for (int i = 0; i < perPage; ++i) t += ObjectRecord(p, i);
  }
  return t;
}

// A publication built in a run of its own, on virtual time: its objects go
// with the run, before the view that holds their widgets.
struct Loaded {
  Loaded() { vl::InstallClock(vl::MakeVirtualClock(0)); }
  vl::TPublication pub;
  OffscreenHost host;
  vl::TVLPageNavigator nav{host};
  std::unique_ptr<vl::TPageView> view;
  vl::SessionScope run;
};

// Reads and builds; returns the milliseconds the object creation took.
double Build(Loaded& l, const std::string& text, double* readMs) {
  vl::MemorySource src(text);
  vl::AnsiString error;
  auto t0 = Steady::now();
  if (!vl::LoadPublication(src, static_cast<int64_t>(text.size()), l.pub, {}, error)) {
    std::fprintf(stderr, "publication: %s\n", error.c_str());
    std::exit(2);
  }
  auto t1 = Steady::now();
  l.nav.Build(l.pub);
  l.view = std::make_unique<vl::TPageView>(l.nav);
  l.host.view = l.view.get();
  l.view->resize(800, 600);
  auto& objects = vl::TheObjects();
  vl::LinkObjectsToPages(objects, l.nav);
  if (!objects.Build(l.pub, [&l](int page) { return l.view->ObjectLayer(page); }, QPoint(0, 0), error)) {
    std::fprintf(stderr, "objects: %s\n", error.c_str());
    std::exit(2);
  }
  auto t2 = Steady::now();
  if (readMs) *readMs = std::chrono::duration<double, std::milli>(t1 - t0).count();
  return std::chrono::duration<double, std::milli>(t2 - t1).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  vl::SetObjectEventsSuppressed(true);

  int built = 0;
  for (int t = vl::kFirstObjectType; t <= vl::kLastObjectType; ++t) built += vl::ObjectTypeBuilt(t);
  std::printf("object types built in this build: %d of 23 (the others are placeholders)\n", built);

  {
    Loaded l;
    double readMs = 0;
    const double ms = Build(l, Publication(200, 50), &readMs);
    std::printf("200 pages x 50 objects: publication read %.1f ms, objects created %.1f ms (%.1f us per object)\n",
                readMs, ms, 1000.0 * ms / 10000.0);
  }
  // Which kinds cost the most: 2,000 objects of one kind each.
  std::printf("per kind (2,000 objects):");
  for (int type : kTypes) {
    gOnlyType = type;
    Loaded l;
    const double ms = Build(l, Publication(20, 100), nullptr);
    std::printf(" %d: %.0f us", type, 1000.0 * ms / 2000.0);
  }
  std::printf("\n");
  gOnlyType = 0;

  Loaded l;
  Build(l, Publication(2, 100), nullptr);
  auto& objects = vl::TheObjects();
  l.nav.MakeStartPageCurrent(1);
  objects.PageEnter(1, false);
  objects.Start();
  l.view->show();
  vl::SetObjectEventsSuppressed(false);
  l.nav.ChangePage(1, false);
  l.nav.ProcessPageChange(2);
  l.nav.ProcessPageChange(1);
  const int changes = 100;
  auto t0 = Steady::now();
  for (int i = 0; i < changes; ++i) {
    l.nav.ProcessPageChange(i % 2 ? 1 : 2);
    QCoreApplication::sendPostedEvents();
  }
  const double ms = std::chrono::duration<double, std::milli>(Steady::now() - t0).count() / changes;
  std::printf("page change between two pages of 100 objects, new page rendered off screen: %.2f ms "
              "(one 60 Hz frame: %.1f ms, %.0f%% of it)\n",
              ms, kFrameMs, 100.0 * ms / kFrameMs);
  return ms < kFrameMs ? 0 : 1;
}
