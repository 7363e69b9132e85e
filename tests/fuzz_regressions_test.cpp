// Replays every saved fuzz input under fuzz/regressions/<target>/ through the
// same target body that the fuzzer runs, so that a fixed finding stays fixed
// in every build, sanitizers or not.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/files.h"

// Turns a directory tree of saved inputs into one GoogleTest case per file. savedInputs() walks
// the table of fuzz targets and pairs each regular file with its target's name; the test body
// looks that name up again, runs the target on the file's bytes and takes an empty string as
// success. A second test goes from directories back to targets. The macro stands ahead of the
// included target sources so that it is visible in them.
#define KESTA_SAMPLE_BIOS KESTA_BINARY_DIR "/VGABIOS.BIN"
#include "../fuzz/targets.cpp"
#include "../fuzz/tool_targets.cpp"
#include "../fuzz/font_targets.cpp"
#include "../fuzz/settings_targets.cpp"

namespace kesta {
namespace {

namespace fs = std::filesystem;

const fs::path kRegressions = fs::path(KESTA_SOURCE_DIR) / "fuzz" / "regressions";

struct SavedInput {
    std::string target;
    fs::path path;
    std::string testName;
};

std::vector<SavedInput> savedInputs() {
    std::vector<SavedInput> inputs;
    for (const fuzz::Target& target : fuzz::kTargets) {
        const fs::path dir = kRegressions / target.name;
        if (!fs::is_directory(dir)) continue;
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.is_regular_file()) files.push_back(e.path());
        // directory_iterator gives no fixed order; sorting keeps the order of the tests the same
        // from run to run.
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files) {
            // GoogleTest accepts only letters, digits and underscores in a parameter's name and
            // wants each name once, so files of one target must differ in more than punctuation:
            // a-1 and a_1 would both end in a_1.
            std::string name = std::string(target.name) + "_" + file.filename().string();
            for (char& c : name)
                if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
            inputs.push_back({std::string(target.name), file, name});
        }
    }
    return inputs;
}

class FuzzRegression : public testing::TestWithParam<SavedInput> {};

TEST_P(FuzzRegression, EveryCheckHolds) {
    const SavedInput& input = GetParam();
    const std::vector<std::uint8_t> bytes = test::readBytes(input.path.string());
    for (const fuzz::Target& target : fuzz::kTargets)
        if (target.name == input.target) {
            EXPECT_EQ(target.run(bytes), "") << input.path;
        }
}

INSTANTIATE_TEST_SUITE_P(Saved, FuzzRegression, testing::ValuesIn(savedInputs()),
                         [](const testing::TestParamInfo<SavedInput>& p) { return p.param.testName; });
// With no saved input the parameter list is empty, which GoogleTest would otherwise report as a
// failure.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(FuzzRegression);

// A directory that names no target would never be replayed.
TEST(FuzzRegressions, EveryDirectoryNamesATarget) {
    if (!fs::is_directory(kRegressions)) GTEST_SKIP() << "no saved inputs";
    for (const auto& e : fs::directory_iterator(kRegressions)) {
        const std::string name = e.path().filename().string();
        EXPECT_TRUE(std::any_of(std::begin(fuzz::kTargets), std::end(fuzz::kTargets),
                                [&](const fuzz::Target& t) { return t.name == name; }))
            << name;
    }
}

}  // namespace
}  // namespace kesta
