/*
 * Checks that a fresh replication object reports -1 groups.
 */
#include <gtest/gtest.h>
#include "foundation/replication.h"
TEST(Smoke, Builds) { CReplication r; EXPECT_EQ(r.GetGroupCount(), -1); }
