#include <gtest/gtest.h>
#include "cli/offline_host.hpp"
TEST(Placeholder, Builds) { trevola::OfflineHost host; EXPECT_EQ(host.parameterCount(), 26u); }
