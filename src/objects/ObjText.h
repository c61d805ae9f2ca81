#pragma once
// TVellionText (ObjectType 8): a block of rich text stored in the
// publication, drawn over what lies beneath it, showing the current values
// of the variables written in it and turning its links into actions. It
// can be dragged like the other drag objects.
#include <memory>

#include "objects/VellionObj.h"
#include "richtext/RichText.h"

namespace vl {

// What a link click runs: the target with its line marks made line breaks.
AnsiString LinkActionText(const QString& target);

// What text objects and articles share about the variables their text shows:
// whether a change of `bracketName` alters what `view` shows (an indexed
// reference such as [a[i]] shows the element its index names now), and
// watching every variable the fields name, that element included.
bool RichTextShowsVariable(const TVelRichText& view, const AnsiString& bracketName);
void WatchRichTextFields(TVellionObj& obj, const TVelRichText& view);
// Shows a match of find in `view` (null: nothing): selected, its line
// scrolled into the box; an empty length clears the selection.
void ShowRichMatch(TVelRichText* view, int start, int length);
// The link of `view`, laid out in `textRect`, under the point `at` (both
// in the object's coordinates); false when there is none.
bool RichLinkUnder(const TVelRichText& view, const QRect& textRect, QPoint at, TRichLink* link);

// What text objects and articles share for keyboard and screen-reader
// access: their view, where it is laid out, and following one of its links.
// With keyboard access Tab moves from link to link inside the object before
// it leaves it; Enter or Space follows the focused link.
class TRichTextHolder {
 public:
  virtual ~TRichTextHolder() = default;
  // The view while the page shows (null otherwise).
  virtual TVelRichText* ReaderView() const = 0;
  // Where the view is laid out, in the object's coordinates.
  virtual QRect ReaderTextRect() const = 0;
  // Follows a link as a click on it does.
  virtual void ReaderFollowLink(const TRichLink& link) = 0;
  // The links of the view (none while the page is not shown).
  std::vector<TRichLinkSpan> ReaderLinks() const;
  // The story's text as the reader gets it (read as the view would when the
  // page is not shown).
  virtual QString ReaderText() const;
  // Follows link `index` (false when there is no such link).
  bool ActivateLink(int index);
  // Find: the story as the view would show it, for a search while the page
  // is not shown; and a match selected and scrolled into view (an empty
  // length clears the selection).
  virtual std::unique_ptr<TVelRichText> StoryForSearch() const = 0;
  virtual void ShowMatch(int start, int length) = 0;
  // The rectangle of link `index` in the object's coordinates (empty when
  // it is not laid out or lies outside the box).
  QRect LinkRect(int index) const;
  // The link the keyboard is on, -1 for none.
  int FocusedLink() const { return focusLink_; }

 protected:
  // The keyboard's steps for the object `self` (this holder).
  bool StepLinkFocus(TVellionObj& self, bool backward);
  void EnterLinkFocus(TVellionObj& self, bool backward);
  bool ActivateFocusedLink();
  QRect LinkFocusRect(const TVellionObj& self) const;

 private:
  void SetLinkFocus(TVellionObj& self, int index);
  int focusLink_ = -1;
};

// The part text objects and articles share as page objects: the view of
// their story and what the reader, the keyboard and the mouse do with its
// links. `Base` is the object class the family derives from.
template <class Base>
class TRichTextObj : public Base, public TRichTextHolder {
 public:
  using Base::Base;
  VL_OBJECT_HAS_PART(TRichTextHolder, RichText)

  // The view while the page shows (null otherwise).
  TVelRichText* View() const { return view_.get(); }
  // The area the view is laid out in, in the object's coordinates.
  virtual QRect TextRect() const = 0;

  // Keyboard and screen-reader access: a tab stop with a click action or
  // links (or scroll bars).
  TVelRichText* ReaderView() const override { return view_.get(); }
  QRect ReaderTextRect() const override { return TextRect(); }
  void ReaderFollowLink(const TRichLink& link) override { FollowLink(link); }
  QString ReaderText() const override { return view_ ? view_->ReaderText() : StoryForSearch()->ReaderText(); }
  bool KeyboardInteractive() const override {
    return this->EnabledState && (HasScrollBars() || !this->ClickAction.empty() || (view_ && !view_->Links().empty()));
  }
  void KeyboardActivate() override {
    if (!this->EnabledState) return;
    if (!ActivateFocusedLink()) TVellionObj::KeyboardActivate();
  }
  bool StepFocusInside(bool backward) override { return StepLinkFocus(*this, backward); }
  void FocusEnteredByTab(bool backward) override { EnterLinkFocus(*this, backward); }
  QRect FocusRect() const override { return LinkFocusRect(*this); }
  // Whether a merge field of the view shows the variable (directly, or as
  // the index of an array element: [a[i]] shows [a2] while [i] is 2).
  bool FieldShows(const AnsiString& bracketName) const {
    return view_ && RichTextShowsVariable(*view_, bracketName);
  }

 protected:
  // What a click on a link does.
  virtual void FollowLink(const TRichLink& link) = 0;
  virtual bool HasScrollBars() const { return false; }
  bool LinkUnder(QPoint at, TRichLink* link = nullptr) const {
    return view_ && RichLinkUnder(*view_, TextRect(), at, link);
  }
  void WatchFields() {
    if (view_) WatchRichTextFields(*this, *view_);
  }

  std::unique_ptr<TVelRichText> view_;
};

class TVellionText : public TRichTextObj<TVellionDragObj> {
 public:
  TVellionText(QWidget* owner, int objType);
  ~TVellionText() override;

  bool WordWrap = true;
  int VertMargin = 0;
  int HorzMargin = 0;

  bool ApplyKey(const TObjectKey& key, const TObjectReadContext& ctx) override;
  void Loaded() override;
  void OnStart(const TObjectStart& how) override;
  void OnPageEnter() override;
  void OnPageLeave() override;
  void OnVarChanged(const AnsiString& bracketName, const AnsiString& value) override;
  void DrawShape(QPainter& p) override;

  // The font change of SetObjectFont: the object's font on every character,
  // styles replaced (mode 2) or added; remembered while there is no view.
  void ChangeFont(int mode);
  // Shows Txt again (a new text set by SetObjectCaption).
  void ReloadText();
  // The area the text is laid out in: the client area less the outline and
  // the margins.
  QRect TextRect() const override;
  void ShowMatch(int start, int length) override;
  std::unique_ptr<TVelRichText> StoryForSearch() const override;
  // SetObjectCaption: the new text is shown; RefreshObject shows it again.
  bool CommandSetCaption(const AnsiString& text) override {
    Txt = text;
    ReloadText();
    return true;
  }
  bool CommandRefresh() override {
    ReloadText();
    return true;
  }
  // GetObjectInfo: the text (13).
  bool CommandInfo(int word, AnsiString& out) const override {
    if (word != 13) return false;
    out = Txt;
    return true;
  }
  // FocusObject leaves the focus where it is.
  void CommandFocus() override {}
  bool CommandFontChanged(int mode) override {
    if (mode == 0)
      ReloadText();
    else
      ChangeFont(mode);
    return false;
  }

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void LoadView();
  void FillStory(TVelRichText& v) const;
  void FollowLink(const TRichLink& link) override;
  int pendingFontMode_ = 0;
  int savedScroll_ = 0;
  bool pressedOnLink_ = false;
  bool overLink_ = false;
};

}  // namespace vl
