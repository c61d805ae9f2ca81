#include "objects/BrowserToolBar.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <algorithm>

#include "images/PictureCache.h"
#include "objects/ObjButtons.h"
#include "objects/PageObjects.h"

namespace vl {

namespace {

constexpr int kButtons = 4;
// A button without its picture.
constexpr int kDefaultButton = 20;
// Room above and below the tallest button.
constexpr int kStripMargin = 2;

const char* const kPictures[kButtons] = {"EsploraPrecedente.png", "EsploraSuccessivo.png", "EsploraTermina.png",
                                         "EsploraAggiorna.png"};
const QStyle::StandardPixmap kIcons[kButtons] = {QStyle::SP_ArrowBack, QStyle::SP_ArrowForward,
                                                 QStyle::SP_BrowserStop, QStyle::SP_BrowserReload};

// A library picture holds three frames side by side: the button is a third
// of it wide.
QSize ButtonSize(const char* picture) {
  TPictureInfo info;
  if (!ThePictureCache().GetPictureInfo(ResolveObjectFileName(picture), info) || info.width <= 0 ||
      info.height <= 0)
    return {kDefaultButton, kDefaultButton};
  return {std::max(1, info.width / 3), info.height};
}

// A tool bar button: its library picture, or the style's icon when the
// package has none.
class TBrowserToolButton : public TVellionPushBtn {
 public:
  TBrowserToolButton(QWidget* owner, QStyle::StandardPixmap icon) : TVellionPushBtn(owner, 3), icon_(icon) {}

  void DrawShape(QPainter& p) override {
    if (HasPictureForStyle()) {
      TVellionPushBtn::DrawShape(p);
      return;
    }
    TVellionObj::DrawShape(p);
    const int side = std::min({16, width(), height()});
    const QPixmap pm = QApplication::style()->standardIcon(icon_).pixmap(
        QSize(side, side), EnabledState ? QIcon::Normal : QIcon::Disabled);
    p.drawPixmap((width() - side) / 2, (height() - side) / 2, side, side, pm);
  }

 private:
  QStyle::StandardPixmap icon_;
};

}  // namespace

TBrowserToolBar::TBrowserToolBar(TVellionObj& browser, bool floating, std::function<void(int)> press)
    : TVellionObj(&browser, 0), browser_(browser) {
  SetLineWidth(0);
  FillColor = browser.FillColor;
  SetFillPattern(browser.FillPattern());
  for (int i = 0; i < kButtons; ++i) {
    auto* b = new TBrowserToolButton(this, kIcons[i]);
    b->StandAlone = true;
    b->ImageStyle = vlbsLibrary;
    b->LibImage = kPictures[i];
    b->BevelWidth = 0;
    b->FillColor = browser.FillColor;
    // In a browser window the buttons are filled; on a page the page shows
    // through them.
    b->SetFillPattern(floating ? 0 : 1);
    b->Loaded();
    const int number = i + 1;
    b->OnClick = [press, number] {
      if (press) press(number);
    };
    b->show();
    buttons_[i] = b;
  }
  SetHistory(false, false);
  SetLoading(false);
}

int TBrowserToolBar::LayOut(const QRect& inner) {
  QSize sizes[kButtons];
  int tallest = 0;
  for (int i = 0; i < kButtons; ++i) {
    sizes[i] = ButtonSize(kPictures[i]);
    tallest = std::max(tallest, sizes[i].height());
  }
  // The line facing the page is not part of the strip's room.
  const int line = browser_.LineWidth() > 0 ? 1 : 0;
  const int room = tallest + 2 * kStripMargin;
  setGeometry(inner.left(), inner.top(), inner.width(), room + line);
  int x = 0;
  for (int i = 0; i < kButtons; ++i) {
    if (buttons_[i]) buttons_[i]->setGeometry(x, (room - sizes[i].height()) / 2, sizes[i].width(), sizes[i].height());
    x += sizes[i].width();
  }
  return room + line;
}

void TBrowserToolBar::SetHistory(bool canBack, bool canForward) {
  if (buttons_[0]) buttons_[0]->SetEnabledState(canBack);
  if (buttons_[1]) buttons_[1]->SetEnabledState(canForward);
}

void TBrowserToolBar::SetLoading(bool loading) {
  if (buttons_[2]) buttons_[2]->SetEnabledState(loading);
  if (buttons_[3]) buttons_[3]->SetEnabledState(!loading);
}

TVellionPushBtn* TBrowserToolBar::Button(int number) const {
  return number >= 1 && number <= kButtons ? buttons_[number - 1].data() : nullptr;
}

void TBrowserToolBar::DrawShape(QPainter& p) {
  TVellionObj::DrawShape(p);
  if (browser_.LineWidth() > 0) {
    p.setPen(DisplayColor(browser_.LineColor));
    p.drawLine(0, height() - 1, width() - 1, height() - 1);
  }
}

}  // namespace vl
