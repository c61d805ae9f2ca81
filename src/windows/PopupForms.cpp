// The balloon, the sticky note and the popup picture.
#include <QBitmap>
#include <QCursor>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <algorithm>

#include "images/PictureCache.h"
#include "platform/FloatHost.h"
#include "platform/FontMap.h"
#include "platform/TransitionPlayer.h"
#include "runtime/Global.h"
#include "windows/Popups.h"

namespace vl {
namespace {

// "|" breaks the lines of balloon and note texts.
QString PopupText(const AnsiString& text) {
  // The "|" bytes are replaced before the conversion, so "One|Two" shows as two lines.
  AnsiString t = text;
  std::replace(t.begin(), t.end(), '|', '\n');
  return AnsiToQString(t);
}

// When no screen contains the point, the primary screen is used, and a fixed 1024x768 rectangle
// only when there is no screen at all.
QRect ScreenRect(QPoint near) {
  QScreen* s = QGuiApplication::screenAt(near);
  if (!s) s = QGuiApplication::primaryScreen();
  return s ? s->geometry() : QRect(0, 0, 1024, 768);
}

// The publication area on the screen: where popups are placed from.
QRect PageOnScreen() {
  // Either host callback may be unset: a missing origin gives (0, 0) and a missing page size gives
  // an empty rectangle, so popups are then placed from the screen's top-left.
  TFloatingHost& h = FloatingHost();
  const QPoint origin = h.pageOrigin ? h.pageOrigin() : QPoint();
  const QSize size = h.pageRect ? h.pageRect().size() : QSize();
  return QRect(origin, size);
}

// One of each kind at a time: a second request while one is up is ignored.
bool& Busy(int kind) {
  // Indexed by kind as the callers use it: 0 balloon, 1 sticky note, 2 popup picture; any other
  // kind is out of range.
  static bool busy[3] = {};
  return busy[kind];
}

// Sets the kind's flag for its own lifetime, so the flag clears however the Show function leaves,
// after ShowPopup has returned.
struct BusyGuard {
  explicit BusyGuard(int k) : kind(k) { Busy(kind) = true; }
  ~BusyGuard() { Busy(kind) = false; }
  int kind;
};

// ---------------------------------------------------------------------------

class TPopUpBalloonForm : public TPopUpPalette {
 public:
  // kStemSize is the stem's height, kStemWidth half its base, and kCorner the corner diameter
  // (radius 8 is drawn).
  static constexpr int kXOffset = 8, kYOffset = 8, kStemSize = 16, kStemWidth = 5, kCorner = 16;

  // The size is the text plus padding, with room for the stem below or above: text 100x30 gives
  // 116x62, and the width is never under 25.
  TPopUpBalloonForm(const AnsiString& text) : TPopUpPalette("balloon", text), text_(PopupText(text)) {
    setFont(DialogFont());
    setCursor(Qt::ArrowCursor);
    const QFontMetrics fm(font());
    textSize_ = fm.size(0, text_);
    resize(std::max(25, textSize_.width() + 2 * kXOffset), textSize_.height() + 2 * kYOffset + kStemSize);
  }

  // Places the balloon so that its stem points at (x, y).
  QPoint PlaceFor(int x, int y) {
    // The balloon goes above the point with the stem underneath; if that crosses the screen's top
    // it flips below with the stem on top. Example: y=20, height 62 gives top -42, so it flips to
    // top 20.
    const QRect scr = ScreenRect(QPoint(x, y));
    const int cw = width(), ch = height();
    int top = y - ch;
    stemTop_ = false;
    if (top < scr.top()) {
      stemTop_ = true;
      top = y;
    }
    // Pulling the balloon up from the screen's bottom can leave the stem short of the point.
    if (top + ch > scr.bottom() + 1) top = scr.bottom() + 1 - ch;
    // The upper bound is raised to the screen's left so that clamp's low <= high holds when the
    // balloon is wider than the screen.
    int left = std::clamp(x - cw / 2, scr.left(), std::max(scr.left(), scr.right() + 1 - cw));
    // The stem's base stays at least 10 pixels inside the side.
    stemOffset_ = x - left - cw / 2;
    // Example: width 116 (half 58), left 0, x=5 gives offset -53; 58-53=5 is under 10, so the
    // offset becomes -48 and the stem sits 10 pixels in.
    const int half = cw / 2;
    if (half + stemOffset_ < 10) stemOffset_ = 10 - half;
    if (half + stemOffset_ > cw - 10) stemOffset_ = half - 10;
    return {left, top};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int stemX = width() / 2 + stemOffset_;
    // The 0.5 offsets put the 1-pixel outline on pixel centres; the stem's strip is left at the
    // top or the bottom.
    const QRectF body = stemTop_ ? QRectF(0.5, kStemSize + 0.5, width() - 1, height() - kStemSize - 1)
                                 : QRectF(0.5, 0.5, width() - 1, height() - kStemSize - 1);
    QPainterPath path;
    path.addRoundedRect(body, kCorner / 2.0, kCorner / 2.0);
    QPainterPath stem;
    if (stemTop_) {
      // The stem's base reaches one pixel into the body so that the union below is a single
      // outline with no seam.
      stem.moveTo(stemX - kStemWidth, body.top() + 1);
      stem.lineTo(stemX, 0.5);
      stem.lineTo(stemX + kStemWidth, body.top() + 1);
    } else {
      stem.moveTo(stemX - kStemWidth, body.bottom() - 1);
      stem.lineTo(stemX, height() - 0.5);
      stem.lineTo(stemX + kStemWidth, body.bottom() - 1);
    }
    stem.closeSubpath();
    path = path.united(stem);
    // The whole widget is filled with the balloon colour first, so the area outside the rounded
    // outline shows that colour too.
    p.fillRect(rect(), QColor(255, 251, 240));
    p.setPen(Qt::black);
    p.setBrush(QColor(255, 251, 240));
    p.drawPath(path);
    p.setPen(Qt::black);
    p.drawText(body.toRect().adjusted(kXOffset, kYOffset, -kXOffset, -kYOffset), Qt::AlignCenter, text_);
  }
  // Any click or key closes the balloon with the Chosen result.
  void mousePressEvent(QMouseEvent*) override { SetResult(Chosen); }
  void PopupKey(QKeyEvent*) override { SetResult(Chosen); }

 private:
  QString text_;
  QSize textSize_;
  bool stemTop_ = false;
  int stemOffset_ = 0;
};

// ---------------------------------------------------------------------------

class TPopUpStickyNoteForm : public TPopUpPalette {
 public:
  // kShadow is 0 but stays in the size arithmetic.
  static constexpr int kXOffset = 8, kYOffset = 8, kShadow = 0;

  TPopUpStickyNoteForm(const AnsiString& text, QRect screen) : TPopUpPalette("note", text), text_(PopupText(text)) {
    setFont(DialogFont());
    const QFontMetrics fm(font());
    QSize ts = fm.size(0, text_);
    int cw = ts.width() + 2 * kXOffset;
    // A note wider than the screen less 10 pixels is cut to that width and measured again with
    // word wrap; the tall 100000 rectangle leaves the height unbounded.
    const int widest = screen.width() - kShadow - 10;
    if (cw > widest) {
      // Wider than the screen: wrapped to it.
      cw = widest;
      wrap_ = true;
      ts = fm.boundingRect(QRect(0, 0, screen.width() - 2 * kXOffset, 100000), Qt::TextWordWrap, text_).size();
    }
    // Both sides are at least 25 pixels.
    resize(std::max(25, cw), std::max(25, ts.height() + 2 * kYOffset + kShadow));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::ToolTipBase));
    p.setPen(palette().color(QPalette::ToolTipText));
    p.drawText(rect().adjusted(kXOffset, kYOffset, -kXOffset, -kYOffset),
               Qt::AlignLeft | Qt::AlignTop | (wrap_ ? Qt::TextWordWrap : 0), text_);
  }
  void mousePressEvent(QMouseEvent*) override { SetResult(Chosen); }
  void PopupKey(QKeyEvent*) override { SetResult(Chosen); }

 private:
  QString text_;
  bool wrap_ = false;
};

// ---------------------------------------------------------------------------

class TPopUpImageForm : public TPopUpPalette {
 public:
  TPopUpImageForm(const AnsiString& file, const TVLImageView* picture, bool transparent, std::string_view effect,
                  std::string_view speed)
      : TPopUpPalette("picture", file), picture_(picture), transparent_(transparent), effect_(effect), speed_(speed) {
    setCursor(Qt::ArrowCursor);
    // The picture arrives pinned in the cache by ShowPopUpImage and stays pinned until the
    // destructor.
    resize(picture->ImageWidth(), picture->ImageHeight());
    if (transparent_) {
      // The cached picture is shared: its transparent colour is keyed out
      // of a copy.
      shown_ = QImage(size(), QImage::Format_ARGB32);
      shown_.fill(Qt::transparent);
      {
        QPainter p(&shown_);
        picture->Draw(p, 255, 0, 0);
      }
      const TColor key = picture->TransparentColor();
      // TColor keeps red in its low byte, so the key 0x0000FF is pure red.
      const QRgb keyRgb = qRgb(key & 0xFF, (key >> 8) & 0xFF, (key >> 16) & 0xFF);
      for (int y = 0; y < shown_.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(shown_.scanLine(y));
        for (int x = 0; x < shown_.width(); ++x)
          if ((line[x] & 0xFFFFFF) == (keyRgb & 0xFFFFFF)) line[x] = 0;
      }
    }
  }
  // Balances the pin taken by GetPicture(file, true) in ShowPopUpImage.
  ~TPopUpImageForm() override { ThePictureCache().Unpin(picture_); }

  // What lies under the popup (the main window's picture of that place): a
  // transparent picture shows it through, an effect starts from it.
  void TakeBackdrop() {
    TFloatingHost& h = FloatingHost();
    QWidget* main = h.mainWindow ? h.mainWindow() : nullptr;
    // A backdrop is read only when something shows it. It is grabbed at the popup's current global
    // position, so move() must come first, as ShowPopUpImage does.
    if ((!transparent_ && effect_.empty()) || !main) return;
    const QPoint at = main->mapFromGlobal(pos());
    backdrop_ = main->grab(QRect(at, size())).toImage();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    Paint(p);
  }
  // The finished look is rendered off screen, and the transition plays from the backdrop (white
  // where none was read) to that look.
  void Shown() override {
    if (effect_.empty()) return;
    // The picture is drawn over what lay under the popup by the effect.
    QImage look(size(), QImage::Format_RGB32);
    {
      QPainter p(&look);
      Paint(p);
    }
    TransitionRequest rq;
    rq.surface = this;
    rq.rect = rect();
    // What lay under the popup (white where nothing could be read).
    rq.oldPic = QImage(size(), QImage::Format_RGB32);
    rq.oldPic.fill(Qt::white);
    if (!backdrop_.isNull()) {
      QPainter p(&rq.oldPic);
      p.drawImage(0, 0, backdrop_);
    }
    rq.newPic = look;
    rq.effect = effect_;
    rq.options = speed_;
    rq.target = Title();
    // "Transparent" copies only the picture's own pixels.
    if (transparent_) rq.region = QRegion(QBitmap::fromImage(shown_.createAlphaMask()));
    PlayTransition(rq);
  }
  void mousePressEvent(QMouseEvent*) override { SetResult(Chosen); }
  void PopupKey(QKeyEvent*) override { SetResult(Chosen); }

 private:
  // Layers from the bottom: white, then the backdrop, then the keyed copy, or else the picture
  // drawn directly.
  void Paint(QPainter& p) {
    p.fillRect(rect(), Qt::white);
    if (!backdrop_.isNull()) p.drawImage(0, 0, backdrop_);
    if (!shown_.isNull())
      p.drawImage(0, 0, shown_);
    else
      picture_->Draw(p, 255, 0, 0);
  }

  const TVLImageView* picture_;
  bool transparent_;
  AnsiString effect_;
  AnsiString speed_;
  QImage backdrop_;
  QImage shown_;
};

}  // namespace

// Unlike the note and the picture, x and y are screen coordinates here, since PlaceFor clamps them
// against the screen itself.
void ShowBalloon(const AnsiString& text, int x, int y, bool xAtMouse, bool yAtMouse, int timeout) {
  if (Busy(0)) return;
  BusyGuard busy(0);
  TPopUpBalloonForm form(text);
  form.timeout = timeout;
  const QPoint mouse = QCursor::pos();
  if (xAtMouse) x = mouse.x();
  if (yAtMouse) y = mouse.y();
  const QPoint at = form.PlaceFor(x, y);
  form.ShowPopup(at.x(), at.y());
}

void ShowStickyNote(const AnsiString& text, int x, int y, int timeout) {
  if (Busy(1)) return;
  BusyGuard busy(1);
  const QRect page = PageOnScreen();
  const QRect scr = ScreenRect(page.topLeft());
  TPopUpStickyNoteForm form(text, scr);
  form.timeout = timeout;
  // -1 centres the note on the page: a page 800 wide and a form 200 wide give x=300 before the
  // page's left is added.
  if (x == -1) x = page.width() / 2 - form.width() / 2;
  if (y == -1) y = page.height() / 2 - form.height() / 2;
  // The page offset is added, then the note is held inside the screen's right and bottom edges and
  // never placed below 0.
  x = std::max(0, std::min(page.left() + x, scr.right() + 1 - form.width()));
  y = std::max(0, std::min(page.top() + y, scr.bottom() + 1 - form.height()));
  form.ShowPopup(x, y);
}

bool ShowPopUpImage(const AnsiString& file, int x, int y, int timeout, const AnsiString& effect,
                    const AnsiString& speed) {
  TPictureInfo info;
  // An empty name, an unknown picture or a zero size fails; a picture already up returns true and
  // shows nothing.
  if (file.empty() || !ThePictureCache().GetPictureInfo(file, info) || info.width < 1 || info.height < 1)
    return false;
  if (Busy(2)) return true;
  // "Transparent" is matched in any case after trimming, and it is still passed on as the effect
  // name.
  const bool transparent = SameTextInvariant(TrimView(effect), "Transparent");
  // The true argument pins the picture; every failing path below unpins it, and otherwise the
  // form's destructor does.
  TCachedPicture pic = ThePictureCache().GetPicture(file, true);
  if (!pic) return false;
  if (pic.picture->BadImage()) {
    ThePictureCache().Unpin(pic.picture);
    return false;
  }
  // The busy flag is set only once the picture is loaded.
  BusyGuard busy(2);
  TPopUpImageForm form(file, pic.picture, transparent, TrimView(effect), speed);
  form.timeout = timeout;
  const QRect page = PageOnScreen();
  if (x == -1) x = page.width() / 2 - form.width() / 2;
  if (y == -1) y = page.height() / 2 - form.height() / 2;
  form.move(page.left() + x, page.top() + y);
  form.TakeBackdrop();
  form.ShowPopup(page.left() + x, page.top() + y);
  return true;
}

}  // namespace vl
