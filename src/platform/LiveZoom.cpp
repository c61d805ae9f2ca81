#include "platform/LiveZoom.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <vector>

// Qt keeps the scale of a running application in this class alone; it is
// what its own tests change the scale through.
#include <QtGui/private/qhighdpiscaling_p.h>

namespace vl {
namespace {

constexpr double kSteps[] = {0.25, 0.33, 0.5, 0.67, 0.75, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0, 4.0, 5.0};

// The scale the application started at (QT_SCALE_FACTOR, from --zoom or a
// full-screen page filling the screen): the screens' own factor multiplies it.
double StartScale() {
  bool ok = false;
  const double f = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&ok);
  return ok && f > 0 ? f : 1.0;
}

double& Current() {
  static double z = StartScale();
  return z;
}

}  // namespace

double LiveZoom() { return Current(); }

double NextZoomStep(double factor, bool up) {
  if (up) {
    for (double s : kSteps)
      if (s > factor + 1e-6) return s;
    return kSteps[std::size(kSteps) - 1];
  }
  for (auto it = std::rbegin(kSteps); it != std::rend(kSteps); ++it)
    if (*it < factor - 1e-6) return *it;
  return kSteps[0];
}

bool SetLiveZoom(double factor) {
  factor = std::clamp(factor, 0.25, 5.0);
  const QString platform = QGuiApplication::platformName();
  if (platform == "offscreen" || platform == "minimal") return false;
  // Each window keeps its size in page coordinates: remember them before the
  // scale changes what Qt reports.
  struct Kept {
    QWidget* w;
    QSize size;
  };
  std::vector<Kept> kept;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->windowHandle()) kept.push_back({w, w->size()});
  const double screenFactor = factor / StartScale();
  for (QScreen* s : QGuiApplication::screens()) QHighDpiScaling::setScreenFactor(s, screenFactor);
  Current() = factor;
  for (const Kept& k : kept) {
    if (k.w->isFullScreen() || k.w->isMaximized()) continue;
    // The same size in page coordinates again makes Qt set the window's size
    // in pixels at the new scale; a fixed size's hints are given again first,
    // or the window manager would hold the window to the old pixels.
    QWindow* h = k.w->windowHandle();
    const QSize min = h->minimumSize(), max = h->maximumSize();
    h->setMinimumSize(QSize(0, 0));
    h->setMaximumSize(QSize((1 << 24) - 1, (1 << 24) - 1));
    h->resize(k.size);
    h->setMinimumSize(min);
    h->setMaximumSize(max);
    k.w->update();
  }
  return true;
}

}  // namespace vl
