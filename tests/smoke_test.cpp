/*
 * Plays index 1 of the default roster for four seconds without input, then checks the recorded
 * events.
 */
#include <gtest/gtest.h>

#include "support/Harness.h"

namespace vx::test {

TEST(Smoke, LevelOneIsWonByGravityAndLoadsLevelTwo) {
  TempDir dir;
  Harness h(GameRoster(), dir.File("prefs.json"));
  h.Load(1);
  h.RunUntil(4);
  EXPECT_EQ(h.First("prefs")["value"], 2);
  EXPECT_FALSE(h.First("scene", {{"index", 2}}).is_null());
}

}  // namespace vx::test
