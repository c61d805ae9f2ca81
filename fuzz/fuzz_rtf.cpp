// The RTF reader from hostile bytes: read, lay out in a narrow box, write
// back and read the written text again. Nothing may crash, hang or grow
// without bound.
#include <QGuiApplication>
#include <QTextDocument>
#include <QAbstractTextDocumentLayout>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "richtext/RichText.h"

using namespace vl;

// Qt's font database keeps fontconfig's pattern cache until the
// application object goes, which is after the leak check at exit.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

// Qt fills its font database and its caches of fallback fonts the first time
// text needs them and keeps them for the process. Filled here, before the
// first input, they are not counted against the input that first drew text
// (an embedded metafile's text records, say) as a leak of ours.
static void WarmFonts() {
  const QStringList families = QFontDatabase::families();
  for (const QString& family : families) QFontDatabase::styles(family);
  QImage canvas(64, 64, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&canvas);
  const QString sample = QString::fromUtf8("Aa \xce\xb1\xce\xb2 \xd0\x96 \xd7\x90 \xd8\xb9 \xe4\xb8\xad \xe2\x88\x9a \xe2\x98\xba");
  QStringList faces = {"Arial", "Times New Roman", "Courier New", "Symbol", "Wingdings", "MS Sans Serif"};
  faces += families;
  for (const QString& face : faces) {
    for (bool bold : {false, true}) {
      QFont font(face, 10);
      font.setBold(bold);
      font.setItalic(bold);
      painter.setFont(font);
      painter.drawText(0, 20, sample);
      QTextDocument doc;
      doc.setDefaultFont(font);
      doc.setPlainText(sample);
      doc.setTextWidth(40);
      doc.documentLayout()->documentSize();
    }
  }
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QGuiApplication app(*argc, *argv);
  WarmFonts();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  QTextDocument doc;
  doc.setUndoRedoEnabled(false);
  ReadRtf(in, doc);
  doc.setTextWidth(200);
  doc.documentLayout()->documentSize();
  AnsiString out = WriteRtf(doc);
  QTextDocument again;
  again.setUndoRedoEnabled(false);
  ReadRtf(out, again);
  return 0;
}
