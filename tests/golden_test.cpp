// The data files of the sample BIOS image, compared byte for byte with the
// reviewed copies under tests/golden/. Set KESTA_UPDATE_GOLDEN=1 to rewrite
// them after a deliberate change, then review the difference.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "support/files.h"

namespace kesta {
namespace {

using test::FakePlatform;
using test::TempDir;

const std::string kSample = KESTA_BINARY_DIR "/VGABIOS.BIN";
const std::string kGoldenDir = KESTA_SOURCE_DIR "/tests/golden/";

// Runs in the temporary directory so that the names in the data file's
// identification block are the same on every machine.
class InDirectory {
public:
    explicit InDirectory(const std::filesystem::path& dir) : saved_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~InDirectory() { std::filesystem::current_path(saved_); }

private:
    std::filesystem::path saved_;
};

class Golden : public testing::TestWithParam<std::string> {};

TEST_P(Golden, SampleExportMatches) {
    const std::string option = GetParam();
    TempDir dir;
    std::filesystem::copy_file(kSample, dir.file("vgabios.bin"));
    FakePlatform platform;
    {
        InDirectory here(dir.path());
        ASSERT_EQ(test::runKesta(platform, {option, "vgabios.txt", "vgabios.bin"}), 0) << platform.console;
    }
    const std::string produced = test::readFile(dir.file("vgabios.txt"));
    const std::string golden = kGoldenDir + "sample" + option + ".txt";
    if (std::getenv("KESTA_UPDATE_GOLDEN") != nullptr) test::writeFile(golden, produced);
    ASSERT_TRUE(test::exists(golden)) << golden;
    EXPECT_TRUE(produced == test::readFile(golden))
        << "the export differs from " << golden << "; compare with diff -u";
    EXPECT_EQ(dir.entries(), (std::vector<std::string> {"vgabios.bin", "vgabios.txt"}));
}

INSTANTIATE_TEST_SUITE_P(Selections, Golden, testing::Values("-bo", "-bp", "-bf", "-ba", "-bq"),
                         [](const testing::TestParamInfo<std::string>& p) { return p.param.substr(1); });

}  // namespace
}  // namespace kesta
