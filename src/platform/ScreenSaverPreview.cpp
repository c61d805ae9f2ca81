// The screen saver's preview: the package's preview picture in a child
// window of a window of another program (a display settings panel, or
// XScreenSaver's preview), found by its X window id.
#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>
#include <QWindow>
#include <cstdlib>
#include <functional>

#include "images/VL_ImageLib.h"
#include "platform/ScreenSaver.h"
#include "runtime/Clock.h"
#include "runtime/Package.h"

#ifdef VL_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace vl {
namespace {

class TPreviewWindow : public QRasterWindow {
 public:
  explicit TPreviewWindow(QImage picture) : picture_(std::move(picture)) { setTitle(QStringLiteral("ScreenSaver")); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(QRect(QPoint(0, 0), size()), Qt::black);
    if (!picture_.isNull()) {
      p.setRenderHint(QPainter::SmoothPixmapTransform, true);
      p.drawImage(QRect(QPoint(0, 0), size()), picture_);
    }
  }

 private:
  QImage picture_;
};

// The picture the package names for the preview; null without one.
QImage PreviewPicture(const std::string& packagePath) {
  TPackage pkg;
  if (pkg.OpenPackage(Utf8ToAnsi(packagePath)) != kPackageOpen) return {};
  QImage img;
  std::string data;
  const AnsiString name = pkg.Header().PreviewImage;
  if (!name.empty() && pkg.LoadEntryToMemory(name, data) == 0) {
    TVLImageView view;
    view.LoadFromMemory(data);
    if (!view.BadImage()) img = view.Bitmap().Image().copy();
  }
  pkg.ClosePackage(false);
  return img;
}

}  // namespace

int RunScreenSaverPreview(const std::string& packagePath, uint64_t window, std::string& error) {
  const QString hex = QStringLiteral("0x%1").arg(window, 0, 16);
#ifndef VL_HAVE_XCB
  error = "this player was built without X support: it cannot draw into window " + hex.toStdString();
  return 2;
#else
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* conn = x11 ? x11->connection() : nullptr;
  if (!conn) {
    error = "the preview draws into a window of an X display, and there is none (window " + hex.toStdString() + ")";
    return 2;
  }
  // The window's size, or false once it is gone.
  auto sizeOf = [conn, window](QSize& size) {
    xcb_generic_error_t* err = nullptr;
    xcb_get_geometry_reply_t* r =
        xcb_get_geometry_reply(conn, xcb_get_geometry(conn, static_cast<xcb_drawable_t>(window)), &err);
    const bool ok = r != nullptr;
    if (r) size = QSize(r->width, r->height);
    std::free(r);
    std::free(err);
    return ok;
  };
  QSize size;
  if (window == 0 || window > 0xFFFFFFFFu || !sizeOf(size)) {
    error = "there is no window " + hex.toStdString() + " to draw the preview in";
    return 2;
  }
  QWindow* parent = QWindow::fromWinId(static_cast<WId>(window));
  TPreviewWindow preview(PreviewPicture(packagePath));
  preview.setParent(parent);
  preview.setGeometry(QRect(QPoint(0, 0), size));
  preview.show();
  // Until the window goes (its owner closed it): looked at four times a
  // second, following its size.
  bool gone = false;
  std::function<void()> look = [&] {
    QSize now;
    if (!sizeOf(now)) {
      gone = true;
      return;
    }
    if (now != preview.size()) preview.resize(now);
    TheClock().StartTimer(250, look);
  };
  TheClock().StartTimer(250, look);
  TheClock().RunUntil([&] { return gone; }, -1);
  preview.setParent(nullptr);
  preview.destroy();
  delete parent;
  return 0;
#endif
}

}  // namespace vl
