/*
 * Exercises the text writer, the line reader, the block reader and the resolving of symbolic links
 * against real files and devices. Output goes through open, write and commit in that order; the
 * first tests list the folder once the writer is gone, so leftover names are judged as well as
 * bytes. Input is read through DosLineReader on top of TextInput, and as whole blocks of a
 * BinaryFile. The link tests first run kesta itself on linked names, then ask the file system
 * directly which name a write would reach. The part about links of another user needs root.
 */
#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#include <cerrno>
#include <filesystem>

#include "core/causes.h"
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
    // The name must stay free until commit(): a run that stops between write() and commit() then
    // leaves no half-made DATA.TXT.
    EXPECT_FALSE(test::exists(path));
    ASSERT_TRUE(out->commit());
    // Destroying the writer before the listing makes the check cover what its destructor leaves in
    // the folder too.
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
    // No commit() came before this, so dropping the object has to throw the new text away together
    // with whatever file held it.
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
    // The two names differ as strings but lead to one file, so a plain comparison of the strings
    // would miss the clash. The refusal must also come before the file is touched, hence the check
    // of its contents below.
    EXPECT_EQ(TextOutput::open(dir.file("B.BIN"), dir.file("./B.BIN"), out, test::causes()),
              TextOutput::OpenResult::sameAsOther);
    EXPECT_EQ(readFile(dir.file("B.BIN")), "bios");
}

TEST(TextOutput, AFullDeviceFailsTheWrite) {
    std::unique_ptr<TextOutput> out;
    ASSERT_EQ(TextOutput::open("/dev/full", "", out, test::causes()), TextOutput::OpenResult::ok);
    bool ok = true;
    // /dev/full opens normally and refuses each write with "no space". The loop offers up to 10000
    // lines of 32 bytes, 320000 in all, so a buffering writer may notice the failure in the middle
    // or as late as commit(); either counts. After a failed write, commit() is not called.
    for (int i = 0; i < 10000 && ok; ++i) ok = out->write("0123456789012345678901234567890\n");
    EXPECT_FALSE(ok && out->commit());
}

TEST(TextInput, DropsCrEndsAt1AhAndSplitsLongLines) {
    TempDir dir;
    const std::string path = dir.file("IN.TXT");
    // The literal is split after \x1A because the "a" of "after" is a hex digit and would be taken
    // into the escape. The run of 250 x is longer than the limit of 199 and comes back as two
    // pieces, 199 and then 51 with the line end.
    writeFile(path, "AB\r\nC\rD\n" + std::string(250, 'x') + "\nlast\x1A" "after\n");
    auto in = TextInput::open(path, test::causes());
    ASSERT_TRUE(in);
    DosLineReader reader(*in);
    std::string line;
    std::vector<std::string> lines;
    while (reader.readLine(line, 199)) lines.push_back(line);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "AB\n");
    EXPECT_EQ(lines[1], "CD\n");
    EXPECT_EQ(lines[2], std::string(199, 'x'));
    EXPECT_EQ(lines[3], std::string(51, 'x') + "\n");
    EXPECT_EQ(lines[4], "last");
    // Once the text has ended the reader also empties the line, so a caller cannot mistake the
    // previous line for a new one.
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
    // 2500 bytes hold two blocks of 1024 and 452 bytes more. Four blocks are asked for, and the
    // incomplete third is not counted.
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
    // The import below changes the BIOS file, so the test works on a copy and leaves the built one
    // as it was.
    std::filesystem::copy_file(KESTA_BINARY_DIR "/VGABIOS.BIN", bios);
    // A relative target counts from the folder that holds the link, not from the current folder of
    // the process.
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
    // The import sets bit 7 of byte 56 and leaves its other bits: 0x12 would become 0x92, and a
    // bit already set stays set.
    EXPECT_EQ(after[56], before[56] | 0x80);
}

#ifndef _WIN32
// The name a write goes to, walked one folder at a time: chains of links, links up the
// tree, dangling links, loops, a link to a device, and links that another user made in a
// folder that all may write.
TEST(SymbolicLinks, FinalNamesAreJudgedLinkByLink) {
    TempDir dir;
    // The temporary folder may itself be reached through a link. finalName() gives resolved names,
    // so the expected ones must start from the resolved folder.
    const std::string root = std::filesystem::canonical(dir.path()).string();
    FileSystem& files = systemFileSystem();
    std::filesystem::create_directory(dir.path() / "real");
    test::writeFile(dir.file("real/F.TXT"), "f");
    std::filesystem::create_symlink("real/../real/F.TXT", dir.path() / "b");
    std::filesystem::create_symlink("b", dir.path() / "a");
    std::filesystem::create_symlink(root + "/real", dir.path() / "up");
    std::filesystem::create_symlink("missing/N.TXT", dir.path() / "dangling");
    std::filesystem::create_symlink("loop2", dir.path() / "loop1");
    std::filesystem::create_symlink("loop1", dir.path() / "loop2");
    std::filesystem::create_symlink("/dev/null", dir.path() / "null");
    // The field final is compared only where error is 0. A dangling link still gives a name,
    // although the folder "missing" does not exist, while the link to /dev/null keeps its own name
    // instead of the device's.
    struct Case {
        std::string name;
        SystemError error;
        std::string final;
    } cases[] = {
        {dir.file("a"), 0, root + "/real/F.TXT"},
        {dir.file("up/./F.TXT"), 0, root + "/real/F.TXT"},
        {dir.file("up/../real/NEW.TXT"), 0, root + "/real/NEW.TXT"},
        {dir.file("dangling"), 0, root + "/missing/N.TXT"},
        {dir.file("loop1"), ELOOP, ""},
        {dir.file("null"), 0, root + "/null"},
    };
    for (const Case& c : cases) {
        std::string final;
        EXPECT_EQ(files.finalName(c.name, final), c.error) << c.name;
        if (c.error == 0) {
            EXPECT_EQ(final, c.final) << c.name;
        }
    }

    if (::geteuid() != 0) GTEST_SKIP() << "links of another user need root to be made";
    const auto shared = dir.path() / "shared";
    std::filesystem::create_directory(shared);
    // Mode 01777, as /tmp commonly has: everyone may write, and the sticky bit keeps users from
    // removing each other's entries.
    std::filesystem::permissions(shared, std::filesystem::perms::all | std::filesystem::perms::sticky_bit);
    test::writeFile(dir.file("victim.txt"), "victim");
    constexpr uid_t kNobody = 65534;
    for (const char* name : {"planted", "planted-dangling", "to-folder"}) {
        const std::string target = std::string(name) == "to-folder"     ? root
                                   : std::string(name) == "planted"    ? root + "/victim.txt"
                                                                        : root + "/created.txt";
        std::filesystem::create_symlink(target, shared / name);
        // lchown() changes the link itself. chown() would follow it, changing the owner of the
        // target, or failing for the dangling one.
        ASSERT_EQ(::lchown((shared / name).c_str(), kNobody, kNobody), 0);
    }
    std::filesystem::create_symlink(root + "/mine.txt", shared / "mine");
    for (const std::string name : {"planted", "planted-dangling", "to-folder/victim.txt"}) {
        std::string final;
        EXPECT_EQ(files.finalName(dir.file("shared/" + name), final), kSharedFolderLink) << name;
        // On refusal the result names the offending link, not the rest of the path:
        // "to-folder/victim.txt" gives "to-folder". Without a slash, find() returns npos and the
        // whole name is taken.
        EXPECT_EQ(final, root + "/shared/" + name.substr(0, name.find('/'))) << name;
        std::unique_ptr<TextOutput> out;
        CauseList causes;
        EXPECT_EQ(TextOutput::open(dir.file("shared/" + name), "", out, causes), TextOutput::OpenResult::failed);
        EXPECT_NE(causes.text().find("another user made in a folder that all may write"), std::string::npos)
            << causes.text();
        EXPECT_EQ(BinaryFile::open(dir.file("shared/" + name), true, causes), nullptr);
    }
    EXPECT_EQ(readFile(dir.file("victim.txt")), "victim");
    EXPECT_FALSE(test::exists(dir.file("created.txt")));
    // The user's own link there, and the same link in a folder that is not shared.
    std::string final;
    EXPECT_EQ(files.finalName(dir.file("shared/mine"), final), 0);
    EXPECT_EQ(final, root + "/mine.txt");
    // The folder goes from 01777 to 0777. Others may still write there, yet the link is followed
    // now: the refusal hangs on the sticky bit.
    std::filesystem::permissions(shared, std::filesystem::perms::sticky_bit, std::filesystem::perm_options::remove);
    EXPECT_EQ(files.finalName(dir.file("shared/planted"), final), 0);
    EXPECT_EQ(final, root + "/victim.txt");
}
#endif

}  // namespace
}  // namespace kesta
