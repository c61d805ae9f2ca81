// ShowObject and HideObject: objects off screen only change their state,
// timers never change, effects run over the object's rectangle and are
// traced, unknown effects show the change at once.
#include "ObjectsTestSupport.h"
#include "actions/Vars.h"
#include "runtime/Trace.h"
#include "support/TestSupport.h"

using namespace vl;
using namespace vltest;

namespace {

class ShowHide : public ObjectsTest {};

TEST_F(ShowHide, EffectsOnScreenAndStatesOffScreen) {
  ASSERT_TRUE(Load("NEWPAGE=One\nObjectType=5\nName=Box\nX=10\nY=10\nW=40\nH=30\nFillColor=255\n"
                   "ObjectType=15\nName=T\nInterval=0\n"
                   "NEWPAGE=Two\nObjectType=5\nName=Far\nX=10\nY=10\nW=40\nH=30\n"));
  TempDir dir;
  ASSERT_TRUE(trace::Open((dir / "trace.txt").string()));
  const int64_t t0 = TheClock().NowMs();
  Click("HideObject \"Box\" \"Wipe Down\" \"abc\"");  // speed 5: 30/9 -> 4 steps of 7 ms
  EXPECT_FALSE(Obj("Box")->VisibleState);
  EXPECT_FALSE(Obj("Box")->isVisible());
  EXPECT_GE(TheClock().NowMs() - t0, 21);
  Click("ShowObject \"Box\" \"Sparkle\" \"3\"\nShowObject \"Far\" \"Fade\" \"3\"\nHideObject \"Far\" \"0\" \"0\"");
  EXPECT_TRUE(Obj("Box")->isVisible());
  EXPECT_FALSE(Obj("Far")->VisibleState);
  Click("ShowObject \"T\" \"\" \"\"\nShowObject \"Nobody\" \"Fade\" \"1\"");
  EXPECT_FALSE(Obj("T")->VisibleState);
  EXPECT_EQ(Var("LastError"), "\"Nobody\"||Oggetto inesistente.");
  // No cover is left over the page.
  EXPECT_EQ(view->findChild<QWidget*>("transition"), nullptr);
  trace::Close();
  EXPECT_EQ(ReadFileBytes(dir / "trace.txt"), "transition\t15\tBox\nerror\t\"Nobody\"||Oggetto inesistente.\n");
  // The object on the other page shows when its page does.
  Click("ShowObject \"Far\" \"Dissolve\" \"0\"");
  nav.ChangePage(2, false);
  EXPECT_TRUE(Obj("Far")->isVisible());
}

}  // namespace

namespace {

// Records the parts of its holder it is told were drawn again.
class TRegionProbe : public TVellionObj {
 public:
  using TVellionObj::TVellionObj;
  std::vector<QRect> seen;
  void OnRegionShown(const QRect& inParent) override {
    seen.push_back(inParent);
    TVellionObj::OnRegionShown(inParent);
  }
};

// After a show or hide (with or without an effect) the objects of the
// holder hear which part was drawn again, in the holder's coordinates, and
// groups pass it on in theirs; an object off screen tells nobody.
TEST_F(ShowHide, TheHoldersObjectsHearWhichPartWasDrawnAgain) {
  ASSERT_TRUE(Load("NEWPAGE=One\nObjectType=5\nName=Box\nX=10\nY=20\nW=40\nH=30\n"
                   "ObjectType=20\nName=G\nX=100\nY=100\nW=200\nH=200\nGROUPBEGIN\n"
                   "ObjectType=5\nName=Inner\nX=5\nY=5\nW=20\nH=20\nGROUPEND\n"
                   "NEWPAGE=Two\nObjectType=5\nName=Far\nX=10\nY=10\nW=40\nH=30\n"));
  QWidget* layer = Obj("Box")->parentWidget();
  auto* onPage = new TRegionProbe(layer, 5);
  auto* inGroup = new TRegionProbe(Obj("G"), 5);
  const QPoint box = Obj("Box")->pos();
  const QPoint group = Obj("G")->pos();
  Click("HideObject \"Box\" \"\" \"\"");
  Click("ShowObject \"Box\" \"Wipe Left\" \"0\"");
  const QRect r(box, QSize(40, 30));
  EXPECT_EQ(onPage->seen, (std::vector<QRect>{r, r}));
  EXPECT_EQ(inGroup->seen, (std::vector<QRect>{r.translated(-group), r.translated(-group)}));
  // An object inside the group: the part is its place on the page.
  onPage->seen.clear();
  Click("HideObject \"Inner\" \"\" \"\"\nHideObject \"Far\" \"\" \"\"");
  EXPECT_EQ(onPage->seen, (std::vector<QRect>{QRect(Obj("Inner")->mapTo(layer, QPoint(0, 0)), QSize(20, 20))}));
  delete onPage;
  delete inGroup;
}

}  // namespace
