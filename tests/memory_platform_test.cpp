// The program over the in-memory platform (the browser page's build): the
// same data file and the same patched image as over the disk, and no file
// left behind but those the run names.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "platform/memory_platform.h"
#include "support/files.h"

namespace kesta {
namespace {

using Bytes = std::vector<std::uint8_t>;

const std::string kSample = KESTA_BINARY_DIR "/VGABIOS.BIN";

// The data file without the header lines that name its source and its time.
std::string withoutSourceAndTime(const std::string& text) {
    return std::regex_replace(text, std::regex("REM\t(OUTPUT DATA FROM|CREATED AT)\t[^\n]*\n"), "");
}

class MemoryRun : public ::testing::Test {
protected:
    void SetUp() override { useFileSystem(&files); }
    void TearDown() override { useFileSystem(nullptr); }

    ErrorCode run(std::initializer_list<std::string> args) { return test::runKesta(platform, args); }
    std::string text(const std::string& name) {
        const Bytes* bytes = files.find(name);
        return bytes == nullptr ? std::string {} : std::string(bytes->begin(), bytes->end());
    }

    MemoryFileSystem files;
    MemoryPlatform platform;
};

TEST_F(MemoryRun, ExportAndImportGiveWhatTheDiskGives) {
    const Bytes sample = test::readBytes(kSample);
    ASSERT_FALSE(sample.empty());
    files.put("VGABIOS.BIN", sample);
    ASSERT_EQ(run({"-ba", "DATA.TXT", "VGABIOS.BIN"}), err::ok);
    const std::string exported = text("DATA.TXT");

    useFileSystem(nullptr);
    test::TempDir temp;
    test::writeBytes(temp.file("VGABIOS.BIN"), sample);
    test::FakePlatform disk;
    ASSERT_EQ(test::runKesta(disk, {"-ba", temp.file("DATA.TXT"), temp.file("VGABIOS.BIN")}), err::ok);
    EXPECT_EQ(withoutSourceAndTime(exported), withoutSourceAndTime(test::readFile(temp.file("DATA.TXT"))));

    std::string edited = exported;
    const std::string from = "USER_OPTION_1=[0a]";
    ASSERT_NE(edited.find(from), std::string::npos);
    edited.replace(edited.find(from), from.size(), "USER_OPTION_1=[3c]");
    test::writeFile(temp.file("EDITED.TXT"), edited);
    ASSERT_EQ(test::runKesta(disk, {"-i", temp.file("EDITED.TXT"), temp.file("VGABIOS.BIN")}), err::ok);

    useFileSystem(&files);
    files.put("EDITED.TXT", Bytes(edited.begin(), edited.end()));
    ASSERT_EQ(run({"-i", "EDITED.TXT", "VGABIOS.BIN"}), err::ok);
    EXPECT_EQ(*files.find("VGABIOS.BIN"), test::readBytes(temp.file("VGABIOS.BIN")));
    EXPECT_NE(*files.find("VGABIOS.BIN"), sample);
    EXPECT_NE(platform.takeOutput().find("VGABIOS.BIN has been successfully imported."), std::string::npos);
}

TEST_F(MemoryRun, RefusalsLeaveTheFilesAsTheyWere) {
    const Bytes sample = test::readBytes(kSample);
    files.put("VGABIOS.BIN", sample);
    files.put("BAD.TXT", Bytes {'%', '%', '%', '\t', 'N', 'O', 'N', 'E', ' ', '\n'});
    EXPECT_EQ(run({"-i", "BAD.TXT", "VGABIOS.BIN"}), err::unrecognizedToken);
    EXPECT_EQ(*files.find("VGABIOS.BIN"), sample);
    EXPECT_EQ(run({"-ba", "OUT.TXT", "MISSING.BIN"}), err::biosFileOpen);
    EXPECT_NE(platform.takeOutput().find("Error: BIOS binary file open failure."), std::string::npos);
    // Only the files given remain: no temporary file, no data file of a failed run.
    EXPECT_EQ(files.names(), (std::vector<std::string> {"BAD.TXT", "VGABIOS.BIN"}));
    files.remove("BAD.TXT");
    EXPECT_EQ(files.names(), (std::vector<std::string> {"VGABIOS.BIN"}));
}

}  // namespace
}  // namespace kesta
