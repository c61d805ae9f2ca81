/*
 * Holds one story as a QTextDocument in Impl and shows it in a box. Text is read as RTF or plain
 * bytes into a fresh document that then replaces the old one, and Relayout sets wrap and width
 * from the box, fits table rows to their least heights and keeps the scroll in range. Painting,
 * hit tests, links, bookmarks, Find and selection work in document positions, with the left offset
 * and scroll added or taken off at the box's edge. Merge fields are runs marked with a name and
 * id, and SplitAtBox moves what does not fit the box into a new object with the same settings;
 * loading, box, font and field changes end in Relayout.
 */
#include "richtext/RichText.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>
#include <QUrl>
#include <optional>
#include <vector>

#include "richtext/RichFormat.h"
#include "runtime/MachineFiles.h"

namespace vl {

using namespace rich;

// Files larger than this are not read: a story of that size is no text a
// publication shows.
constexpr qint64 kMaxRichFileBytes = qint64{64} << 20;

struct TVelRichText::Impl {
  // Replaced, not edited in place, when a story is loaded; SplitAtBox builds the rest's document
  // the same way.
  std::unique_ptr<QTextDocument> doc;
  QColor defaultColor{Qt::black};
  // Invalid until set; a valid colour is applied again to every link after each load.
  QColor linkColor;
  // Pixels kept free at the left: the text width is the box width less this, and Paint, hit tests
  // and RangeRect shift by it.
  int leftOffset = 0;
  // Gives a field's value from its upper-cased bracketed name; when unset, BuildMergeFields shows
  // the name and RefreshFields does nothing.
  FieldTextFn fieldText;
  // Last id given to a field; each new field takes the next one.
  int nextFieldId = 0;

  Impl() : doc(Fresh()) {}

  // A document with no layout yet: text is read into one of these, because
  // a laid-out document lays out again on every insertion (tables
  // entirely), which makes reading a large table quadratic.
  static std::unique_ptr<QTextDocument> Fresh(const QTextDocument* like = nullptr) {
    // Font, text option and width are copied from like, so the new story wraps and measures as the
    // one it replaces or splits from.
    auto d = std::make_unique<QTextDocument>();
    // No undo history is kept while reading or replacing fields.
    d->setUndoRedoEnabled(false);
    // No margin, so document coordinates start at the box's edge, which Paint and the hit tests
    // rely on.
    d->setDocumentMargin(0);
    if (like) {
      d->setDefaultFont(like->defaultFont());
      d->setDefaultTextOption(like->defaultTextOption());
      d->setTextWidth(like->textWidth());
    }
    return d;
  }
};

TVelRichText::TVelRichText() : d_(std::make_unique<Impl>()) {}
TVelRichText::~TVelRichText() = default;

QTextDocument* TVelRichText::Document() const { return d_->doc.get(); }

namespace {

// Changes made inside one edit block: outside one, every change measures
// the cursor's place in its paragraph again.
struct EditBlock {
  // The edit block lasts as long as this object; callers that may have nothing to change hold it
  // in std::optional.
  explicit EditBlock(QTextDocument* doc) : c(doc) { c.beginEditBlock(); }
  ~EditBlock() { c.endEditBlock(); }
  QTextCursor c;
};

// Depth first: a table comes before the tables nested in its cells.
void CollectTables(QTextFrame* frame, std::vector<QTextTable*>& out) {
  for (QTextFrame* child : frame->childFrames()) {
    if (auto* t = qobject_cast<QTextTable*>(child)) out.push_back(t);
    CollectTables(child, out);
  }
}

// A padding set on the cell itself wins over the table's one padding for all cells.
double CellPadding(const QTextTableCell& cell, const QTextTableFormat& tf, int property) {
  const QTextCharFormat f = cell.format();
  return f.hasProperty(property) ? f.doubleProperty(property) : tf.cellPadding();
}

// Rows that ask for a least height (RTF \trrh) get it: Qt sizes a row by
// its text alone, so the row's first cell is padded at the bottom by what
// its text lacks of that height (the row takes the tallest of its cells, and
// every cell's shading fills the row). Measured at the width in force, so
// the padding follows the text as it wraps.
void FitRowHeights(QTextDocument& doc) {
  std::vector<QTextTable*> tables;
  CollectTables(doc.rootFrame(), tables);
  struct Row {
    QTextTable* table;
    int row;
    double least;
  };
  std::vector<Row> rows;
  for (QTextTable* t : tables)
    for (int r = 0; r < t->rows(); ++r) {
      // Only the first cell carries the row's least height; doubleProperty gives 0 when it is
      // absent, so such rows are skipped.
      const double least = t->cellAt(r, 0).format().doubleProperty(kPropRowMinHeight);
      if (least > 0) rows.push_back({t, r, least});
    }
  if (rows.empty()) return;
  // The padding as read is kept, for the text's height does not depend on
  // it: the fitting is measured once and changes nothing the next time.
  for (const Row& row : rows) {
    QTextTableCell cell = row.table->cellAt(row.row, 0);
    QTextCharFormat f = cell.format();
    if (!f.hasProperty(kPropRowBasePadding)) {
      f.setProperty(kPropRowBasePadding, CellPadding(cell, row.table->format(), QTextFormat::TableCellBottomPadding));
      cell.setFormat(f);
    }
  }
  QAbstractTextDocumentLayout* layout = doc.documentLayout();
  std::vector<double> pads;
  pads.reserve(rows.size());
  // Every row is measured before any padding is written: a written format makes the layout stale,
  // and measuring after it would lay the document out again for the next row.
  for (const Row& row : rows) {
    const QTextTableCell cell = row.table->cellAt(row.row, 0);
    const QTextTableFormat tf = row.table->format();
    const QRectF first = layout->blockBoundingRect(cell.firstCursorPosition().block());
    const QRectF last = layout->blockBoundingRect(cell.lastCursorPosition().block());
    // The text height runs from the top of the cell's first block to the bottom of its last.
    const double text = std::max(0.0, last.bottom() - first.top());
    const double base = cell.format().doubleProperty(kPropRowBasePadding);
    const double top = CellPadding(cell, tf, QTextFormat::TableCellTopPadding);
    // The bottom padding grows by what the row lacks: least 40, text 18, top 2 and base 2 give 2 +
    // (40 - 22) = 20; a row already tall enough keeps its base padding.
    pads.push_back(base + std::max(0.0, row.least - (text + top + base)));
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    QTextTableCell cell = rows[i].table->cellAt(rows[i].row, 0);
    QTextCharFormat f = cell.format();
    // An unchanged padding is not written again, so a second Relayout finds nothing to lay out
    // anew.
    if (f.hasProperty(QTextFormat::TableCellBottomPadding) &&
        f.doubleProperty(QTextFormat::TableCellBottomPadding) == pads[i])
      continue;
    f.setProperty(QTextFormat::TableCellBottomPadding, pads[i]);
    cell.setFormat(f);
  }
}

// RTF when the bytes, after an optional UTF-8 byte-order mark and blanks, start with "{\rtf";
// anything else is read as plain text.
bool LooksLikeRtf(std::string_view bytes) {
  size_t i = 0;
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") i = 3;
  while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\r' || bytes[i] == '\n' || bytes[i] == '\t')) ++i;
  return bytes.substr(i, 5) == "{\\rtf";
}

// Each CR, LF or CR LF pair ends a line and starts a new block; a break at the very end adds no
// empty block, so "a\r\nb\n" gives two blocks and empty bytes one empty block.
void LoadPlain(std::string_view bytes, QTextDocument& doc) {
  doc.clear();
  EditBlock edit(&doc);
  QTextCursor c(&doc);
  size_t start = 0;
  bool first = true;
  while (start <= bytes.size()) {
    size_t end = bytes.find_first_of("\r\n", start);
    std::string_view line = bytes.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!first) c.insertBlock();
    first = false;
    if (!line.empty()) c.insertText(AnsiToQString(line));
    if (end == std::string_view::npos) break;
    start = end + 1;
    if (bytes[end] == '\r' && start < bytes.size() && bytes[start] == '\n') ++start;
    if (start == bytes.size()) break;
  }
}

// Calls fn(block) for every block of the story, table cells included.
template <typename Fn>
void ForEachBlock(const QTextDocument& doc, Fn fn) {
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) fn(b);
}

}  // namespace

// Scroll and selection are reset first; the text is read into a fresh document with the current
// font, wrap and width, which replaces the old one only once read.
void TVelRichText::LoadText(std::string_view bytes) {
  scrollX_ = scrollY_ = 0;
  selection_ = {};
  auto fresh = Impl::Fresh(d_->doc.get());
  if (LooksLikeRtf(bytes)) {
    ReadRtf(bytes, *fresh);
  } else {
    LoadPlain(bytes, *fresh);
  }
  d_->doc = std::move(fresh);
  // The loaded links take the link colour, when one is set.
  if (d_->linkColor.isValid()) SetLinkColor(d_->linkColor);
  Relayout();
}

// A failed read leaves an empty story rather than the one shown before, and returns false;
// ReadWhole is given kMaxRichFileBytes as its limit.
bool TVelRichText::LoadFile(const QString& path) {
  std::string data;
  if (MachineFiles().ReadWhole(QFile::encodeName(path).toStdString(), data, kMaxRichFileBytes) != 0) {
    Clear();
    return false;
  }
  LoadText(data);
  return true;
}

// Empties the same document, so its font, wrap and width stay.
void TVelRichText::Clear() {
  d_->doc->clear();
  scrollX_ = scrollY_ = 0;
  selection_ = {};
  Relayout();
}

void TVelRichText::SetDefaultFont(const QFont& font) {
  d_->doc->setDefaultFont(font);
  Relayout();
}

// Only used at paint time as the palette's text colour, so runs with their own colour keep it and
// nothing is laid out again.
void TVelRichText::SetDefaultColor(const QColor& color) { d_->defaultColor = color; }
QColor TVelRichText::DefaultColor() const { return d_->defaultColor; }

void TVelRichText::SetLinkColor(const QColor& color) {
  d_->linkColor = color;
  // An invalid colour is stored, which stops the recolouring after loads, but links keep the
  // colour they have.
  if (!color.isValid()) return;
  // Link ranges are collected before any is changed: merging a format while walking fragments
  // would split and join the fragments being walked.
  std::vector<std::pair<int, int>> ranges;
  ForEachBlock(*d_->doc, [&](const QTextBlock& b) {
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      QTextFragment f = it.fragment();
      // Only anchors with a target are links; anchors that carry only bookmark names are left.
      if (f.isValid() && f.charFormat().isAnchor() && !f.charFormat().anchorHref().isEmpty()) {
        ranges.emplace_back(f.position(), f.length());
      }
    }
  });
  EditBlock edit(d_->doc.get());
  QTextCharFormat link;
  link.setForeground(color);
  link.setUnderlineColor(color);
  for (auto [pos, len] : ranges) {
    QTextCursor c(d_->doc.get());
    c.setPosition(pos);
    c.setPosition(pos + len, QTextCursor::KeepAnchor);
    c.mergeCharFormat(link);
  }
}

AnsiString TVelRichText::SaveRtf() const { return WriteRtf(*d_->doc); }

QString TVelRichText::PlainText() const {
  QString s = d_->doc->toRawText();
  s.replace(QChar(0x2029), QChar('\n'));
  // An empty field's zero-width placeholder and pictures' object characters leave no trace in the
  // text.
  s.remove(QChar(kEmptyFieldChar));
  s.remove(QChar::ObjectReplacementCharacter);
  s.replace(QChar(0x2028), QLatin1String("\r\n"));
  s.replace(QChar('\n'), QLatin1String("\r\n"));
  return s;
}

void TVelRichText::SetBox(QSizeF box, bool wordWrap) {
  // Negative sizes count as 0.
  box_ = QSizeF(std::max(0.0, box.width()), std::max(0.0, box.height()));
  wordWrap_ = wordWrap;
  Relayout();
}

void TVelRichText::SetLeftOffset(int px) {
  d_->leftOffset = std::max(0, px);
  Relayout();
}

void TVelRichText::Relayout() {
  // Each setting given again lays the whole story out again: only changes
  // are passed on, and the layout itself waits until something asks for it.
  QTextDocument& doc = *d_->doc;
  QTextOption opt = doc.defaultTextOption();
  auto wrap = wordWrap_ ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap;
  if (opt.wrapMode() != wrap) {
    opt.setWrapMode(wrap);
    doc.setDefaultTextOption(opt);
  }
  // The text width leaves out the left offset and is at least 1: box 200 and offset 10 give 190, a
  // box of 0 gives 1.
  double width = std::max(1.0, box_.width() - d_->leftOffset);
  if (doc.textWidth() != width) doc.setTextWidth(width);
  // Row fitting follows every width change, since wrapping changes a cell's text height.
  FitRowHeights(doc);
  // A scroll of 0 needs no clamping, which spares laying out only to learn the content size.
  if (scrollY_ != 0) scrollY_ = std::clamp(scrollY_, 0, MaxScrollY());
  if (scrollX_ != 0) scrollX_ = std::clamp(scrollX_, 0, MaxScrollX());
}

QSizeF TVelRichText::ContentSize() const {
  QSizeF s = d_->doc->documentLayout()->documentSize();
  // Without wrapping, a line can run past the text width; idealWidth gives the widest line so the
  // horizontal scroll reaches it.
  if (!wordWrap_) s.setWidth(std::max(s.width(), d_->doc->idealWidth()));
  // The left offset counts as content, so MaxScrollX can bring the right end into the box.
  return QSizeF(s.width() + d_->leftOffset, s.height());
}

int TVelRichText::MaxScrollY() const {
  // Rounded up, so a partial last pixel can be reached: content 250.3 high in a 100 box gives 151.
  return std::max(0, static_cast<int>(std::ceil(ContentSize().height() - box_.height())));
}

int TVelRichText::MaxScrollX() const {
  return std::max(0, static_cast<int>(std::ceil(ContentSize().width() - box_.width())));
}

void TVelRichText::Paint(QPainter& p, const QRectF& target) const {
  p.save();
  p.setClipRect(target, Qt::IntersectClip);
  // Document point (scrollX_ - offset, scrollY_) lands on the target's top-left; the clip in ctx
  // is the same visible area in document coordinates, so only lines there are drawn.
  p.translate(target.left() + d_->leftOffset - scrollX_, target.top() - scrollY_);
  QAbstractTextDocumentLayout::PaintContext ctx;
  ctx.palette.setColor(QPalette::Text, d_->defaultColor);
  ctx.clip = QRectF(scrollX_ - d_->leftOffset, scrollY_, target.width(), target.height());
  // The selection is painted in the palette's highlight colours without changing the document's
  // formats.
  if (selection_.found() && selection_.length > 0) {
    QAbstractTextDocumentLayout::Selection sel;
    sel.cursor = QTextCursor(d_->doc.get());
    sel.cursor.setPosition(selection_.start);
    sel.cursor.setPosition(selection_.start + selection_.length, QTextCursor::KeepAnchor);
    sel.format.setBackground(ctx.palette.brush(QPalette::Highlight));
    sel.format.setForeground(ctx.palette.brush(QPalette::HighlightedText));
    ctx.selections.append(sel);
  }
  d_->doc->documentLayout()->draw(&p, ctx);
  p.restore();
}

void TVelRichText::ScrollTo(int x, int y) {
  scrollX_ = std::clamp(x, 0, MaxScrollX());
  scrollY_ = std::clamp(y, 0, MaxScrollY());
}

namespace {

// The top and bottom of the laid-out line holding document position `pos`.
bool LineSpan(const QTextDocument& doc, int pos, double& top, double& bottom) {
  // Asking for the size makes the layout run, so the block's lines exist below.
  doc.documentLayout()->documentSize();  // the lines exist once laid out
  QTextBlock b = doc.findBlock(pos);
  if (!b.isValid() || !b.layout()) return false;
  QTextLayout* lay = b.layout();
  QTextLine line = lay->lineForTextPosition(pos - b.position());
  // A position the layout puts on no line falls back to the block's first line; a block with no
  // lines gives false.
  if (!line.isValid()) {
    if (lay->lineCount() == 0) return false;
    line = lay->lineAt(0);
  }
  QRectF br = doc.documentLayout()->blockBoundingRect(b);
  top = br.top() + line.y();
  bottom = top + line.height();
  return true;
}

}  // namespace

// Moves one line per step and returns whether the scroll changed.
bool TVelRichText::ScrollLines(int lines) {
  int before = scrollY_;
  auto* layout = d_->doc->documentLayout();
  for (int i = 0; i < std::abs(lines); ++i) {
    double top = 0, bottom = 0;
    if (lines > 0) {
      int pos = layout->hitTest(QPointF(0, scrollY_ + 0.5), Qt::FuzzyHit);
      // With no line found, or one ending above the top, the step is 16 pixels.
      if (pos < 0 || !LineSpan(*d_->doc, pos, top, bottom) || bottom <= scrollY_) bottom = scrollY_ + 16;
      scrollY_ = std::min(static_cast<int>(std::ceil(bottom)), MaxScrollY());
    } else {
      if (scrollY_ <= 0) break;
      // Up: the line just above the top edge is brought in whole by scrolling to its top; the
      // fallback is 16 pixels, and the scroll stops at 0.
      int pos = layout->hitTest(QPointF(0, scrollY_ - 0.5), Qt::FuzzyHit);
      if (pos < 0 || !LineSpan(*d_->doc, pos, top, bottom) || top >= scrollY_) top = scrollY_ - 16;
      scrollY_ = std::max(0, static_cast<int>(std::floor(top)));
    }
  }
  return scrollY_ != before;
}

int TVelRichText::PositionAt(QPointF pos) const {
  // Turns a point in the box into document coordinates; ExactHit gives -1 off the text.
  QPointF at(pos.x() - d_->leftOffset + scrollX_, pos.y() + scrollY_);
  return d_->doc->documentLayout()->hitTest(at, Qt::ExactHit);
}

TRichLink TVelRichText::LinkAt(QPointF pos) const {
  QPointF at(pos.x() - d_->leftOffset + scrollX_, pos.y() + scrollY_);
  QString href = d_->doc->documentLayout()->anchorAt(at);
  int hit = d_->doc->documentLayout()->hitTest(at, Qt::ExactHit);
  if (hit < 0) return {};
  QTextBlock b = d_->doc->findBlock(hit);
  // The link text: the runs around the hit that carry the same target.
  std::vector<QTextFragment> frags;
  // Only the hit's block is searched, so a link never runs into the next paragraph.
  for (auto it = b.begin(); !it.atEnd(); ++it) {
    if (it.fragment().isValid()) frags.push_back(it.fragment());
  }
  int idx = -1;
  for (size_t i = 0; i < frags.size(); ++i) {
    if (hit >= frags[i].position() && hit < frags[i].position() + frags[i].length()) idx = static_cast<int>(i);
  }
  if (idx < 0) return {};
  QTextCharFormat f = frags[idx].charFormat();
  // A hit on text that is not a link, or on an anchor with no target, gives an empty link.
  if (!f.isAnchor() || f.anchorHref().isEmpty()) return {};
  href = f.anchorHref();
  int lo = idx, hi = idx;
  while (lo > 0 && frags[lo - 1].charFormat().anchorHref() == href) --lo;
  while (hi + 1 < static_cast<int>(frags.size()) && frags[hi + 1].charFormat().anchorHref() == href) ++hi;
  TRichLink link;
  for (int i = lo; i <= hi; ++i) link.text += frags[i].text();
  // Placeholders of empty fields inside a link add nothing to its text.
  link.text.remove(QChar(kEmptyFieldChar));
  link.target = href;
  return link;
}

std::vector<TRichLinkSpan> TVelRichText::Links() const {
  std::vector<TRichLinkSpan> out;
  // Blocks are walked in document order, so links come out by position; links in two paragraphs
  // stay apart, as the paragraph mark between them breaks the run of positions.
  for (QTextBlock b = d_->doc->begin(); b.isValid(); b = b.next()) {
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment f = it.fragment();
      if (!f.isValid()) continue;
      const QTextCharFormat cf = f.charFormat();
      const QString href = cf.isAnchor() ? cf.anchorHref() : QString();
      if (href.isEmpty()) continue;
      QString text = f.text();
      text.remove(QChar(kEmptyFieldChar));
      // Runs of one target next to each other make one link.
      if (!out.empty() && out.back().link.target == href &&
          out.back().start + out.back().length == f.position()) {
        out.back().link.text += text;
        out.back().length += f.length();
        continue;
      }
      out.push_back({{text, href}, f.position(), f.length()});
    }
  }
  return out;
}

QRectF TVelRichText::RangeRect(int start, int length) const {
  QRectF r;
  QAbstractTextDocumentLayout* layout = d_->doc->documentLayout();
  // A length of 0 is taken as 1, so a bare position still gives the rectangle of its line.
  const int end = start + std::max(length, 1);
  for (QTextBlock b = d_->doc->findBlock(start); b.isValid() && b.position() < end; b = b.next()) {
    const QTextLayout* tl = b.layout();
    if (!tl) continue;
    const QPointF origin = layout->blockBoundingRect(b).topLeft();
    // The range within this block: start 12 and length 5 in a block at 10 of length 20 give 2 and
    // 7.
    const int from = std::max(start, b.position()) - b.position();
    const int to = std::min(end, b.position() + b.length()) - b.position();
    for (int i = 0; i < tl->lineCount(); ++i) {
      const QTextLine line = tl->lineAt(i);
      const int ls = line.textStart(), le = line.textStart() + line.textLength();
      // Lines wholly outside the range add nothing; a line that only touches it at an end still
      // adds a rectangle, maybe of no width.
      if (le < from || ls > to) continue;
      const qreal x1 = line.cursorToX(std::max(from, ls));
      const qreal x2 = line.cursorToX(std::min(to, le));
      r |= QRectF(origin.x() + std::min(x1, x2), origin.y() + line.y(), std::abs(x2 - x1), line.height());
    }
  }
  if (r.isNull()) return r;
  // The union is in document coordinates and is moved into the box's; a range on no laid-out line
  // gives a null rectangle.
  return r.translated(d_->leftOffset - scrollX_, -scrollY_);
}

QString TVelRichText::ReaderText() const {
  QString s = d_->doc->toRawText();
  // Characters are replaced, never removed, so every index in the result is the same document
  // position.
  for (QChar& c : s) {
    if (c == QChar(0x2029) || c == QChar(0x2028)) c = QChar('\n');
    else if (c == QChar(kEmptyFieldChar) || c == QChar::ObjectReplacementCharacter || c == QChar::Nbsp) c = QChar(' ');
  }
  return s;
}

// Names match regardless of case; a bookmark on a run gives that run's start, one at a paragraph's
// end the position of its paragraph mark, and -1 means none.
int TVelRichText::BookmarkPosition(const QString& name) const {
  int found = -1;
  ForEachBlock(*d_->doc, [&](const QTextBlock& b) {
    // The first match in document order wins; later blocks are skipped.
    if (found >= 0) return;
    for (auto it = b.begin(); !it.atEnd() && found < 0; ++it) {
      QTextFragment f = it.fragment();
      if (!f.isValid()) continue;
      for (const QString& n : f.charFormat().anchorNames()) {
        if (n.compare(name, Qt::CaseInsensitive) == 0) found = f.position();
      }
    }
    if (found < 0) {
      for (const QString& n : b.blockFormat().property(kPropBookmarksAtEnd).toStringList()) {
        if (n.compare(name, Qt::CaseInsensitive) == 0) found = b.position() + b.length() - 1;
      }
    }
  });
  return found;
}

// In document order with duplicates kept; in each block, run bookmarks come before the block's end
// bookmarks.
std::vector<QString> TVelRichText::Bookmarks() const {
  std::vector<QString> out;
  ForEachBlock(*d_->doc, [&](const QTextBlock& b) {
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      if (it.fragment().isValid()) {
        for (const QString& n : it.fragment().charFormat().anchorNames()) out.push_back(n);
      }
    }
    for (const QString& n : b.blockFormat().property(kPropBookmarksAtEnd).toStringList()) out.push_back(n);
  });
  return out;
}

void TVelRichText::ScrollToPosition(int position) {
  double top = 0, bottom = 0;
  // Puts the line's top at the box's top, as far as the scroll range allows; a position with no
  // line leaves the scroll.
  if (LineSpan(*d_->doc, position, top, bottom)) ScrollTo(scrollX_, static_cast<int>(std::floor(top)));
}

namespace {

// The pattern of Find: the texts between its stars, each "*" standing for
// any run of characters within a line (none included). Stars at either end
// add nothing to what is found and would only stretch the match to the
// line's edge, so they are dropped.
QStringList PatternParts(const QString& pattern) {
  // "*ab**cd*" gives "ab" and "cd"; a pattern of stars only gives no parts and finds nothing.
  QStringList parts = pattern.split('*');
  parts.removeAll(QString());
  return parts;
}

bool IsLineBreak(QChar c) {
  // Plain strings and block texts are both searched, so CR and LF count as well as Qt's paragraph
  // and line separators.
  return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(0x2029) || c == QChar(0x2028);
}

// The first match in `text` at or after `from`. The earliest place of each
// part after the one before is the match a lazy "*" makes, and when it fails
// in a line no later start in that line can do better: so every part is
// looked for once per line, and no pattern makes the search backtrack (a
// regular expression of many stars could take seconds on a long line).
TRichMatch FindParts(const QString& text, const QStringList& parts, int from, Qt::CaseSensitivity cs) {
  const QStringView all(text);
  int pos = std::max(0, from);
  while (pos <= all.size()) {
    const qsizetype first = all.indexOf(parts.front(), pos, cs);
    if (first < 0) return {};
    // The line ends at the first break after the first part's place; the later parts are searched
    // in text up to there only.
    qsizetype lineEnd = first;
    while (lineEnd < all.size() && !IsLineBreak(all[lineEnd])) ++lineEnd;
    const QStringView line = all.left(lineEnd);
    qsizetype at = first + parts.front().size();
    // A first part that holds a line break reaches past the line's end and fails.
    bool whole = at <= lineEnd;
    for (qsizetype i = 1; whole && i < parts.size(); ++i) {
      const qsizetype next = line.indexOf(parts[i], at, cs);
      whole = next >= 0;
      if (whole) at = next + parts[i].size();
    }
    // "xab yy cd" with parts "ab" and "cd" from 0: "ab" at 1, "cd" from 7 to 9, giving start 1 and
    // length 8.
    if (whole) return TRichMatch{static_cast<int>(first), static_cast<int>(at - first)};
    // A failed line is given up whole; the search resumes after its break.
    pos = static_cast<int>(lineEnd) + 1;
  }
  return {};
}

}  // namespace

TRichMatch FindInPlainText(const QString& text, const QString& pattern, int from, bool caseSensitive) {
  const QStringList parts = PatternParts(pattern);
  // A start beyond the text finds nothing; a negative start counts as 0 in FindParts.
  if (parts.isEmpty() || from > text.size()) return {};
  return FindParts(text, parts, from, caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
}

TRichMatch TVelRichText::Find(const QString& pattern, int from, bool caseSensitive) const {
  const QStringList parts = PatternParts(pattern);
  if (parts.isEmpty()) return {};
  from = std::max(0, from);
  const Qt::CaseSensitivity cs = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
  // Searched block by block from the one holding from, so a match never crosses a paragraph; later
  // blocks get a negative start, which counts as 0.
  for (QTextBlock b = d_->doc->findBlock(from); b.isValid(); b = b.next()) {
    // A non-breaking space is found by a blank, as the reader sees one.
    QString text = b.text();
    text.replace(QChar::Nbsp, QLatin1Char(' '));
    const TRichMatch m = FindParts(text, parts, from - b.position(), cs);
    // The replacement keeps the text's length, so offsets in the block add straight to its
    // position.
    if (m.found()) return TRichMatch{b.position() + m.start, m.length};
  }
  return {};
}

void TVelRichText::ShowPosition(int position) {
  double top = 0, bottom = 0;
  if (!LineSpan(*d_->doc, position, top, bottom)) return;
  // A line wholly inside the box needs no scroll; otherwise its top goes to the box's top.
  if (top >= scrollY_ && bottom <= scrollY_ + box_.height()) return;
  ScrollTo(scrollX_, static_cast<int>(std::floor(top)));
}

void TVelRichText::Select(int start, int length) {
  int count = d_->doc->characterCount();
  // A negative start, a length of 0 or less, or a start at or past the end clears the selection.
  if (start < 0 || length <= 0 || start >= count) {
    selection_ = {};
    return;
  }
  // characterCount includes the final paragraph mark, so the selection stops before it: 11
  // characters, start 8 and length 5 give length 2.
  selection_ = TRichMatch{start, std::min(length, count - 1 - start)};
}

void TVelRichText::SelectAll() { Select(0, d_->doc->characterCount() - 1); }

QString TVelRichText::TextRange(int start, int length) const {
  if (start < 0 || length <= 0) return {};
  int count = d_->doc->characterCount();
  if (start >= count) return {};
  QTextCursor c(d_->doc.get());
  c.setPosition(start);
  // The range is cut before the final paragraph mark, as in Select.
  c.setPosition(std::min(start + length, count - 1), QTextCursor::KeepAnchor);
  QString s = c.selectedText();
  s.remove(QChar(kEmptyFieldChar));
  s.remove(QChar::ObjectReplacementCharacter);
  // Paragraph and line separators come back as CR LF; empty-field and object characters are
  // dropped.
  s.replace(QChar(0x2029), QLatin1String("\r\n"));
  s.replace(QChar(0x2028), QLatin1String("\r\n"));
  return s;
}

QString TVelRichText::SelectedText() const {
  return selection_.found() ? TextRange(selection_.start, selection_.length) : QString();
}

// ---- merge fields

void TVelRichText::SetFieldText(FieldTextFn fn) { d_->fieldText = std::move(fn); }

namespace {

// One merge field: its span in the document, its id and its upper-cased bracketed name.
struct FieldRange {
  int start, length, id;
  QString name;
};

std::vector<FieldRange> CollectFields(const QTextDocument& doc) {
  std::vector<FieldRange> out;
  ForEachBlock(doc, [&](const QTextBlock& b) {
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      QTextFragment f = it.fragment();
      if (!f.isValid() || !f.charFormat().hasProperty(kPropFieldName)) continue;
      int id = f.charFormat().property(kPropFieldId).toInt();
      // Touching fragments with one id are joined, since a change of format inside a value splits
      // it; the name is the first fragment's.
      if (!out.empty() && out.back().id == id && out.back().start + out.back().length == f.position()) {
        out.back().length += f.length();
      } else {
        out.push_back({f.position(), f.length(), id, f.charFormat().property(kPropFieldName).toString()});
      }
    }
  });
  return out;
}

}  // namespace

// Turns each bracketed piece not yet in a field into a field showing its value; returns how many
// fields the document then has, old ones included.
int TVelRichText::BuildMergeFields() {
  struct Piece {
    int start, length;
    QString name;
  };
  std::vector<Piece> pieces;
  ForEachBlock(*d_->doc, [&](const QTextBlock& b) {
    QString text = b.text();
    int base = b.position();
    for (int i = 0; i < text.size(); ++i) {
      if (text[i] != '[') continue;
      int depth = 0;
      // Brackets nest, so "[A[B]]" is one piece; a '[' never closed is passed over, so "[a [b]"
      // gives "[b]" only. Names keep their brackets and are upper-cased.
      for (int j = i; j < text.size(); ++j) {
        if (text[j] == '[') ++depth;
        else if (text[j] == ']' && --depth == 0) {
          pieces.push_back({base + i, j - i + 1, text.mid(i, j - i + 1).toUpper()});
          i = j;
          break;
        }
      }
    }
  });
  // Pieces already inside a field are left alone.
  int made = 0;
  std::optional<EditBlock> edit;
  if (!pieces.empty()) edit.emplace(d_->doc.get());
  // From the last piece to the first, so replacing a piece with a value of another length does not
  // move the pieces still to come.
  for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
    QTextCursor c(d_->doc.get());
    // A cursor's format is the character before it, here the piece's '['; a piece already marked
    // as a field is skipped.
    c.setPosition(it->start + 1);
    QTextCharFormat f = c.charFormat();
    if (f.hasProperty(kPropFieldName)) continue;
    c.setPosition(it->start);
    c.setPosition(it->start + it->length, QTextCursor::KeepAnchor);
    f.setProperty(kPropFieldName, it->name);
    f.setProperty(kPropFieldId, ++d_->nextFieldId);
    QString value = d_->fieldText ? d_->fieldText(it->name) : it->name;
    // An empty value becomes the zero-width placeholder, so the run and its field marks remain.
    if (value.isEmpty()) value = QChar(kEmptyFieldChar);
    c.insertText(value, f);
    ++made;
  }
  // The edit block ends before Relayout, which runs only when a field was made.
  edit.reset();
  if (made) Relayout();
  return static_cast<int>(CollectFields(*d_->doc).size());
}

std::vector<QString> TVelRichText::FieldNames() const {
  std::vector<QString> out;
  for (const auto& f : CollectFields(*d_->doc)) out.push_back(f.name);
  return out;
}

// A match is a substring of a field's upper-cased bracketed name, so the caller passes upper case.
bool TVelRichText::HasFieldWith(const QString& upperName) const {
  for (const auto& f : CollectFields(*d_->doc)) {
    if (f.name.contains(upperName)) return true;
  }
  return false;
}

void TVelRichText::RefreshFields() {
  // Without a value source the fields keep what they show.
  if (!d_->fieldText) return;
  auto fields = CollectFields(*d_->doc);
  bool changed = false;
  std::optional<EditBlock> edit;
  if (!fields.empty()) edit.emplace(d_->doc.get());
  // Last to first, for the same reason as in BuildMergeFields.
  for (auto it = fields.rbegin(); it != fields.rend(); ++it) {
    QString value = d_->fieldText(it->name);
    if (value.isEmpty()) value = QChar(kEmptyFieldChar);
    QTextCursor c(d_->doc.get());
    c.setPosition(it->start);
    c.setPosition(it->start + it->length, QTextCursor::KeepAnchor);
    // A field already showing its value is left, so an unchanged story is not edited.
    if (c.selectedText() == value) continue;
    QTextCursor first(d_->doc.get());
    first.setPosition(it->start + 1);
    // The new value takes the format of the field's first character, which keeps its name and id.
    QTextCharFormat f = first.charFormat();
    c.insertText(value, f);
    changed = true;
  }
  edit.reset();
  if (changed) {
    // Positions after a changed field move, so the selection is dropped.
    selection_ = {};
    Relayout();
  }
}

// ---- flow

std::unique_ptr<TVelRichText> TVelRichText::SplitAtBox() {
  // Keeps what fits the box height and returns the rest as a new object with the same settings;
  // nullptr when everything fits.
  QTextDocument& doc = *d_->doc;
  auto* layout = doc.documentLayout();
  layout->documentSize();  // lays the story out
  const double limit = box_.height();
  int cut = -1;
  bool anythingKept = false;
  QTextFrame* root = doc.rootFrame();
  // Walks the top level only: blocks and whole tables, so a table is never cut inside.
  for (auto it = root->begin(); !it.atEnd() && cut < 0; ++it) {
    if (QTextFrame* frame = it.currentFrame()) {
      QRectF r = layout->frameBoundingRect(frame);
      if (r.bottom() > limit) {
        // A table crossing the bottom moves whole, the cut falling just before it; as the first
        // thing in the box it stays whole and the cut falls after it.
        if (anythingKept) cut = frame->firstPosition() - 1;
        else cut = frame->lastPosition() + 1;
      }
      anythingKept = true;
      continue;
    }
    QTextBlock b = it.currentBlock();
    QTextLayout* lay = b.layout();
    QRectF br = layout->blockBoundingRect(b);
    for (int i = 0; lay && i < lay->lineCount(); ++i) {
      QTextLine line = lay->lineAt(i);
      double bottom = br.top() + line.y() + line.height();
      if (bottom > limit) {
        if (!anythingKept) {
          // A box too small for even one line keeps one line, so the
          // story always moves on.
          if (i + 1 < lay->lineCount()) cut = b.position() + lay->lineAt(i + 1).textStart();
          else cut = b.position() + b.length();
        } else {
          cut = b.position() + line.textStart();
        }
        break;
      }
      anythingKept = true;
    }
  }
  // The last position before the final paragraph mark; a cut there or later leaves nothing to
  // move.
  int end = doc.characterCount() - 1;
  if (cut < 0 || cut >= end) return nullptr;

  auto rest = std::make_unique<TVelRichText>();
  rest->d_->doc = Impl::Fresh(&doc);
  rest->d_->defaultColor = d_->defaultColor;
  rest->d_->linkColor = d_->linkColor;
  rest->d_->leftOffset = d_->leftOffset;
  // The rest gets the same field source and counter, so its fields can be refreshed and numbered
  // on from here.
  rest->d_->fieldText = d_->fieldText;
  rest->d_->nextFieldId = d_->nextFieldId;
  rest->box_ = box_;
  rest->wordWrap_ = wordWrap_;

  QTextCursor sel(&doc);
  sel.setPosition(cut);
  // A fragment cut inside a paragraph does not bring that paragraph's format, so it is set on the
  // rest's first block before insertion.
  QTextBlockFormat firstFormat = sel.blockFormat();
  sel.setPosition(end, QTextCursor::KeepAnchor);
  QTextDocumentFragment frag(sel);
  QTextCursor dst(rest->d_->doc.get());
  dst.setBlockFormat(firstFormat);
  dst.insertFragment(frag);
  // Pictures travel with their runs.
  ForEachBlock(*rest->d_->doc, [&](const QTextBlock& b) {
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      QTextCharFormat f = it.fragment().charFormat();
      if (!f.isImageFormat()) continue;
      // Images are found by name among the document's resources, which the fragment does not copy,
      // so each is added to the rest from this document.
      QUrl url(f.toImageFormat().name());
      rest->d_->doc->addResource(QTextDocument::ImageResource, url, doc.resource(QTextDocument::ImageResource, url));
    }
  });
  // The paragraph mark before a cut at a paragraph start goes too, so no
  // empty line is left at the end of this box (unless a table ends there).
  QTextCursor drop(&doc);
  int from = cut;
  if (cut > 0 && doc.findBlock(cut).position() == cut) {
    QTextCursor before(&doc);
    before.setPosition(cut - 1);
    if (!before.currentTable() && doc.findBlock(cut - 1).isValid() &&
        doc.findBlock(cut - 1).position() + doc.findBlock(cut - 1).length() == cut) {
      from = cut - 1;
    }
  }
  drop.setPosition(from);
  drop.setPosition(end, QTextCursor::KeepAnchor);
  // This object keeps only the text before the cut.
  drop.removeSelectedText();
  Relayout();
  rest->Relayout();
  return rest;
}

// Sets the font's family, and its size when it has one in points, on every run; with replaceStyles
// the font's bold, italic, underline and strike-out replace each run's, clearing underline kinds
// too, otherwise they are only added.
void TVelRichText::ApplyFontToAll(const QFont& font, bool replaceStyles) {
  // Ranges are collected before any is changed, as in SetLinkColor.
  std::vector<std::pair<int, int>> ranges;
  ForEachBlock(*d_->doc, [&](const QTextBlock& b) {
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      if (it.fragment().isValid()) ranges.emplace_back(it.fragment().position(), it.fragment().length());
    }
  });
  EditBlock edit(d_->doc.get());
  for (auto [pos, len] : ranges) {
    QTextCursor c(d_->doc.get());
    c.setPosition(pos);
    c.setPosition(pos + len, QTextCursor::KeepAnchor);
    QTextCharFormat f;
    f.setFontFamilies({font.family()});
    // A font sized in pixels reports no point size, and the runs keep theirs.
    if (font.pointSizeF() > 0) f.setFontPointSize(font.pointSizeF());
    if (replaceStyles) {
      f.setFontWeight(font.bold() ? QFont::Bold : QFont::Normal);
      f.setFontItalic(font.italic());
      f.setFontUnderline(font.underline());
      f.setFontStrikeOut(font.strikeOut());
      if (!font.underline()) f.setProperty(kPropUnderlineKind, int(ulNone));
    } else {
      if (font.bold()) f.setFontWeight(QFont::Bold);
      if (font.italic()) f.setFontItalic(true);
      if (font.underline()) f.setFontUnderline(true);
      if (font.strikeOut()) f.setFontStrikeOut(true);
    }
    c.mergeCharFormat(f);
  }
  // The default font is set too, for text with no family or size of its own.
  d_->doc->setDefaultFont(font);
  Relayout();
}

}  // namespace vl
