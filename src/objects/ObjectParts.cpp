/*
 * Draws a web-pane object's notice text in the object's font and text colour, inset four pixels on
 * every side and word-wrapped.
 */
#include "objects/ObjectParts.h"

#include <QPainter>

namespace vl {

void TWebPaneObj::DrawNotice(QPainter& p, const char* text) const {
  p.setPen(DisplayColor(FontColor));
  p.setFont(ObjectFont());
  p.drawText(rect().adjusted(4, 4, -4, -4), Qt::AlignCenter | Qt::TextWordWrap, text);
}

}  // namespace vl
