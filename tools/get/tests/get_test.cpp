#include <gtest/gtest.h>
TEST(GetTool, Placeholder) {}
