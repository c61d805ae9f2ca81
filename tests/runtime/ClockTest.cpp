/*
 * Checks the swappable clock through TheClock(): each test ensures one Qt core application exists,
 * opens a SessionScope, then installs either a virtual clock, whose Sleep jumps straight to each
 * due timer in order, or the real clock, which must actually wait.
 */
#include "runtime/Clock.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <vector>

#include "runtime/Session.h"

using namespace vl;

namespace {
// Built on the first call only; argc and argv are static because QCoreApplication keeps referring
// to them while it lives.
QCoreApplication& App() {
  static int argc = 1;
  static char arg0[] = "test";
  static char* argv[] = {arg0, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}
}  // namespace

TEST(Clock, VirtualTimeJumpsToTimersInOrder) {
  App();
  SessionScope session;
  InstallClock(MakeVirtualClock(1000000));
  Clock& c = TheClock();
  std::vector<int> fired;
  c.StartTimer(500, [&] { fired.push_back(500); });
  c.StartTimer(100, [&] { fired.push_back(100); });
  auto cancelled = c.StartTimer(300, [&] { fired.push_back(300); });
  c.CancelTimer(cancelled);
  c.Sleep(1000);
  EXPECT_EQ(fired, (std::vector<int>{100, 500}));
  // NowMs counts from zero, while WallMs adds the start given to MakeVirtualClock: 1000000 + 1000.
  EXPECT_EQ(c.NowMs(), 1000);
  EXPECT_EQ(c.WallMs(), 1001000);
}

TEST(Clock, TVelTimerIsOneShotAndRestartable) {
  App();
  SessionScope session;
  InstallClock(MakeVirtualClock(0));
  int hits = 0;
  TVelTimer t([&] { ++hits; });
  t.SetInterval(50);
  t.SetInterval(200);  // restarts: only one expiry, at 200
  TheClock().Sleep(1000);
  EXPECT_EQ(hits, 1);
  EXPECT_FALSE(t.Running());
  t.SetInterval(0);
  TheClock().Sleep(1000);
  EXPECT_EQ(hits, 1);
}

TEST(Clock, RealClockWaits) {
  App();
  SessionScope session;
  InstallClock(MakeRealClock());
  bool fired = false;
  TheClock().StartTimer(5, [&] { fired = true; });
  EXPECT_TRUE(TheClock().RunUntil([&] { return fired; }, TheClock().NowMs() + 5000));
}
