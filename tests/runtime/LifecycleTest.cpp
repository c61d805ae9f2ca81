// The lifecycle registry: the order of the participants, the close query's
// veto, and participants that come and go while a hook runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/Lifecycle.h"

using namespace vl;

namespace {

// A registry of its own per test: the player's participants are left alone.
class LifecycleTest : public ::testing::Test {
 protected:
  LifecycleParticipant Recorder(const char* name, const char* after = "") {
    LifecycleParticipant p;
    p.name = name;
    p.after = after;
    p.load = [this, name](LifecycleContext&) { calls.push_back(std::string("load:") + name); };
    p.destroy = [this, name](LifecycleContext&) { calls.push_back(std::string("destroy:") + name); };
    p.varChanged = [this, name](const AnsiString& n, const AnsiString& v) {
      calls.push_back(std::string(name) + ":" + n + "=" + v);
    };
    return p;
  }
  LifecycleRegistry reg;
  LifecycleContext ctx;
  std::vector<std::string> calls;
};

// The order's list places the participants it names; one it does not name
// stands after the one it asks for, else at the end, in registering order.
TEST_F(LifecycleTest, EveryHookRunsInTheOrderOfTheList) {
  reg.Register(Recorder("menus"));
  reg.Register(Recorder("b-late"));
  reg.Register(Recorder("objects"));
  reg.Register(Recorder("a-late"));
  reg.Register(Recorder("cursors"));
  reg.Register(Recorder("stand-in", "cursors"));
  reg.SetOrder({"cursors", "menus", "objects"});
  reg.Load(ctx);
  reg.VarChanged("[X]", "1");
  reg.Destroy(ctx);
  EXPECT_EQ(calls, (std::vector<std::string>{
                       "load:cursors", "load:stand-in", "load:menus", "load:objects", "load:b-late", "load:a-late",
                       "cursors:[X]=1", "stand-in:[X]=1", "menus:[X]=1", "objects:[X]=1", "b-late:[X]=1",
                       "a-late:[X]=1", "destroy:cursors", "destroy:stand-in", "destroy:menus", "destroy:objects",
                       "destroy:b-late", "destroy:a-late"}));
  EXPECT_EQ(reg.Unlisted(), (std::vector<const char*>{"stand-in", "b-late", "a-late"}));
  // Registering a name again replaces the participant; a listed one keeps
  // its place, one registered after the order is set finds it too.
  calls.clear();
  reg.Register(Recorder("cursors"));
  reg.Register(Recorder("b-late"));
  reg.SetOrder({"objects", "cursors", "menus"});
  reg.Register(Recorder("menus"));
  reg.Load(ctx);
  EXPECT_EQ(calls, (std::vector<std::string>{"load:objects", "load:cursors", "load:stand-in", "load:menus",
                                             "load:a-late", "load:b-late"}));
  EXPECT_EQ(reg.Participants().size(), 6u);
}

TEST_F(LifecycleTest, TheFirstRefusalEndsTheCloseQuery) {
  struct Case {
    std::vector<bool> answers;  // of p1, p2, p3 in that order
    bool accepted;
    std::string refusedBy;
    std::vector<std::string> asked;
  };
  const Case cases[] = {
      {{true, true, true}, true, "", {"p1", "p2", "p3"}},
      {{true, false, true}, false, "p2", {"p1", "p2"}},
      {{false, false, true}, false, "p1", {"p1"}},
  };
  for (const Case& c : cases) {
    LifecycleRegistry r;
    r.SetOrder({"p1", "p2", "p3"});
    std::vector<std::string> asked;
    static const char* const kNames[] = {"p1", "p2", "p3"};
    for (int i = 2; i >= 0; --i) {
      LifecycleParticipant p;
      p.name = kNames[i];
      const bool answer = c.answers[i];
      p.closeQuery = [&asked, answer, name = kNames[i]](LifecycleContext&) {
        asked.push_back(name);
        return answer;
      };
      r.Register(p);
    }
    // A participant without a close query has no say.
    LifecycleParticipant silent;
    silent.name = "silent";
    r.Register(silent);
    LifecycleContext x;
    EXPECT_EQ(r.CloseQuery(x), c.accepted);
    EXPECT_EQ(x.refusedBy, c.refusedBy);
    EXPECT_EQ(asked, c.asked);
  }
}

TEST_F(LifecycleTest, ParticipantsMayComeAndGoWhileAHookRuns) {
  // "first" removes itself and adds "late" (placed after everyone): the
  // loop goes on with "second" and reaches "late" in the same pass.
  reg.SetOrder({"first", "second", "late"});
  LifecycleParticipant first = Recorder("first");
  first.load = [this](LifecycleContext&) {
    calls.push_back("load:first");
    reg.Unregister("first");
    reg.Register(Recorder("late"));
  };
  reg.Register(first);
  reg.Register(Recorder("second"));
  reg.Load(ctx);
  EXPECT_EQ(calls, (std::vector<std::string>{"load:first", "load:second", "load:late"}));
  calls.clear();
  reg.Load(ctx);
  EXPECT_EQ(calls, (std::vector<std::string>{"load:second", "load:late"}));
}

}  // namespace
