// Groups (an invisible holder of grouped objects) and containers (a framed
// holder with margins and a size action).
#include <QResizeEvent>

#include "actions/Interpreter.h"
#include "objects/PageObjects.h"

namespace vl {

// Fixed transparency and an empty DrawShape mean a group paints nothing of its own; only its
// children show.
class TVellionGroup : public TVellionRepositor {
 public:
  TVellionGroup(QWidget* owner, int objType) : TVellionRepositor(owner, objType) { SetFixedTransparency(true); }
  void DrawShape(QPainter&) override {}
};

// A framed holder whose children sit inside the line width plus the margins. When the reader
// resizes it, SizeAction runs with evContainerSized.
class TVellionContainer : public TVellionRepositor {
 public:
  using TVellionRepositor::TVellionRepositor;
  int VertMargin = 0;
  int HorzMargin = 0;
  AnsiString SizeAction;

  bool ApplyKey(const TObjectKey& key, const TObjectReadContext& ctx) override {
    switch (key.id) {
      case TPubKey::ObjAction: SizeAction = key.Action(); return true;
      // Read margins are clamped to ±kMaxObjectExtent, while SetMargins stores its values
      // unclamped.
      case TPubKey::HMargin: HorzMargin = Clamp(key.number, -kMaxObjectExtent, kMaxObjectExtent); return true;
      case TPubKey::VMargin: VertMargin = Clamp(key.number, -kMaxObjectExtent, kMaxObjectExtent); return true;
      default: return TVellionRepositor::ApplyKey(key, ctx);
    }
  }
  QRect ChildArea() const override {
    const int lw = LineWidth();
    // Negative margins are kept but count as zero here. A line width of 2, HorzMargin 5 and
    // VertMargin -3 on a 100x50 box give a child area at (7,2) of size 86x46.
    const int h = std::max(0, HorzMargin), v = std::max(0, VertMargin);
    return rect().adjusted(lw + h, lw + v, -lw - h, -lw - v);
  }
  void SetMargins(int horz, int vert) {
    HorzMargin = horz;
    VertMargin = vert;
    AlignChildren();
  }
  void OnStart(const TObjectStart& how) override {
    // Recording the size at start keeps that size from counting as a resize.
    reported_ = size();
    TVellionRepositor::OnStart(how);
  }
  int CursorSlot() const override { return 2; }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    TVellionRepositor::resizeEvent(e);
    // reported_ is not updated on a skipped resize, so a later resize back to the last reported
    // size runs no action.
    if (Reading() || !EnabledState || ObjectEventsSuppressed() || size() == reported_) return;
    reported_ = size();
    RunObjectAction(SizeAction, evContainerSized, 0);
  }

 private:
  // (-1,-1) before OnStart matches no widget size.
  QSize reported_{-1, -1};
};

VL_OBJECT_CLASS(TVellionGroup);
VL_OBJECT_CLASS(TVellionContainer);

}  // namespace vl
