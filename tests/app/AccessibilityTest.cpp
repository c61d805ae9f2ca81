// A screen reader's view of the built player: on an Xvfb display and a
// private session bus of the test's own, with the accessibility bus and its
// registry (at-spi2-core), a reader in Python (tests/app/a11y/read_tree.py,
// over pyatspi) walks the tree of a publication holding every kind of page
// object, presses a button and a link through their actions, and writes
// what it found and heard.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/PrivateAudio.h"
#include "support/TestSupport.h"

#if defined(VELLION_PATH) && defined(VLPACK_PATH)

namespace fs = std::filesystem;

namespace {

// One object a line: role (indented), name, description, text, value,
// states, actions.
struct Node {
  int depth = 0;
  std::string role, name, description, text, value, states, actions;
  bool Has(const std::string& list, const std::string& word) const {
    std::stringstream s(list);
    for (std::string w; std::getline(s, w, ',');)
      if (w == word) return true;
    return false;
  }
  bool State(const std::string& s) const { return Has(states, s); }
  bool Action(const std::string& a) const { return Has(actions, a); }
};

std::vector<Node> ReadTree(const fs::path& file) {
  std::vector<Node> out;
  std::stringstream in(vltest::ReadFileBytes(file));
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> f;
    std::stringstream ls(line);
    for (std::string field; std::getline(ls, field, '\t');) f.push_back(field);
    f.resize(7);
    Node n;
    n.depth = static_cast<int>(f[0].find_first_not_of(' ') / 2);
    n.role = f[0].substr(f[0].find_first_not_of(' '));
    n.name = f[1], n.description = f[2], n.text = f[3], n.value = f[4], n.states = f[5], n.actions = f[6];
    out.push_back(n);
  }
  return out;
}

const Node* Find(const std::vector<Node>& tree, const std::string& role, const std::string& name) {
  for (const Node& n : tree)
    if (n.role == role && n.name == name) return &n;
  return nullptr;
}

// The children of the node at `at`.
std::vector<const Node*> Children(const std::vector<Node>& tree, const Node* parent) {
  std::vector<const Node*> out;
  size_t i = static_cast<size_t>(parent - tree.data()) + 1;
  for (; i < tree.size() && tree[i].depth > parent->depth; ++i)
    if (tree[i].depth == parent->depth + 1) out.push_back(&tree[i]);
  return out;
}

// Every kind of page object, the objects of each kind a reader must tell
// apart: named by caption, hint or name; labelled by hint or by the text
// beside it; decoration that must not be heard.
const char kPub[] =
    "Title=Reader test\r\n"
    "ScreenWidth=640\r\nScreenHeight=480\r\nShowErrors=No\r\n"
    "MASTERPAGE\r\n"
    "NEWPAGE=Welcome\r\n"
    "ObjectType=8\r\nName=Intro\r\nX=10\r\nY=10\r\nW=400\r\nH=40\r\n"
    "Text={\\rtf1 Welcome to the lesson. Read the {\\uldb next page}{\\v GotoPage \"Second\"} now.}\r\n"
    "ObjectType=8\r\nName=ScoreText\r\nX=420\r\nY=10\r\nW=150\r\nH=20\r\nText=Score: [Score]\r\n"
    "ObjectType=3\r\nName=StartButton\r\nX=10\r\nY=60\r\nW=90\r\nH=25\r\nText=^Start\r\n"
    "ObjAction=SetVar \"[Score]\" \"10\"\xB6SetVar \"[Agree]\" \"\"\r\n"
    "ObjectType=3\r\nName=PlayButton\r\nX=110\r\nY=60\r\nW=30\r\nH=25\r\nHint=Play the sound\r\n"
    "ObjectType=3\r\nName=Bare\r\nX=150\r\nY=60\r\nW=30\r\nH=25\r\n"
    "ObjectType=12\r\nName=AgreeBox\r\nX=10\r\nY=100\r\nW=120\r\nH=20\r\nText=I agree\r\nVarName=Agree\r\n"
    "InitState=1\r\n"
    "ObjectType=13\r\nName=OptionA\r\nX=140\r\nY=100\r\nW=120\r\nH=20\r\nText=Option A\r\n"
    "ObjectType=9\r\nName=NameField\r\nX=10\r\nY=130\r\nW=150\r\nH=22\r\nHint=Your name\r\nVarName=Who\r\n"
    "ObjectType=8\r\nName=CityLabel\r\nX=10\r\nY=170\r\nW=60\r\nH=20\r\nText=City:\r\n"
    "ObjectType=10\r\nName=Cities\r\nX=80\r\nY=165\r\nW=120\r\nH=50\r\nText=Rome\xB6Paris\r\nVarName=City\r\n"
    "ObjectType=11\r\nName=Colour\r\nX=220\r\nY=165\r\nW=120\r\nH=22\r\nText=Red\xB6Green\r\n"
    "Hint=Favourite colour\r\nVarName=Colour\r\n"
    "ObjectType=16\r\nName=Volume\r\nX=10\r\nY=230\r\nW=150\r\nH=30\r\nHint=Volume\r\nMin=0\r\nMax=10\r\n"
    "InitState=4\r\n"
    "ObjectType=4\r\nName=Photo\r\nX=200\r\nY=230\r\nW=40\r\nH=40\r\nHint=A red apple\r\n"
    "ObjectType=4\r\nName=Deco\r\nX=250\r\nY=230\r\nW=40\r\nH=40\r\n"
    "ObjectType=5\r\nName=Frame\r\nX=300\r\nY=230\r\nW=40\r\nH=40\r\n"
    "ObjectType=5\r\nName=Hotspot\r\nX=350\r\nY=230\r\nW=40\r\nH=40\r\nHint=Map of Rome\r\n"
    "ObjAction=SetVar \"[Hot]\" \"1\"\r\n"
    "ObjectType=7\r\nName=Rule\r\nX1=10\r\nY1=290\r\nX2=300\r\nY2=290\r\n"
    "ObjectType=2\r\nName=Story\r\nX=10\r\nY=300\r\nW=300\r\nH=80\r\nFileName=story.rtf\r\nHint=The story\r\n"
    "NEWPAGE=Second\r\n"
    "ObjectType=8\r\nName=Done\r\nX=10\r\nY=10\r\nW=300\r\nH=20\r\nText=This is the second page\r\n";

const char kPython[] = "/usr/bin/python3";

const char kStory[] = "{\\rtf1 Once upon a time.\\par See the {\\uldb map}{\\v GotoPage \"Second\"}.}";

class ScreenReader : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* program : {"Xvfb", "dbus-run-session"})
      if (!vltest::HaveProgram(program)) GTEST_SKIP() << program << " is not installed";
    if (!fs::exists("/usr/libexec/at-spi-bus-launcher")) GTEST_SKIP() << "at-spi2-core is not installed";
    // The system's Python, which has the Debian package's pyatspi (another
    // Python first in PATH would not).
    if (std::system((std::string(kPython) + " -c 'import pyatspi' >/dev/null 2>&1").c_str()) != 0)
      GTEST_SKIP() << "python3-pyatspi is not installed";
    display_ = std::make_unique<vltest::PrivateDisplay>(dir.path());
    ASSERT_TRUE(display_->Ready()) << "Xvfb did not start";
  }

  vltest::TempDir dir;
  std::unique_ptr<vltest::PrivateDisplay> display_;
};

TEST_F(ScreenReader, EveryKindOfObjectIsReadAndOperated) {
  fs::create_directories(dir / "pub");
  vltest::WriteFileBytes(dir / "pub" / "RUNTIME.PUB", kPub);
  vltest::WriteFileBytes(dir / "pub" / "story.rtf", kStory);
  const std::string pkg = (dir / "reader.pkg").string();
  vltest::ChildProcess pack({VLPACK_PATH, "build", "-o", pkg, (dir / "pub").string()}, {},
                            (dir / "vlpack.txt").string());
  ASSERT_EQ(pack.Wait(std::chrono::seconds(30)), 0) << vltest::ReadFileBytes(dir / "vlpack.txt");

  const fs::path script = fs::path(__FILE__).parent_path() / "a11y" / "read_tree.py";
  vltest::ChildProcess reader({"dbus-run-session", "--", kPython, script.string(), VELLION_PATH, pkg, dir.path().string()},
                              {{"DISPLAY", display_->Display()}}, (dir / "reader.txt").string());
  const int status = reader.Wait(std::chrono::seconds(120));
  const std::string said = vltest::ReadFileBytes(dir / "reader.txt") + vltest::ReadFileBytes(dir / "player.txt");
  ASSERT_NE(status, 2) << "the player never showed up on the accessibility bus\n" << said << display_->Report();
  const std::vector<Node> tree = ReadTree(dir / "tree1.txt");
  const std::string events = vltest::ReadFileBytes(dir / "events.txt");
  EXPECT_EQ(status, 0) << "a step was not heard; events:\n" << events << said;

  // The page is a panel named by the page.
  const Node* page = Find(tree, "panel", "Welcome");
  ASSERT_NE(page, nullptr) << vltest::ReadFileBytes(dir / "tree1.txt");

  // Text objects: their words, and their links as links that can be pressed.
  const Node* intro = Find(tree, "label", "Welcome to the lesson. Read the next page now.");
  ASSERT_NE(intro, nullptr);
  EXPECT_EQ(intro->text, "Welcome to the lesson. Read the next page now.");
  const std::vector<const Node*> introKids = Children(tree, intro);
  ASSERT_EQ(introKids.size(), 1u);
  EXPECT_EQ(introKids[0]->role, "link");
  EXPECT_EQ(introKids[0]->name, "next page");
  EXPECT_TRUE(introKids[0]->Action("Press"));
  EXPECT_NE(Find(tree, "label", "Score:"), nullptr);  // [Score] is empty yet

  // Buttons: the caption less its access-letter mark, else the hint, else
  // the object's name; all pressable.
  for (const char* name : {"Start", "Play the sound", "Bare"}) {
    const Node* b = Find(tree, "push button", name);
    ASSERT_NE(b, nullptr) << name;
    EXPECT_TRUE(b->Action("Press")) << name;
  }
  const Node* agree = Find(tree, "check box", "I agree");
  ASSERT_NE(agree, nullptr);
  EXPECT_TRUE(agree->State("checked"));
  const Node* option = Find(tree, "radio button", "Option A");
  ASSERT_NE(option, nullptr);
  EXPECT_FALSE(option->State("checked"));

  // Input objects: labelled by their hint, else by the text beside them.
  EXPECT_NE(Find(tree, "text", "Your name"), nullptr);
  EXPECT_NE(Find(tree, "list", "City:"), nullptr);
  EXPECT_NE(Find(tree, "combo box", "Favourite colour"), nullptr);

  // The track bar is a slider with its value.
  const Node* volume = Find(tree, "slider", "Volume");
  ASSERT_NE(volume, nullptr);
  EXPECT_EQ(volume->value, "4");

  // A picture with a hint is an image; one without, a plain rectangle and a
  // line are decoration, left out; a rectangle with a click is a button.
  EXPECT_NE(Find(tree, "image", "A red apple"), nullptr);
  EXPECT_NE(Find(tree, "push button", "Map of Rome"), nullptr);
  for (const Node& n : tree)
    for (const char* hidden : {"Deco", "Frame", "Rule"}) EXPECT_NE(n.name, hidden);

  // The article: a document named by its hint, with its text and link.
  const Node* story = Find(tree, "document frame", "The story");
  ASSERT_NE(story, nullptr);
  EXPECT_EQ(story->text, "Once upon a time.\\nSee the map.");
  bool mapLink = false;
  for (const Node* k : Children(tree, story)) mapLink |= k->role == "link" && k->name == "map";
  EXPECT_TRUE(mapLink);

  // What was heard: the text showing a variable, the check box unchecked by
  // the action, the page change (the link pressed through its action).
  EXPECT_NE(events.find("object:property-change:accessible-name\tlabel\tScore: 10"), std::string::npos) << events;
  EXPECT_NE(events.find("object:state-changed:checked\tcheck box\tI agree"), std::string::npos) << events;
  EXPECT_NE(events.find("\tSecond\t"), std::string::npos) << events;
  const std::vector<Node> after = ReadTree(dir / "tree2.txt");
  EXPECT_NE(Find(after, "label", "This is the second page"), nullptr);
}

}  // namespace

#endif
