#include <gtest/gtest.h>
TEST(Diff, Placeholder) {}
