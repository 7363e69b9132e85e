/*
 * Exercises TextOutput, TextInput with DosLineReader, and BinaryFile against real files in a
 * temporary directory, and then the whole program through symbolic links. Output is written
 * through an opened object and takes its final name on commit; input is opened and then read line
 * by line through the reader. The last test runs an export and then an import on the same two
 * links, so the import reads what the export has just written.
 */
#include <gtest/gtest.h>

#include "core/line_source.h"
#include "platform/platform.h"
#include "support/files.h"

namespace kesta {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

TEST(TextOutput, TurnsLfIntoCrLfAndAppearsOnlyOnCommit) {
    TempDir dir;
    const std::string path = dir.file("DATA.TXT");
    std::unique_ptr<TextOutput> out;
    ASSERT_EQ(TextOutput::open(path, "", out, test::causes()), TextOutput::OpenResult::ok);
    ASSERT_TRUE(out->write("REM\n\nA=[1]\n"));
    // Nothing may stand under the final name before commit, or a run cut short would leave half a
    // data file there.
    EXPECT_FALSE(test::exists(path));
    ASSERT_TRUE(out->commit());
    out.reset();
    EXPECT_EQ(readFile(path), "REM\r\n\r\nA=[1]\r\n");
    EXPECT_EQ(dir.entries(), std::vector<std::string> {"DATA.TXT"});
}

TEST(TextOutput, UncommittedOutputLeavesTheOldFile) {
    TempDir dir;
    const std::string path = dir.file("DATA.TXT");
    writeFile(path, "old");
    std::unique_ptr<TextOutput> out;
    ASSERT_EQ(TextOutput::open(path, "", out, test::causes()), TextOutput::OpenResult::ok);
    ASSERT_TRUE(out->write("new\n"));
    // Destroying the output without a commit must drop the new text and leave no second file in
    // the directory.
    out.reset();
    EXPECT_EQ(readFile(path), "old");
    EXPECT_EQ(dir.entries(), std::vector<std::string> {"DATA.TXT"});
}

TEST(TextOutput, RefusesADirectoryAndTheOtherFile) {
    TempDir dir;
    std::unique_ptr<TextOutput> out;
    EXPECT_EQ(TextOutput::open(dir.path().string(), "", out, test::causes()), TextOutput::OpenResult::failed);
    EXPECT_EQ(TextOutput::open(dir.file("no/such/dir/D.TXT"), "", out, test::causes()),
              TextOutput::OpenResult::failed);
    writeFile(dir.file("B.BIN"), "bios");
    // The two names differ as strings, so a comparison of spelling alone would miss that they
    // reach one file.
    EXPECT_EQ(TextOutput::open(dir.file("B.BIN"), dir.file("./B.BIN"), out, test::causes()),
              TextOutput::OpenResult::sameAsOther);
    EXPECT_EQ(readFile(dir.file("B.BIN")), "bios");
}

TEST(TextOutput, AFullDeviceFailsTheWrite) {
    std::unique_ptr<TextOutput> out;
    ASSERT_EQ(TextOutput::open("/dev/full", "", out, test::causes()), TextOutput::OpenResult::ok);
    bool ok = true;
    // A line is 32 bytes, so the loop offers up to 320,000 bytes. Buffering may hide the failure
    // from early writes, so it may show in a write or only in the commit.
    for (int i = 0; i < 10000 && ok; ++i) ok = out->write("0123456789012345678901234567890\n");
    EXPECT_FALSE(ok && out->commit());
}

TEST(TextInput, DropsCrEndsAt1AhAndSplitsLongLines) {
    TempDir dir;
    const std::string path = dir.file("IN.TXT");
    // The literal is split after \x1A because the hex digits of "after" would otherwise join the
    // escape.
    writeFile(path, "AB\r\nC\rD\n" + std::string(250, 'x') + "\nlast\x1A" "after\n");
    auto in = TextInput::open(path, test::causes());
    ASSERT_TRUE(in);
    DosLineReader reader(*in);
    std::string line;
    std::vector<std::string> lines;
    while (reader.readLine(line, 199)) lines.push_back(line);
    // The 250 x's give two entries, 199 and then 51 with the line end, and the text behind 1Ah
    // gives none.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "AB\n");
    EXPECT_EQ(lines[1], "CD\n");
    EXPECT_EQ(lines[2], std::string(199, 'x'));
    EXPECT_EQ(lines[3], std::string(51, 'x') + "\n");
    EXPECT_EQ(lines[4], "last");
    EXPECT_FALSE(reader.readLine(line, 199));
    EXPECT_EQ(line, "");
}

TEST(BinaryFile, ReadsWholeBlocksOnly) {
    TempDir dir;
    const std::string path = dir.file("B.BIN");
    writeFile(path, std::string(2500, 'b'));
    auto file = BinaryFile::open(path, false, test::causes());
    ASSERT_TRUE(file);
    EXPECT_EQ(file->size(), 2500);
    std::vector<std::uint8_t> buffer(4096);
    // 2500 bytes hold two blocks of 1024; the 452 bytes left over do not count as a block.
    EXPECT_EQ(file->readBlocks(buffer, 1024, 4), 2u);
    EXPECT_FALSE(BinaryFile::open(dir.file("missing"), false, test::causes()));
    EXPECT_FALSE(BinaryFile::open(dir.path().string(), false, test::causes()));
}

}  // namespace
}  // namespace kesta

namespace kesta {
namespace {

// A BIOS binary file or a data file reached through a symbolic link: the file
// the link names takes the new contents and the link stays a link.
TEST(SymbolicLinks, ReplacementsLandOnTheLinkedFile) {
    TempDir dir;
    std::filesystem::create_directory(dir.path() / "real");
    const std::string bios = dir.file("real/VGABIOS.BIN");
    std::filesystem::copy_file(KESTA_BINARY_DIR "/VGABIOS.BIN", bios);
    // A relative link target is resolved from the folder of the link, not from the working
    // directory.
    std::filesystem::create_symlink("real/VGABIOS.BIN", dir.path() / "LINK.BIN");
    test::writeFile(dir.file("real/OLD.TXT"), "old");
    std::filesystem::create_symlink("real/OLD.TXT", dir.path() / "DATA.TXT");

    test::FakePlatform platform;
    ASSERT_EQ(test::runKesta(platform, {"-bo", dir.file("DATA.TXT"), dir.file("LINK.BIN")}), err::ok);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "DATA.TXT"));
    EXPECT_TRUE(readFile(dir.file("real/OLD.TXT")).starts_with("REM\r\n"));

    const auto before = test::readBytes(bios);
    ASSERT_EQ(test::runKesta(platform, {"-i", dir.file("DATA.TXT"), dir.file("LINK.BIN")}), err::ok);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "LINK.BIN"));
    const auto after = test::readBytes(bios);
    ASSERT_EQ(after.size(), before.size());
    // The import must have reached the linked file: byte 56 keeps its old bits and has 80h set.
    EXPECT_EQ(after[56], before[56] | 0x80);
}

}  // namespace
}  // namespace kesta
