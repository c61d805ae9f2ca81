#pragma once
// Articles: a scrollable view of a text file (TVellionArticle, ObjectType
// 2), and the linked article (TVellionLinkedArticle, 24), one of several
// boxes through which one text file flows from page to page. Files with the
// extension ".TXT" are read in the article text format (richtext/
// ArticleText.h); others are RTF or plain text.
#include <QPointer>
#include <memory>

#include "objects/ObjText.h"
#include "objects/VellionObj.h"
#include "richtext/RichText.h"

class QScrollBar;

namespace vl {

class TBaseArticle : public TRichTextObj<TVellionObj> {
 public:
  TBaseArticle(QWidget* owner, int objType);
  ~TBaseArticle() override;
  VL_OBJECT_HAS_PART(TBaseArticle, Article)

  AnsiString TextFile;
  bool AllowCopy = false;
  bool OverrideFont = false;
  bool WordWrap = true;

  bool ApplyKey(const TObjectKey& key, const TObjectReadContext& ctx) override;
  void Loaded() override;
  void DrawShape(QPainter& p) override;

  QRect TextRect() const override;
  // Reads the article's file (package entry or disk) as the view shows it:
  // ".TXT" converted, others as they are. False when it is nowhere.
  bool ReadArticleFile(AnsiString& text) const;
  // The same for a file name already resolved, as an article with that
  // word wrap reads it (the text windows, find).
  static bool ReadArticleFileNamed(const AnsiString& resolved, bool wordWrap, AnsiString& text);
  // The resolved file name.
  AnsiString ResolvedFile() const { return ResolveObjectFileName(TextFile); }
  // A target beginning with ":" jumps to a bookmark; false when not found.
  virtual bool JumpTo(const QString& bookmark);
  void ShowMatch(int start, int length) override;
  std::unique_ptr<TVelRichText> StoryForSearch() const override;

  // The object commands: the text file (7) and the selected text (8); the
  // handle is the object's while its view exists.
  bool CommandInfo(int word, AnsiString& out) const override;
  QWidget* CommandHandleWidget() override { return view_ ? this : nullptr; }

 protected:
  void CreateView();
  void DestroyView();
  void SetupView(TVelRichText& v) const;
  void LayoutView();
  void FollowLink(const TRichLink& link) override;

  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  bool ScrollBy(int lines);
  void SyncScrollBars();
  // The text a search reads while the page is not shown; false when there
  // is none to read.
  virtual bool SearchedText(AnsiString& text) const;

  QScrollBar* vbar_ = nullptr;
  QScrollBar* hbar_ = nullptr;
  bool pressedOnLink_ = false;
  bool overLink_ = false;
  int selAnchor_ = -1;
};

class TVellionArticle : public TBaseArticle {
 public:
  TVellionArticle(QWidget* owner, int objType);
  bool ScrollBars = true;

  bool ApplyKey(const TObjectKey& key, const TObjectReadContext& ctx) override;
  void OnStart(const TObjectStart& how) override;
  void OnPageEnter() override;
  void OnPageLeave() override;
  void OnVarChanged(const AnsiString& bracketName, const AnsiString& value) override;
  // Loads the file again; with `toStart` the saved position is forgotten.
  void Reload(bool toStart);
  // The object commands: a new file is loaded from its start, a refresh
  // loads it again; FocusObject focuses the shown article.
  bool CommandSetFileName(const AnsiString& file) override;
  bool CommandRefresh() override {
    Reload(true);
    return true;
  }
  void CommandFocus() override {
    if (view_) setFocus(Qt::OtherFocusReason);
  }
  // SetObjectFont: the text is read again in the new font.
  bool CommandFontChanged(int mode) override {
    if (mode == 0) return false;
    OverrideFont = true;
    Reload(false);
    return true;
  }
  int SavedScroll() const { return savedScroll_; }

 protected:
  bool HasScrollBars() const override { return ScrollBars; }

 private:
  void LoadFile();
  int savedScroll_ = 0;
};

class TVellionLinkedArticle : public TBaseArticle {
 public:
  TVellionLinkedArticle(QWidget* owner, int objType);
  ~TVellionLinkedArticle() override;

  TVellionLinkedArticle* LinkPrev = nullptr;
  TVellionLinkedArticle* LinkNext = nullptr;

  void OnStart(const TObjectStart& how) override;
  void OnPageEnter() override;
  void OnPageLeave() override;
  void OnRelayout() override;
  void OnVarChanged(const AnsiString& bracketName, const AnsiString& value) override;
  bool JumpTo(const QString& bookmark) override;
  // The object commands: a new file flows through the whole chain, and a
  // refresh flows it again.
  bool CommandSetFileName(const AnsiString& file) override;
  bool CommandRefresh() override {
    First()->FlowChain();
    return true;
  }
  // SetObjectFont sets the first article's font and flows the chain again.
  TVellionObj* CommandFontTarget() override { return First(); }
  bool CommandFontChanged(int mode) override {
    if (mode == 0) return false;
    FlowChain();
    return true;
  }

  // The first article of the chain flows the file through every member.
  void FlowChain();
  // Chains are flowed when first needed (a member's page is shown, its text
  // is searched or jumped in), not at start: flows a chain not flowed yet.
  void EnsureFlowed();
  // The member's part of the story, the chain flowed first when it was not.
  const AnsiString& FlowedText();
  // Asks the first article for one re-flow (bursts of asks make one).
  void RequestReflow();
  TVellionLinkedArticle* First();
  // Chains the linked articles of every page by equal file names (master
  // page, then pages in order, in creation order); done once per build.
  static void BuildChains();

 protected:
  bool event(QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  bool SearchedText(AnsiString& text) const override;

 private:
  void ShowTxt();
  int pendingReflows_ = 0;
  bool flowing_ = false;
  bool flowPending_ = false;  // on the first article: the chain waits for its first flow
  bool shown_ = false;
  int fieldsState_ = 2;  // 0 has fields, 1 none, 2 not flowed yet
};

}  // namespace vl
