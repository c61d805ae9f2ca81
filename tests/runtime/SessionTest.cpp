#include "runtime/Session.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "runtime/Clock.h"
#include "runtime/Global.h"
#include "runtime/Package.h"

using namespace vl;

namespace {

std::vector<std::string>& Gone() {
  static std::vector<std::string> gone;
  return gone;
}

// Parts that say when they go, and which session was in force then.
struct First {
  Session* madeIn = &TheSession();
  ~First() { Gone().push_back(&TheSession() == madeIn ? "first in its own" : "first elsewhere"); }
};
struct Second {
  int value = 0;
  ~Second() {
    Gone().push_back("second");
    // Asking for a part while the session goes makes it anew; it goes too.
    TheSession().Part<First>();
  }
};

}  // namespace

TEST(Session, AScopeGivesAFreshRunAndBringsTheOldOneBack) {
  SessionScope outer;  // the run whose values the inner scope must not touch
  Globals().linkColor = 123;
  Clock* outerClock = &TheClock();
  TPackage* outerPackage = &ThePackage();
  {
    SessionScope scope;
    EXPECT_EQ(Globals().linkColor, ProcessValues().linkColor);
    EXPECT_NE(&ThePackage(), outerPackage);
    EXPECT_NE(&TheClock(), outerClock);
    Globals().linkColor = 7;
    EXPECT_EQ(&TheSession().Values(), &Globals());
  }
  EXPECT_EQ(Globals().linkColor, 123u);
  EXPECT_EQ(&ThePackage(), outerPackage);
  EXPECT_EQ(&TheClock(), outerClock);
}

TEST(Session, PartsGoLastMadeFirstWhileTheirSessionIsInForce) {
  Gone().clear();
  {
    SessionScope scope;
    TheSession().Part<Second>().value = 2;
    TheSession().Part<First>();
    EXPECT_EQ(TheSession().Part<Second>().value, 2);
    EXPECT_TRUE(TheSession().Has<First>());
  }
  // The second asks for the first as it goes, after the first went.
  EXPECT_EQ(Gone(), (std::vector<std::string>{"first in its own", "second", "first in its own"}));
}

TEST(Session, TheNextSessionTakesWhatIsCarriedAndTheOldOneGoes) {
  Gone().clear();
  SessionScope scope;
  Session* old = &TheSession();
  TheSession().Part<Second>().value = 5;
  TheSession().Part<First>();
  NextSession([](Session& from, Session& to) { from.MovePartTo<Second>(to); });
  EXPECT_NE(&TheSession(), old);
  EXPECT_EQ(Gone(), (std::vector<std::string>{"first in its own"}));
  EXPECT_EQ(TheSession().Part<Second>().value, 5);
  EXPECT_FALSE(TheSession().Has<First>());
}
