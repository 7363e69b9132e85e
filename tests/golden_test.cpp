// The data files of the sample BIOS image, compared byte for byte with the
// reviewed copies under tests/golden/. Set KESTA_UPDATE_GOLDEN=1 to rewrite
// them after a deliberate change, then review the difference.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "bios/directory.h"
#include "driver/context.h"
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

TEST(SampleImage, LoadsWithItsWholeDirectory) {
    TempDir dir;
    FakePlatform platform;
    Context ctx(platform);
    ctx.run.runMode = exportFromFile;
    ctx.run.dataFileName = dir.file("D.TXT");
    ctx.run.biosFileName = kSample;
    ASSERT_EQ(loadBiosImage(ctx), 0);
    EXPECT_EQ(ctx.image.imageSize, 32768);
    EXPECT_EQ(ctx.image.loaded, 32768u);
    EXPECT_FALSE(ctx.image.legacyXmodeLayout);
    EXPECT_FALSE(ctx.dir.singleChipList);

    // Every item type, two STRING entries.
    int strings = 0;
    std::array<int, 9> seen {};
    for (const OemItemEntry& e : oemItemEntries(ctx.image)) {
        ASSERT_GE(e.type, 1);
        ASSERT_LE(e.type, 8);
        ++seen[e.type];
        if (e.type == STRING) ++strings;
    }
    for (int type = 1; type <= 8; ++type) EXPECT_GE(seen[static_cast<std::size_t>(type)], 1) << type;
    EXPECT_EQ(strings, 2);

    // The five catalogue groups in different layouts and one the BIOS adds.
    const std::vector<std::pair<std::string, std::uint8_t>> groups = {
        {"PANEL", 0x00}, {"XMODE", 0x04}, {"UNLOCK", 0x10}, {"HW", 0x14}, {"POST", 0x0C}, {"CLOCK", 0x1C}};
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const RegisterGroup& g = ctx.dir.slots[i];
        EXPECT_EQ(g.groupName, groups[i].first);
        EXPECT_EQ(g.layoutKind(), groups[i].second) << g.groupName;
        EXPECT_TRUE(g.listed);
        EXPECT_EQ(g.groupFlags & 1, 1) << g.groupName;
        EXPECT_GT(g.registerCount, 0) << g.groupName;
    }
    EXPECT_TRUE(ctx.dir.slots[groups.size()].groupName.empty());
    EXPECT_EQ(ctx.dir.slots[5].groupDescription, "Additional configuration table");
    EXPECT_GT(ctx.dir.slots[1].entryCount, 1);

    // Parameter tables: 29 standard entries and one per extended mode.
    EXPECT_EQ(ctx.dir.standardModeCount, 29);
    EXPECT_EQ(ctx.dir.extendedModeCount, ctx.dir.slots[1].entryCount);
    EXPECT_EQ(ctx.dir.xmodeNumbers, (std::vector<std::uint16_t> {0x5F, 0x5C, 0x5D, 0x5E}));

    // Full fonts, a supplement font with records, an empty one, and absent ones.
    const auto& fonts = ctx.dir.fontOffsets;
    for (std::size_t i : {0u, 1u, 2u, 3u, 4u, 5u}) EXPECT_NE(fonts[i], 0xFFFF) << i;
    for (std::size_t i : {6u, 7u, 8u}) EXPECT_EQ(fonts[i], 0xFFFF) << i;
    EXPECT_GT(countSupplementRecords(ctx.image, fonts[3], 14), 0u);
    EXPECT_EQ(countSupplementRecords(ctx.image, fonts[5], 16), 0u);
}

}  // namespace
}  // namespace kesta
