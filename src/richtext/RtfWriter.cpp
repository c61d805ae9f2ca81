// The RTF writer: a QTextDocument back into RTF our reader (and word
// processors) read. Windows-1252 text with \u for the rest; one group per
// run; links as hyperlink fields when the target is an address, otherwise
// as a double-underlined run followed by its hidden target; merge fields as
// their "[NAME]" text, so that reading the text back builds them again.
#include <QBuffer>
#include <QImage>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QUrl>
#include <map>

#include "richtext/RichFormat.h"
#include "richtext/RichText.h"

namespace vl {
namespace {

using namespace rich;

// A pixel is taken as 15 twips (1440 twips per inch over 96 pixels per inch), so Twips(2.5) gives
// 37.5, which lround makes 38.
constexpr double kTwipsPerPx = 15.0;

int Twips(double px) { return static_cast<int>(std::lround(px * kTwipsPerPx)); }

class Writer {
 public:
  // Builds upper_ by decoding each byte 0x80..0xFF with the active code page. A byte that decodes
  // to exactly one UTF-16 unit is recorded under that unit, so AppendText can write it back as
  // \'xx.
  explicit Writer(const QTextDocument& doc) : doc_(doc) {
    for (int b = 0x80; b <= 0xFF; ++b) {
      char c = static_cast<char>(b);
      QString q = AnsiToQString(std::string_view(&c, 1));
      if (q.size() == 1) upper_[q[0].unicode()] = static_cast<unsigned char>(b);
    }
    // Entry 0 stays the default colour, so Color() never returns 0 and \cf0 keeps meaning "no
    // colour"; Run writes it as the bare ";" that opens the colour table.
    colors_.push_back(QColor());  // 0: the default colour
  }

  // The body is written first because writing it fills fonts_ and colors_; the header is assembled
  // afterwards from those tables, with fonts numbered in the order they were first used.
  AnsiString Run() {
    WriteFrame(doc_.rootFrame());
    // No \\deff: runs without a font of their own take the reader's default.
    // The bytes written as \\'xx are the publication's code page.
    AnsiString out = "{\\rtf1\\ansi\\ansicpg" + std::to_string(ActiveCodePage()) + "\\uc1{\\fonttbl";
    for (size_t i = 0; i < fonts_.size(); ++i) {
      out += "{\\f" + std::to_string(i) + "\\fnil\\fcharset0 ";
      AppendText(out, fonts_[i], false);
      out += ";}";
    }
    out += "}{\\colortbl;";
    // Starts at 1 because entry 0 is the empty default already written as the leading ";".
    for (size_t i = 1; i < colors_.size(); ++i) {
      const QColor& c = colors_[i];
      out += "\\red" + std::to_string(c.red()) + "\\green" + std::to_string(c.green()) + "\\blue" +
             std::to_string(c.blue()) + ";";
    }
    out += "}\r\n";
    out += body_;
    out += "}\r\n";
    return out;
  }

 private:
  // Walks a frame's children in order, sending tables to WriteTable, recursing into other frames
  // and writing plain blocks as paragraphs.
  void WriteFrame(QTextFrame* frame) {
    for (auto it = frame->begin(); !it.atEnd(); ++it) {
      if (QTextFrame* child = it.currentFrame()) {
        if (auto* table = qobject_cast<QTextTable*>(child)) WriteTable(table);
        else WriteFrame(child);
      } else {
        QTextBlock b = it.currentBlock();
        // The empty block Qt keeps after a table at the end is no paragraph,
        // and the empty block before a table is made again by the reader.
        bool last = !b.next().isValid();
        // A trailing empty block with no block properties is dropped, but only once something has
        // been written, so an empty document still yields one paragraph.
        if (last && b.length() <= 1 && b.blockFormat().properties().isEmpty() && !body_.empty()) continue;
        auto next = it;
        ++next;
        if (b.length() <= 1 && !next.atEnd() && qobject_cast<QTextTable*>(next.currentFrame())) continue;
        // The last block gets no \par, so reading the RTF back does not add an empty paragraph
        // after it.
        WriteBlock(b, false, last ? "" : "\\par");
        body_ += "\r\n";
      }
    }
  }

  // Each row is written as a row definition (gap, height, one \cellx per column), then each cell's
  // paragraphs, then \row.
  void WriteTable(QTextTable* table) {
    QTextTableFormat tf = table->format();
    QList<QTextLength> widths = tf.columnWidthConstraints();
    for (int r = 0; r < table->rows(); ++r) {
      // The cell padding becomes the half-gap, e.g. 4 px of padding gives \trgaph60.
      body_ += "\\trowd\\trgaph" + std::to_string(Twips(tf.cellPadding()));
      if (const double least = table->cellAt(r, 0).format().doubleProperty(kPropRowMinHeight); least > 0)
        body_ += "\\trrh" + std::to_string(Twips(least));
      int right = 0;
      for (int c = 0; c < table->columns(); ++c) {
        QTextTableCell cell = table->cellAt(r, c);
        QBrush bg = cell.format().background();
        if (bg.style() != Qt::NoBrush) body_ += "\\clcbpat" + std::to_string(Color(bg.color()));
        if (tf.border() > 0) body_ += "\\clbrdrt\\brdrs\\clbrdrl\\brdrs\\clbrdrb\\brdrs\\clbrdrr\\brdrs";
        // Only fixed column widths are kept; any other width is written as 96 px. \cellx takes
        // cumulative right edges, so two 96 px columns give \cellx1440 and \cellx2880.
        double w = c < widths.size() && widths[c].type() == QTextLength::FixedLength ? widths[c].rawValue() : 96;
        right += Twips(w);
        body_ += "\\cellx" + std::to_string(right);
      }
      body_ += "\r\n";
      for (int c = 0; c < table->columns(); ++c) {
        QTextTableCell cell = table->cellAt(r, c);
        // A cell covered by a span still writes an empty \cell, so each row's cell count matches
        // its \cellx count.
        if (cell.row() != r || cell.column() != c) {  // covered by a span
          body_ += "\\pard\\intbl\\cell";
          continue;
        }
        for (auto it = cell.begin(); !it.atEnd(); ++it) {
          QTextBlock b = it.currentBlock();
          if (!b.isValid()) continue;
          auto next = it;
          ++next;
          // Only a cell's last block ends with \cell; earlier blocks end with \par and stay inside
          // the same cell.
          WriteBlock(b, true, next.atEnd() ? "\\cell" : "\\par");
        }
        body_ += "\r\n";
      }
      body_ += "\\row\r\n";
    }
  }

  // Writes \pard plus the paragraph properties, then each fragment, then the hidden trailing text
  // and bookmarks, and finally the end word the caller chose.
  void WriteBlock(const QTextBlock& block, bool intbl, const char* end) {
    QTextBlockFormat bf = block.blockFormat();
    body_ += "\\pard";
    if (intbl) body_ += "\\intbl";
    Qt::Alignment a = bf.alignment();
    // Centre is tested first and only one alignment word is written; left alignment writes none.
    if (a & Qt::AlignHCenter) body_ += "\\qc";
    else if (a & Qt::AlignRight) body_ += "\\qr";
    else if (a & Qt::AlignJustify) body_ += "\\qj";
    // Writes a control word only when the value rounds to a nonzero twip count, so zero margins
    // add nothing.
    auto num = [&](const char* w, double px) {
      int t = Twips(px);
      if (t) body_ += std::string("\\") + w + std::to_string(t);
    };
    num("li", bf.leftMargin());
    num("ri", bf.rightMargin());
    num("fi", bf.textIndent());
    num("sb", bf.topMargin());
    num("sa", bf.bottomMargin());
    if (bf.hasProperty(QTextFormat::LineHeight)) {
      int type = bf.lineHeightType();
      double h = bf.lineHeight();
      // Qt gives a percentage and RTF multiples are 240ths of a line, so 100% becomes \sl240 and
      // 150% becomes \sl360.
      if (type == QTextBlockFormat::ProportionalHeight) body_ += "\\sl" + std::to_string(std::lround(h * 2.4)) + "\\slmult1";
      else if (type == QTextBlockFormat::MinimumHeight) body_ += "\\sl" + std::to_string(Twips(h)) + "\\slmult0";
      else if (type == QTextBlockFormat::FixedHeight) body_ += "\\sl-" + std::to_string(Twips(h)) + "\\slmult0";
    }
    for (const auto& t : bf.tabPositions()) {
      if (t.type == QTextOption::RightTab) body_ += "\\tqr";
      else if (t.type == QTextOption::CenterTab) body_ += "\\tqc";
      else if (t.type == QTextOption::DelimiterTab) body_ += "\\tqdec";
      body_ += "\\tx" + std::to_string(Twips(t.position));
    }
    // The space ends the last control word, so the text that follows cannot run into it.
    body_ += ' ';
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      QTextFragment frag = it.fragment();
      if (frag.isValid()) WriteFragment(frag);
    }
    QString hiddenEnd = bf.property(kPropHiddenAtEnd).toString();
    if (!hiddenEnd.isEmpty()) {
      body_ += "{\\v ";
      AppendText(body_, hiddenEnd, true);
      body_ += '}';
    }
    for (const QString& name : bf.property(kPropBookmarksAtEnd).toStringList()) Bookmark(name);
    body_ += end;
  }

  void Bookmark(const QString& name) {
    body_ += "{\\*\\bkmkstart ";
    AppendText(body_, name, true);
    body_ += "}{\\*\\bkmkend ";
    AppendText(body_, name, true);
    body_ += '}';
  }

  void WriteFragment(const QTextFragment& frag) {
    QTextCharFormat f = frag.charFormat();
    QString hidden = f.property(kPropHiddenBefore).toString();
    if (!hidden.isEmpty()) {
      body_ += "{\\v ";
      AppendText(body_, hidden, true);
      body_ += '}';
    }
    for (const QString& name : f.anchorNames()) Bookmark(name);
    QString text = frag.text();
    if (f.isImageFormat()) {
      // An image fragment writes one picture per object replacement character; any other text in
      // it is dropped.
      for (QChar ch : text) {
        if (ch == QChar::ObjectReplacementCharacter) WriteImage(f.toImageFormat());
      }
      return;
    }
    if (f.hasProperty(kPropFieldName)) {
      // A field spread over several runs is written once, at its first.
      int id = f.property(kPropFieldId).toInt();
      // Id 0 is never deduplicated. Any non-field fragment resets lastFieldId_, so a field that
      // reappears later with the same id is written again.
      if (id != 0 && id == lastFieldId_) return;
      lastFieldId_ = id;
      text = f.property(kPropFieldName).toString();
    } else {
      lastFieldId_ = 0;
    }
    QString href = f.isAnchor() ? f.anchorHref() : QString();
    // Addresses become HYPERLINK fields. Any other target becomes a double-underlined run
    // (actionLink) followed by the target as hidden text.
    bool field = !href.isEmpty() && IsAddress(href);
    if (field) {
      body_ += "{\\field{\\*\\fldinst HYPERLINK \"";
      AppendText(body_, href, true);
      body_ += "\"}{\\fldrslt ";
    }
    body_ += "{\\plain";
    CharProps(f, !href.isEmpty() && !field);
    body_ += ' ';
    AppendText(body_, text, true);
    body_ += '}';
    if (field) body_ += "}}";
    if (!href.isEmpty() && !field) {
      body_ += "{\\v ";
      AppendText(body_, href, true);
      body_ += '}';
    }
  }

  static bool IsAddress(const QString& href) {
    if (href.contains('"') || href.contains(QChar(0xB6)) || href.contains(' ') || href.startsWith(':')) return false;
    return href.contains(QLatin1String("://")) || href.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive) ||
           href.startsWith(QLatin1String("www."), Qt::CaseInsensitive);
  }

  void CharProps(const QTextCharFormat& f, bool actionLink) {
    QStringList fams = f.fontFamilies().toStringList();
    if (!fams.isEmpty()) body_ += "\\f" + std::to_string(Font(fams.first()));
    if (f.hasProperty(QTextFormat::FontPointSize)) {
      // \fs counts half points, so 12 pt gives 24; the clamp keeps the value within 2..3276, so
      // 0.4 pt still writes \fs2.
      body_ += "\\fs" + std::to_string(std::clamp(static_cast<int>(std::lround(f.fontPointSize() * 2)), 2, 3276));
    }
    // Any weight from DemiBold upward is written as bold.
    if (f.fontWeight() >= QFont::DemiBold) body_ += "\\b";
    if (f.fontItalic()) body_ += "\\i";
    if (f.fontStrikeOut()) body_ += f.property(kPropStrikeDouble).toBool() ? "\\striked1" : "\\strike";
    int ul = f.property(kPropUnderlineKind).toInt();
    if (actionLink) {
      body_ += "\\uldb";
    } else if (ul != ulNone || f.fontUnderline() || f.underlineStyle() != QTextCharFormat::NoUnderline) {
      switch (ul) {
        case ulDouble: body_ += "\\uldb"; break;
        case ulDotted: body_ += "\\uld"; break;
        case ulDash: body_ += "\\uldash"; break;
        case ulWave: body_ += "\\ulwave"; break;
        case ulWord: body_ += "\\ulw"; break;
        case ulThick: body_ += "\\ulth"; break;
        default: body_ += "\\ul"; break;
      }
    }
    if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush) {
      body_ += "\\cf" + std::to_string(Color(f.foreground().color()));
    }
    if (f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush) {
      body_ += "\\chcbpat" + std::to_string(Color(f.background().color()));
    }
    if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript) body_ += "\\super";
    if (f.verticalAlignment() == QTextCharFormat::AlignSubScript) body_ += "\\sub";
  }

  void WriteImage(const QTextImageFormat& f) {
    // The picture is fetched from the document's resources by the format's name. A null image or a
    // failed PNG encoding writes nothing at all.
    QVariant res = doc_.resource(QTextDocument::ImageResource, QUrl(f.name()));
    QImage img = res.value<QImage>();
    if (img.isNull()) return;
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    if (!img.save(&buf, "PNG")) return;
    // A positive width or height in the format sets the displayed goal size; otherwise the image's
    // own pixel size is used.
    double w = f.width() > 0 ? f.width() : img.width();
    double h = f.height() > 0 ? f.height() : img.height();
    body_ += "{\\pict\\pngblip\\picw" + std::to_string(img.width()) + "\\pich" + std::to_string(img.height()) +
             "\\picwgoal" + std::to_string(Twips(w)) + "\\pichgoal" + std::to_string(Twips(h)) + "\r\n";
    static const char kHex[] = "0123456789abcdef";
    // Each PNG byte becomes two hex digits, with a line break after every 64 bytes (128
    // characters).
    for (qsizetype i = 0; i < png.size(); ++i) {
      unsigned char b = static_cast<unsigned char>(png[i]);
      body_ += kHex[b >> 4];
      body_ += kHex[b & 15];
      if (i % 64 == 63) body_ += "\r\n";
    }
    body_ += '}';
  }

  // Families are deduplicated by exact string; the index returned is the family's position in the
  // font table.
  int Font(const QString& family) {
    auto it = fontIndex_.find(family);
    if (it != fontIndex_.end()) return it->second;
    int n = static_cast<int>(fonts_.size());
    fonts_.push_back(family);
    fontIndex_[family] = n;
    return n;
  }

  int Color(const QColor& c) {
    // Alpha is masked off, so colours that differ only in transparency share one table entry.
    QRgb key = c.rgb() & 0xFFFFFF;
    auto it = colorIndex_.find(key);
    if (it != colorIndex_.end()) return it->second;
    int n = static_cast<int>(colors_.size());
    colors_.push_back(c);
    colorIndex_[key] = n;
    return n;
  }

  // Braces and backslashes are always escaped. With specials set, tab, line separator, newline and
  // no-break space become control words; the font table passes false for them.
  void AppendText(std::string& out, const QString& text, bool specials) {
    for (qsizetype i = 0; i < text.size(); ++i) {
      char16_t u = text[i].unicode();
      if (u == '\\' || u == '{' || u == '}') {
        out += '\\';
        out += static_cast<char>(u);
      } else if (specials && u == '\t') {
        out += "\\tab ";
      } else if (specials && (u == 0x2028 || u == '\n')) {
        out += "\\line ";
      } else if (specials && u == 0xA0) {
        out += "\\~";
      } else if (u == '\r' || u == QChar::ObjectReplacementCharacter || u == rich::kEmptyFieldChar) {
        // nothing
      } else if (u >= 0x20 && u < 0x80) {
        out += static_cast<char>(u);
      } else if (auto it = upper_.find(u); it != upper_.end()) {
        static const char kHex[] = "0123456789abcdef";
        out += "\\'";
        out += kHex[it->second >> 4];
        out += kHex[it->second & 15];
      } else if (u >= 0x20) {
        out += "\\u" + std::to_string(static_cast<int16_t>(u)) + "?";
      }
    }
  }

  const QTextDocument& doc_;
  // The id of the field last written; 0 when the previous fragment was not a field.
  int lastFieldId_ = 0;
  std::string body_;
  // Maps a Unicode unit to the single high byte of the active code page that decodes to it.
  std::map<char16_t, unsigned char> upper_;
  std::vector<QString> fonts_;
  std::map<QString, int> fontIndex_;
  std::vector<QColor> colors_;
  std::map<QRgb, int> colorIndex_;
};

}  // namespace

// A fresh Writer is used for each call, because the body and the font and colour tables build up
// inside it.
AnsiString WriteRtf(const QTextDocument& doc) {
  Writer w(doc);
  return w.Run();
}

}  // namespace vl
