// Page objects for screen readers (their accessible interfaces, asked in
// the process as the AT-SPI bridge asks them) and keyboard access (the
// --keyboard tab stops, order, links and keys). The reader over the real
// accessibility bus is tests/app/AccessibilityTest.cpp.
#include <QAccessible>
#include <QKeyEvent>

#include "actions/Vars.h"
#include "objects/InputObj.h"
#include "objects/ObjAccessible.h"
#include "objects/ObjText.h"
#include "objects/ObjTrackBar.h"
#include "objects/ObjectsTestSupport.h"
#include "runtime/Global.h"

using namespace vl;

namespace {

class ReaderAccess : public vltest::ObjectsTest {
 protected:
  void SetUp() override {
    ObjectsTest::SetUp();
    Globals().showMarquee = false;
  }
  static QAccessibleInterface* Iface(QWidget* w) { return QAccessible::queryAccessibleInterface(w); }
  // The names of the accessible children of `w`.
  static std::vector<std::string> ChildNames(QWidget* w) {
    std::vector<std::string> out;
    QAccessibleInterface* i = Iface(w);
    for (int k = 0; i && k < i->childCount(); ++k) out.push_back(i->child(k)->text(QAccessible::Name).toStdString());
    return out;
  }
  static void Key(QWidget* to, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_Space ? QStringLiteral(" ") : QString());
    QApplication::sendEvent(to, &press);
  }
};

const char kPage[] =
    "NEWPAGE=One\n"
    "ObjectType=8\nName=Intro\nX=10\nY=10\nW=300\nH=40\n"
    "Text={\\rtf1 Go {\\uldb first}{\\v SetVar \"[went]\" \"first\"} or {\\uldb second}{\\v SetVar \"[went]\" \"second\"}.}\n"
    "ObjectType=3\nName=Ok\nX=200\nY=100\nW=80\nH=25\nText=^Ok\nObjAction=SetVar \"[ok]\" \"[ok]x\"\n"
    "ObjectType=3\nName=Blank\nX=10\nY=100\nW=30\nH=25\nHint=Next [n]\n"
    "ObjectType=8\nName=Label\nX=10\nY=150\nW=50\nH=20\nText=Town:\n"
    "ObjectType=9\nName=Town\nX=70\nY=148\nW=100\nH=22\n"
    "ObjectType=11\nName=Pick\nX=10\nY=200\nW=100\nH=22\nText=Red\xB6" "Blue\nHint=Colour\n"
    "ObjectType=16\nName=Level\nX=200\nY=200\nW=100\nH=30\nMin=0\nMax=20\nInitState=5\n"
    "ObjectType=4\nName=Deco\nX=400\nY=10\nW=20\nH=20\n"
    "ObjectType=4\nName=Photo\nX=430\nY=10\nW=20\nH=20\nHint=A cat\n"
    "ObjectType=5\nName=Box\nX=400\nY=100\nW=20\nH=20\n"
    "ObjectType=6\nName=Spot\nX=430\nY=100\nW=20\nH=20\nObjAction=SetVar \"[spot]\" \"1\"\n"
    "ObjectType=15\nName=Tick\nX=0\nY=0\nW=10\nH=10\n";

TEST_F(ReaderAccess, ObjectsHaveTheRolesAndNamesAReaderExpects) {
  SetVariable("[n]", "page");
  ASSERT_TRUE(Load(kPage));
  QWidget* layer = view->ObjectLayer(1);
  // Decoration (a picture without hint or click, a plain shape, a timer)
  // is left out of the page's children.
  EXPECT_EQ(ChildNames(layer), (std::vector<std::string>{"Go first or second.", "Ok", "Next page", "Town:", "", "", "Level",
                                                         "A cat", "Spot"}));
  EXPECT_EQ(Iface(layer)->role(), QAccessible::Pane);
  EXPECT_EQ(Iface(layer)->text(QAccessible::Name), "One");

  struct Case {
    const char* object;
    QAccessible::Role role;
    const char* name;
  } cases[] = {
      {"Intro", QAccessible::StaticText, "Go first or second."},
      {"Ok", QAccessible::Button, "Ok"},            // the caption less its access mark
      {"Blank", QAccessible::Button, "Next page"},  // the hint, variables substituted
      {"Level", QAccessible::Slider, "Level"},      // no hint, nothing beside it: the name
      {"Photo", QAccessible::Graphic, "A cat"},
      {"Spot", QAccessible::Button, "Spot"},  // a shape with a click
  };
  for (const Case& c : cases) {
    QAccessibleInterface* i = Iface(Obj(c.object));
    ASSERT_NE(i, nullptr) << c.object;
    EXPECT_EQ(i->role(), c.role) << c.object;
    EXPECT_EQ(i->text(QAccessible::Name).toStdString(), c.name) << c.object;
  }
  EXPECT_TRUE(HiddenFromReader(Obj("Deco")));
  EXPECT_TRUE(HiddenFromReader(Obj("Box")));
  EXPECT_TRUE(HiddenFromReader(Obj("Tick")));

  // Inner controls: named by the hint, else by the text just left of them.
  auto* town = dynamic_cast<TVellionInputObj*>(Obj("Town"));
  auto* pick = dynamic_cast<TVellionInputObj*>(Obj("Pick"));
  ASSERT_TRUE(town && pick);
  EXPECT_EQ(Iface(town->Inner())->text(QAccessible::Name), "Town:");
  QAccessibleInterface* combo = Iface(pick->Inner());
  EXPECT_EQ(combo->role(), QAccessible::ComboBox);
  EXPECT_EQ(combo->text(QAccessible::Name), "Colour");
  AnsiString why;
  ASSERT_TRUE(pick->SelectText("Blue", why)) << why;
  EXPECT_EQ(combo->text(QAccessible::Value), "Blue");
  EXPECT_EQ(combo->textInterface()->text(0, -1), "Blue");

  // The slider's value.
  QAccessibleValueInterface* value = Iface(Obj("Level"))->valueInterface();
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->currentValue().toInt(), 5);
  EXPECT_EQ(value->maximumValue().toInt(), 20);
}

TEST_F(ReaderAccess, TextsGiveTheirWordsAndLinksThatCanBePressed) {
  ASSERT_TRUE(Load(kPage));
  QAccessibleInterface* intro = Iface(Obj("Intro"));
  QAccessibleTextInterface* text = intro->textInterface();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text(0, -1), "Go first or second.");
  ASSERT_EQ(intro->childCount(), 2);
  QAccessibleInterface* second = intro->child(1);
  EXPECT_EQ(second->role(), QAccessible::Link);
  EXPECT_EQ(second->text(QAccessible::Name), "second");
  EXPECT_EQ(second->parent(), intro);
  EXPECT_EQ(intro->indexOfChild(second), 1);
  EXPECT_FALSE(second->rect().isEmpty());
  second->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  Drain();
  EXPECT_EQ(Var("went"), "second");

  // A button pressed through its action runs its click.
  Iface(Obj("Ok"))->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  Drain();
  RunFor(200);
  Drain();
  EXPECT_EQ(Var("ok"), "x");
}

TEST_F(ReaderAccess, CheckBoxesSayWhetherTheyAreChecked) {
  ASSERT_TRUE(Load("NEWPAGE=One\n"
                   "ObjectType=12\nName=Agree\nX=10\nY=10\nW=100\nH=20\nText=I agree\nVarName=Agree\nInitState=1\n"
                   "ObjectType=13\nName=Radio\nX=10\nY=40\nW=100\nH=20\nText=One\n"));
  QAccessibleInterface* agree = Iface(Obj("Agree"));
  EXPECT_EQ(agree->role(), QAccessible::CheckBox);
  EXPECT_TRUE(agree->state().checkable);
  EXPECT_TRUE(agree->state().checked);
  SetVariable("[Agree]", "");
  TheObjects().VarChanged("[AGREE]", "");
  EXPECT_FALSE(agree->state().checked);
  EXPECT_EQ(Iface(Obj("Radio"))->role(), QAccessible::RadioButton);
  EXPECT_FALSE(Iface(Obj("Radio"))->state().checked);
}

TEST_F(ReaderAccess, WithoutKeyboardAccessTheMarqueeRuleStands) {
  ASSERT_TRUE(Load(kPage));
  // Only the input controls are tab stops: buttons need the marquee, texts
  // and shapes are never stops.
  auto* town = dynamic_cast<TVellionInputObj*>(Obj("Town"));
  auto* pick = dynamic_cast<TVellionInputObj*>(Obj("Pick"));
  EXPECT_EQ(TheObjects().TabStops(1), (std::vector<QWidget*>{town->Inner(), pick->Inner()}));
}

TEST_F(ReaderAccess, KeyboardAccessReachesEveryInteractiveObjectInReadingOrder) {
  SetKeyboardAccess(true);
  ASSERT_TRUE(Load(kPage));
  auto* town = dynamic_cast<TVellionInputObj*>(Obj("Town"));
  auto* pick = dynamic_cast<TVellionInputObj*>(Obj("Pick"));
  // Top to bottom, left to right; decoration is no stop, a shape with a
  // click is.
  EXPECT_EQ(TheObjects().TabStops(1),
            (std::vector<QWidget*>{Obj("Intro"), Obj("Blank"), Obj("Ok"), Obj("Spot"), town->Inner(), pick->Inner(),
                                   Obj("Level")}));
  // The text's links come one by one, the first at page shown.
  auto* intro = dynamic_cast<TVellionText*>(Obj("Intro"));
  EXPECT_EQ(view->focusWidget(), intro);
  EXPECT_EQ(intro->FocusedLink(), 0);
  const QRect first = intro->FocusRect();
  EXPECT_TRUE(TheObjects().FocusNext(1, false));
  EXPECT_EQ(view->focusWidget(), intro);
  EXPECT_EQ(intro->FocusedLink(), 1);
  EXPECT_GT(intro->FocusRect().left(), first.right());
  Key(intro, Qt::Key_Return);
  Drain();
  EXPECT_EQ(Var("went"), "second");
  // Past the last link the next object takes the focus; Shift+Tab comes
  // back to the last link.
  TheObjects().FocusNext(1, false);
  EXPECT_EQ(view->focusWidget(), Obj("Blank"));
  TheObjects().FocusNext(1, true);
  EXPECT_EQ(view->focusWidget(), intro);
  EXPECT_EQ(intro->FocusedLink(), 1);

  // Enter on a button presses it; Space on a shape runs its click.
  Obj("Ok")->setFocus();
  Key(Obj("Ok"), Qt::Key_Return);
  Drain();
  EXPECT_EQ(Var("ok"), "x");
  Obj("Spot")->setFocus();
  Key(Obj("Spot"), Qt::Key_Space);
  Drain();
  EXPECT_EQ(Var("spot"), "1");
  // The arrows move a slider.
  Obj("Level")->setFocus();
  Key(Obj("Level"), Qt::Key_Right);
  Key(Obj("Level"), Qt::Key_PageUp);
  EXPECT_EQ(dynamic_cast<TVellionTrackBar*>(Obj("Level"))->Value(), 8);
}

TEST_F(ReaderAccess, KeyboardAccessReachesTheMasterPagesObjectsAfterThePages) {
  const char text[] =
      "MASTERPAGE\n"
      "ObjectType=3\nName=Next\nX=10\nY=400\nW=80\nH=25\nText=Next\n"
      "NEWPAGE=One\n"
      "ObjectType=3\nName=Own\nX=10\nY=300\nW=80\nH=25\nText=Own\n";
  ASSERT_TRUE(Load(text));
  EXPECT_TRUE(TheObjects().TabStops(1).empty());  // the marquee is off
  TheObjects().Clear();
  view.reset();
  pub = TPublication();
  SetKeyboardAccess(true);
  ASSERT_TRUE(Load(text));
  EXPECT_EQ(TheObjects().TabStops(1), (std::vector<QWidget*>{Obj("Own"), Obj("Next")}));
}

TEST_F(ReaderAccess, ThePublicationsTabOrderComesFirst) {
  SetKeyboardAccess(true);
  ASSERT_TRUE(Load("NEWPAGE=One\n"
                   "ObjectType=3\nName=Low\nX=10\nY=200\nW=80\nH=25\nText=Low\nTabOrder=0\n"
                   "ObjectType=3\nName=High\nX=10\nY=10\nW=80\nH=25\nText=High\n"
                   "ObjectType=3\nName=Mid\nX=10\nY=100\nW=80\nH=25\nText=Mid\nTabOrder=1\n"));
  EXPECT_EQ(TheObjects().TabStops(1), (std::vector<QWidget*>{Obj("Low"), Obj("Mid"), Obj("High")}));
}

}  // namespace
