// The data files of the sample BIOS image, compared byte for byte with the
// reviewed copies under tests/golden/. Set KESTA_UPDATE_GOLDEN=1 to rewrite
// them after a deliberate change, then review the difference.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "bios/directory.h"
#include "bios/image.h"
#include "core/progress.h"
#include "datafile/reader.h"
#include "export/export.h"
#include "import/import.h"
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
        ASSERT_EQ(test::runKesta(platform, {option, "vgabios.txt", "vgabios.bin"}), err::ok) << platform.console;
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

// The sample image and its directory, loaded in memory.
struct LoadedSample {
    BiosImage image;
    Directory dir;
    LoadedSample() {
        EXPECT_EQ(loadImageBytes(test::readBytes(kSample), image), err::ok);
        EXPECT_EQ(readImageDirectory(image, dir, ImageUse::importData), err::ok);
    }
};

// The library's export and import, with no file and no console: the sample's
// whole export into a string is the golden data file, and its import from a
// string patches exactly the edited value.
TEST(InMemory, ExportIntoAStringAndImportFromOne) {
    LoadedSample sample;
    StringSink sink;
    NoProgress progress;
    const ExportRequest request {ExportBits::all, "VGABIOS.BIN", {1, 11, 7, 10, 46, 0, 1992}};
    ASSERT_EQ(runExport(sample.image, sample.dir, request, sink, progress), err::ok);
    EXPECT_TRUE(test::dosText(sink.text()) == test::readFile(kGoldenDir + "sample-ba.txt"))
        << "the export differs from sample-ba.txt";

    std::string edited = sink.text();
    const std::size_t at = edited.find("USER_OPTION_2=[");
    ASSERT_NE(at, std::string::npos);
    edited.replace(at + 15, 2, "c3");
    StringSource source(edited);
    DataFileReader reader(source);
    BiosImage patched = sample.image.copy();
    ASSERT_EQ(runImport(reader, sample.dir, patched, progress), err::ok);
    const ItemLocation hex = sample.dir.items[4];  // HEX_BYTE
    for (std::uint32_t i = 0; i < patched.loaded(); ++i) {
        const auto offset = static_cast<std::uint16_t>(i);
        const std::uint8_t want = offset == hex.biosOffset + 1 ? 0xC3 : sample.image.readByte(offset);
        ASSERT_EQ(patched.readByte(offset), want) << "offset " << i;
    }
}

TEST(SampleImage, LoadsWithItsWholeDirectory) {
    LoadedSample sample;
    BiosImage& image = sample.image;
    Directory& dir = sample.dir;
    EXPECT_EQ(image.imageSize, 32768);
    EXPECT_EQ(image.loaded(), 32768u);
    EXPECT_FALSE(image.legacyXmodeLayout);
    EXPECT_FALSE(dir.singleChipList);

    // Every item type, two STRING entries.
    int strings = 0;
    std::array<int, 9> seen {};
    for (const OemItemEntry& e : oemItemEntries(image)) {
        ASSERT_GE(e.type, 1);
        ASSERT_LE(e.type, 8);
        ++seen[e.type];
        if (e.type == itemTypeCode(ItemType::STRING)) ++strings;
    }
    for (int type = 1; type <= 8; ++type) EXPECT_GE(seen[static_cast<std::size_t>(type)], 1) << type;
    EXPECT_EQ(strings, 2);

    // The five catalogue groups in different layouts and one the BIOS adds.
    const std::vector<std::pair<std::string, int>> groups = {
        {"PANEL", 0x00}, {"XMODE", 0x04}, {"UNLOCK", 0x10}, {"HW", 0x14}, {"POST", 0x0C}, {"CLOCK", 0x1C}};
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const RegisterGroup& g = dir.slots[i];
        EXPECT_EQ(g.groupName, groups[i].first);
        EXPECT_EQ(layoutFlags(g.layoutKind()), groups[i].second) << g.groupName;
        EXPECT_TRUE(g.listed);
        EXPECT_EQ(g.groupFlags & 1, 1) << g.groupName;
        EXPECT_GT(g.registerCount, 0) << g.groupName;
    }
    EXPECT_TRUE(dir.slots[groups.size()].groupName.empty());
    EXPECT_EQ(dir.slots[5].groupDescription, "Additional configuration table");
    EXPECT_GT(dir.slots[1].entryCount, 1);

    // Parameter tables: 29 standard entries and one per extended mode.
    EXPECT_EQ(dir.standardModeCount, 29);
    EXPECT_EQ(dir.extendedModeCount, dir.slots[1].entryCount);
    EXPECT_EQ(dir.xmodeNumbers, (std::vector<std::uint16_t> {0x5F, 0x5C, 0x5D, 0x5E}));

    // Full fonts, a supplement font with records, an empty one, and absent ones.
    const auto& fonts = dir.fontOffsets;
    for (std::size_t i : {0u, 1u, 2u, 3u, 4u, 5u}) EXPECT_NE(fonts[i], 0xFFFF) << i;
    for (std::size_t i : {6u, 7u, 8u}) EXPECT_EQ(fonts[i], 0xFFFF) << i;
    EXPECT_GT(countSupplementRecords(image, fonts[3], 14), 0u);
    EXPECT_EQ(countSupplementRecords(image, fonts[5], 16), 0u);
}

}  // namespace
}  // namespace kesta
