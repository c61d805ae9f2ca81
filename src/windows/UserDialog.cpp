/*
 * Builds and runs the query dialogs: a "|"-separated caption list becomes a QueryRequest for the
 * dialog service, whose zero-based answer is mapped to a button number from 1, or 0. Dialog
 * pictures come from a replaceable loader or from the publication's files. TQueryForm places the
 * picture or standard icon, the prompt and one row of equal-width buttons at fixed pixel
 * positions, wrapping the prompt when it would be wider than the primary screen. It records the
 * clicked button, or the caller's cancel button on Esc.
 */
#include "runtime/NativePath.h"
#include "windows/UserDialog.h"

#include <QApplication>
#include <QFontMetrics>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

#include "runtime/Global.h"
#include "runtime/Messages.h"
#include "windows/DialogPictures.h"
#include "windows/DialogWidgets.h"

namespace vl {
namespace {

// At most this many captions are kept; any further fields in the list are dropped.
constexpr int kMaxButtons = 50;
// The window manager's border around a dialog, which Qt knows only once the
// dialog is on screen: a typical frame of 4 pixels a side.
constexpr int kFrameAllowance = 8;
// A picture whose header reports more than this on either side is refused before it is decoded.
constexpr int kMaxPictureSide = 8192;

// Empty until SetDialogPictureLoader is called; once set, it replaces the file lookup for every
// dialog picture.
DialogPictureLoader& Loader() {
  static DialogPictureLoader loader;
  return loader;
}

}  // namespace

std::vector<AnsiString> SplitButtonCaptions(std::string_view buttons) {
  std::vector<AnsiString> r;
  if (buttons.empty()) return r;
  size_t pos = 0;
  AnsiString part;
  while (static_cast<int>(r.size()) < kMaxButtons && NextField(buttons, pos, '|', false, part)) r.push_back(part);
  // A trailing "|" gives one more, empty caption.
  if (static_cast<int>(r.size()) < kMaxButtons && buttons.back() == '|') r.emplace_back();
  return r;
}

int QueryDialog(const AnsiString& title, const AnsiString& message, const AnsiString& buttons,
                const AnsiString& picture, const AnsiString& kind) {
  QueryRequest req;
  req.kind = kind;
  req.title = title;
  req.text = message;
  req.buttons = SplitButtonCaptions(buttons);
  req.picture = picture;
  int r = Dialogs().Query(req);
  // Any answer outside the caption list, such as -1 or any answer with no captions, becomes 0;
  // with "Yes|No", an answer of 1 returns 2.
  return r >= 0 && r < static_cast<int>(req.buttons.size()) ? r + 1 : 0;
}

void ShowStartupError(const AnsiString& title, const AnsiString& text) {
  QueryDialog(title, text, Msg(202), "", "error");
}

void SetDialogPictureLoader(DialogPictureLoader loader) { Loader() = std::move(loader); }

QImage LoadDialogPicture(const AnsiString& name) {
  if (name.empty()) return {};
  // A loader's image is returned as it comes, without the size limit below.
  if (Loader()) return Loader()(name);
  const std::string path = PublicationReadPath(name);
  if (path.empty()) return {};
  QImageReader reader(QFile::decodeName(path.c_str()));
  QSize s = reader.size();
  // A file the reader cannot identify reports an invalid size and so also gives an empty image.
  if (!s.isValid() || s.width() > kMaxPictureSide || s.height() > kMaxPictureSide) return {};
  return reader.read();
}

// The active window, else the publication's main window: a dialog with an
// owner stays above it, even above a full-screen page on a desktop where
// the player's window has not been given the focus (Wayland).
QWidget* DialogOwner() {
  if (QWidget* w = QApplication::activeWindow()) return w;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && qobject_cast<QMainWindow*>(w)) return w;
  return nullptr;
}

int DialogScreenWidth() {
  QScreen* s = QGuiApplication::primaryScreen();
  // With no screen, 1024 is assumed; a 1920-pixel-wide screen gives 1912.
  return (s ? s->geometry().width() : 1024) - kFrameAllowance;
}

void CentreOnScreen(QWidget* w) {
  // Centres on the full screen geometry, not the available area, so the dialog may overlap panels.
  QScreen* s = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
  if (!s) return;
  QRect area = s->geometry();
  w->move(area.x() + (area.width() - w->width()) / 2, area.y() + (area.height() - w->height()) / 2);
}

TQueryForm::TQueryForm(QWidget* owner, const QueryRequest& req, const QImage& picture)
    : TDialogForm(owner, req.title), req_(req) {
  const QFontMetrics& fm = Metrics();

  int bw = 45;
  const int bh = ButtonHeight();
  const auto& captions = req.buttons;
  // Every button shares one width: the widest caption's, never below 45.
  for (const auto& c : captions) bw = ButtonWidth({AnsiToQString(c)}, bw);
  // An empty list counts as one caption: a dialog without buttons is a notice.
  askIcon_ = std::max<size_t>(1, captions.size()) >= 2;

  // The picture slot defaults to a 32x32 icon at (12,16); a given picture keeps its own size.
  int pl = 12, pt = 16, pw = 32, ph = 32;
  QImage shown;
  if (!picture.isNull() && picture.width() > 0 && picture.height() > 0) {
    standardIcon_ = false;
    shown = picture;
    pw = picture.width();
    ph = picture.height();
  } else {
    shown = StandardIconImage(askIcon_ ? StandardIcon::Ask : StandardIcon::Alert, Globals().manyColors);
  }
  imagePanel_ = new PictureBox(shown, this);

  const QString text = DialogText(req.text);
  prompt_ = MakeDialogLabel(text, this);
  QSize ts = PlainTextSize(fm, text);
  int tl = pl + pw + 8, tt = 14, tw = ts.width(), th = ts.height();
  // The shorter of text and picture is centred on the taller: text 16 high beside a 32 picture
  // gets tt = 16 + 16 - 8 = 24; text 64 high moves the picture to pt = 32 - 16 + 16 = 32.
  if (th < ph)
    tt = pt + ph / 2 - th / 2;
  else
    pt = th / 2 - ph / 2 + 16;
  const int screenW = DialogScreenWidth();
  // Wraps only when the unwrapped text would not fit; the text width never drops below one 'M'.
  if (screenW < tl + tw + 12) {
    tw = std::max(fm.horizontalAdvance(QLatin1Char('M')), screenW - tl - 12);
    th = WrappedTextHeight(fm, text, tw);
    prompt_->setWordWrap(true);
  }

  const int bottom = std::max(pt + ph, tt + th);
  int clientH = 0, rowW = 0;
  if (!captions.empty()) {
    clientH = bottom + bh + 40;
    int x = 12;
    const int y = bottom + 24;
    for (size_t i = 0; i < captions.size(); ++i) {
      auto* b = new QPushButton(AnsiToQString(captions[i]), this);
      b->setGeometry(x, y, bw, bh);
      b->setAutoDefault(true);
      const int number = static_cast<int>(i) + 1;
      connect(b, &QPushButton::clicked, this, [this, number] {
        clicked_ = number;
        escaped_ = false;
        accept();
      });
      buttons_.push_back(b);
      x += bw + 8;
    }
    // Two buttons 75 wide end at x = 12 + 83 + 83 = 178, so the row needs 190.
    rowW = x + 12;
  } else {
    clientH = bottom + 16;
  }
  const int content = tl + tw + 12;
  const int clientW = std::max(rowW, content);
  // The narrower of the text block and the button row is centred in the wider; with content 300
  // and a row of 190 the buttons move by 150 - 95 = 55.
  if (content < clientW) {
    const int shift = (clientW - content) / 2;
    pl += shift;
    tl += shift;
  } else if (!buttons_.empty() && rowW < clientW) {
    const int shift = clientW / 2 - rowW / 2;
    for (auto* b : buttons_) b->move(b->x() + shift, b->y());
  }
  imagePanel_->setGeometry(pl, pt, pw, ph);
  prompt_->setGeometry(tl, tt, tw, th);
  FinishLayout(clientW, clientH);

  const int def = req.defaultButton;
  // A default index out of range leaves no default button and the focus unset.
  if (def >= 0 && def < static_cast<int>(buttons_.size())) {
    buttons_[def]->setDefault(true);
    buttons_[def]->setFocus();
  }
}

AnsiString TQueryForm::Answer() const {
  // After Esc this is empty even when reject recorded the cancel button's number.
  if (escaped_ || clicked_ < 1 || clicked_ > static_cast<int>(req_.buttons.size())) return {};
  return req_.buttons[clicked_ - 1];
}

void TQueryForm::reject() {
  // Esc and the close box choose no button, unless the caller named one.
  const int cancel = req_.cancelButton;
  // An unnamed or out-of-range cancel button leaves clicked_ as it was.
  if (cancel >= 0 && cancel < static_cast<int>(buttons_.size())) {
    clicked_ = cancel + 1;
    escaped_ = true;
  }
  TDialogForm::reject();
}

}  // namespace vl
