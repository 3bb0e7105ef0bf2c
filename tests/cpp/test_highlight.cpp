/*
 * A lone check that passes once the highlighter header compiles here.
 */
#include <gtest/gtest.h>

#include "highlight/highlighter.hpp"

TEST(Highlight, Placeholder) { EXPECT_TRUE(true); }
