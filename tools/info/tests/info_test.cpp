#include <gtest/gtest.h>
TEST(Info, Placeholder) {}
