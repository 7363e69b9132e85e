// The BIOS image subsystem: the 64 KB window, loading and validation, the OEM
// data directory, register table addressing and the write-back. Images are
// composed with ImageBuilder and loaded through loadBiosImage as a run does.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <tuple>

#include "bios/directory.h"
#include "bios/image.h"
#include "bios/register_layout.h"
#include "bios/write_back.h"
#include "app/command_line.h"
#include "app/run.h"
#include "core/progress.h"
#include "image_builder.h"
#include "support/files.h"

namespace kesta {
namespace {

using build::GroupRecord;
using build::ImageBuilder;
using build::ItemEntry;
using build::kNone;
using test::FakePlatform;
using test::TempDir;

// Composes small BIOS images, damages or edits them, and checks the result codes and the fields
// that loading leaves behind. Tests that need files share BiosFixture: load() writes the image to
// disk and loadFiles() opens it into a new RunFiles, from which the assertions read the image and
// the directory. Write-back tests must load for an import first, because writeBackImage() uses the
// image and the open file of that load. Tests of the window, the item walk, the fonts and the
// checksum work on a BiosImage without files. Cases sit in tables run by a loop, with SCOPED_TRACE
// naming the one that fails.
constexpr std::string_view kEndLineOnly = "%%%\tEND_OEM_DATA \r\n";

using Bytes = std::vector<std::uint8_t>;

// Adds the bytes from `from` up to but not including `to`, modulo 256. An image whose checksum
// byte is right gives 0 over its whole length.
std::uint8_t byteSum(const Bytes& bytes, std::size_t from, std::size_t to) {
    std::uint8_t sum = 0;
    for (std::size_t i = from; i < to; ++i) sum = static_cast<std::uint8_t>(sum + bytes[i]);
    return sum;
}

// A register group record whose count is in the record (layout kind 0Ch), so
// that no register list needs to be laid out.
GroupRecord countedGroup(std::string name, std::uint8_t entries = 0, std::uint8_t header = 0) {
    // For kind 0Ch the field listOrCount is the count itself, here one register per entry, and not
    // an offset. With the default of no entries the group holds no values at 3000h.
    return {.name = std::move(name), .flags = 0x0C, .headerBytes = header, .entryCount = entries,
            .listOrCount = 1, .valueTable = 0x3000};
}

// The group table is refused unless XMODE comes first, so the group tests put this record in
// front. Having no entries, it goes with a parameter block that states no extended modes.
GroupRecord xmodeRecord() { return countedGroup("XMODE", 0, 15); }

// Loads images from files in a temporary directory with the run state set as
// the command line would set it.
class BiosFixture : public testing::Test {
protected:
    ErrorCode load(const Bytes& file, RunMode mode = RunMode::exportFromFile) {
        test::writeBytes(biosPath, file);
        // An import opens its data file before the BIOS file and stops when it is missing, so one
        // that holds just the end line is laid down first.
        if (mode == RunMode::importToFile) test::writeFile(dataPath, kEndLineOnly);
        return loadFiles(mode);
    }
    ErrorCode load(const ImageBuilder& image, RunMode mode = RunMode::exportFromFile) {
        return load(image.build(false), mode);
    }
    ErrorCode loadFiles(RunMode mode) {
        // A new RunFiles for each load, so that no open file or directory entry of the load before
        // can affect the result.
        ctx = std::make_unique<RunFiles>();
        RunState cmd;
        cmd.runMode = mode;
        cmd.dataFileName = dataPath;
        cmd.biosFileName = biosPath;
        cmd.romSegment = build::kRomSegment;
        return loadBiosImage(platform, cmd, *ctx, test::causes());
    }
    [[nodiscard]] ErrorCode writeBackImage() {
        // Needs a load for an import before it, since biosFile is dereferenced and stays null when
        // the file was not opened. The qualified name is needed because this member hides the free
        // function.
        return kesta::writeBackImage(ctx->image, *ctx->biosFile, platform, progress);
    }
    ErrorCode loadGroups(const std::vector<GroupRecord>& records) {
        ImageBuilder b;
        b.groupTable(records);
        return load(b);
    }
    // Valid between a load and ctx.reset(); ctx is null before the first load.
    [[nodiscard]] const BiosImage& image() const { return ctx->image; }
    [[nodiscard]] kesta::Directory& dir() const { return ctx->dir; }

    // Declared ahead of the two paths, whose initializers call temp.file(): members are
    // initialized in the order of their declaration.
    TempDir temp;
    FakePlatform platform;
    std::string biosPath = temp.file("VGABIOS.BIN");
    std::string dataPath = temp.file("DATA.TXT");
    NoProgress progress;
    // Declared last and so destroyed first, which lets go of the open files before the platform
    // and the temporary directory go away.
    std::unique_ptr<RunFiles> ctx;
};

// ---------------------------------------------------------------- the window

TEST(BiosWindow, ReadsPastTheLoadedBytesGiveZeroAndWritesThereFail) {
    BiosImage image;
    // The callback fills the window and returns how many bytes count as loaded. With 1024 of them,
    // offset 1023 is the last loaded byte and 1024 the first outside.
    image.load([](std::span<std::uint8_t> window) {
        window[1023] = 0x12;
        window[1024] = 0x34;  // in the window, but not loaded
        return 1024;
    });
    EXPECT_EQ(image.readByte(1024), 0);
    // Words are little-endian: the loaded 12h is the low byte, and the high byte from outside
    // reads as zero instead of the 34h placed there.
    EXPECT_EQ(image.readWord(1023), 0x0012);
    EXPECT_FALSE(image.writeByte(1024, 1));
    EXPECT_FALSE(image.writeWord(1023, 0xBBAA));  // high byte outside: nothing stored
    EXPECT_EQ(image.readByte(1023), 0x12);
    // The last word that lies wholly inside: AAh goes to 1022 and BBh to 1023.
    EXPECT_TRUE(image.writeWord(1022, 0xBBAA));
    EXPECT_EQ(image.readWord(1022), 0xBBAA);
}

TEST(BiosWindow, OffsetsWrapAtTheWindowEndExceptForTexts) {
    BiosImage image;
    image.load([](std::span<std::uint8_t> window) {
        window[0xFFFF] = 0x92;
        window[0] = 0x11;
        window[0xFFFE] = 'A';
        return window.size();
    });
    // The low byte 92h comes from the last offset and the high byte 11h from offset 0.
    EXPECT_EQ(image.readWord(0xFFFF), 0x1192);
    // 92h is 146, and 146 - 256 = -110.
    EXPECT_EQ(image.readSignedByte(0xFFFF), -110);
    // Stores 44h at FFFFh and 33h at offset 0, which the text below depends on.
    EXPECT_TRUE(image.writeWord(0xFFFF, 0x3344));
    EXPECT_EQ(image.readByte(0), 0x33);
    // A text does not wrap: the 33h now at offset 0 would have added a third character.
    EXPECT_EQ(image.readText(0xFFFE, false, 100), "AD");  // 44h, then the window ends
    EXPECT_EQ(image.readText(0xFFFE, false, 1), "A");
}

// ---------------------------------------------------------- register layout

struct LayoutCase {
    const char* what;
    // Picks the name and the other catalogue values that makeGroup() starts from; the name matters
    // because the legacy layout changes XMODE alone.
    std::size_t slot;  // catalogue slot the group starts from (0 PANEL, 1 XMODE, 2 UNLOCK)
    std::string name;  // empty: the slot's own name
    std::uint8_t flags;
    std::uint8_t headerBytes;
    std::uint16_t registerCount;
    std::uint16_t list;
    // kNone makes the group inline, with the values kept in the register records.
    std::uint16_t values;
    bool legacy;
    int entry;
    int reg;
    // Expected offsets of the port, index, mask and value of one register, with 0 for a part that
    // the layout does not have.
    std::array<std::uint16_t, 4> portIndexMaskValue;
};

// Starts from the catalogue slot and replaces the fields that a group record of the BIOS would
// set, so the offsets can be tested without loading an image.
RegisterGroup makeGroup(const LayoutCase& c) {
    RegisterGroup g = kesta::Directory::initialSlots()[c.slot];
    if (!c.name.empty()) g.groupName = c.name;
    g.groupFlags = c.flags;
    g.headerBytes = c.headerBytes;
    g.registerCount = c.registerCount;
    g.registerListOffset = c.list;
    g.valueTableOffset = c.values;
    return g;
}

// A split group has one register list shared by its entries and a table with a row of values per
// entry. An inline group repeats the list in each entry, with the value in the record and a
// two-byte end mark behind the last one. Offsets are 16 bits wide and wrap, which the last three
// cases show.
TEST(LayoutOffsets, RegisterPartsByLayoutKind) {
    // First case: a list record is index and mask, so register 3 is at 5000h + 3 * 2. A value row
    // is 10 + 20 = 30 bytes, so entry 2 starts at 603Ch and its value is at 603Ch + 10 + 3 =
    // 6049h. In the inline 10h cases a record is 5 bytes, so entry 1 starts 4 * 5 + 2 = 22 bytes
    // on, at 7016h. Legacy XMODE rows are one byte longer, 26 for 25, which moves entry 1's first
    // value from 4028h to 4029h.
    const LayoutCase cases[] = {
        {"PANEL 00h split", 0, "", 0x00, 10, 20, 0x5000, 0x6000, false, 2, 3,
         {0, 0x5006, 0x5007, 0x6049}},
        {"10h inline", 2, "", 0x10, 0, 4, 0x7000, kNone, false, 0, 1,
         {0x7005, 0x7007, 0x7008, 0x7009}},
        {"10h inline, entry 1 starts after the end mark", 2, "", 0x10, 0, 4, 0x7000, kNone, false,
         1, 0, {0x7016, 0x7018, 0x7019, 0x701A}},
        {"XMODE 04h split, legacy", 1, "", 0x04, 15, 10, 0x3F00, 0x4000, true, 1, 0,
         {0, 0x3F00, 0, 0x4029}},
        {"XMODE 04h split", 1, "", 0x04, 15, 10, 0x3F00, 0x4000, false, 1, 0,
         {0, 0x3F00, 0, 0x4028}},
        {"other name 04h split, legacy", 1, "EXTRA", 0x04, 15, 10, 0x3F00, 0x4000, true, 1, 0,
         {0, 0x3F00, 0, 0x4028}},
        {"1Ch", 2, "", 0x1C, 0, 2, 0, 0x3000, false, 1, 1, {0x3009, 0, 0, 0x300B}},
        {"1Ch inline is still at V", 2, "", 0x1D, 1, 2, 0x9999, 0x3000, false, 1, 0,
         {0x3008, 0, 0, 0x300A}},
        {"0Ch has only values", 2, "", 0x0C, 4, 3, kNone, 0x2800, false, 1, 2, {0, 0, 0, 0x280D}},
        {"00h inline", 2, "", 0x00, 2, 2, 0x2500, kNone, false, 1, 1,
         {0, 0x250F, 0x2510, 0x2511}},
        {"08h inline", 2, "", 0x08, 2, 3, 0x1000, kNone, false, 1, 2, {0, 0x1010, 0, 0x1011}},
        {"14h inline", 2, "", 0x14, 1, 2, 0x2000, kNone, false, 1, 1,
         {0x2010, 0x2012, 0, 0x2013}},
        {"10h split", 2, "", 0x10, 0, 3, 0x2300, 0x2400, false, 2, 1,
         {0x2304, 0x2306, 0x2307, 0x2407}},
        {"18h split", 2, "", 0x18, 3, 4, 0x2100, 0x2200, false, 1, 2,
         {0x2106, 0x2108, 0, 0x220C}},
        {"80h split", 2, "", 0x80, 1, 2, 0x2600, 0x2700, false, 1, 1, {0x2602, 0x2603, 0, 0x2705}},
        {"split value row wraps", 0, "", 0x00, 10, 20, 0x5000, 0xFFF0, false, 1, 3,
         {0, 0x5006, 0x5007, 0x001B}},
        {"inline record wraps", 2, "", 0x10, 0, 4, 0xFFFE, kNone, false, 0, 0,
         {0xFFFE, 0x0000, 0x0001, 0x0002}},
        {"shared list wraps", 2, "", 0x10, 0, 4, 0xFFFE, 0x1000, false, 0, 1,
         {0x0002, 0x0004, 0x0005, 0x1001}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.what);
        RegisterOffsets r = registerOffsets(makeGroup(c), c.legacy, c.entry, c.reg);
        EXPECT_EQ((std::array<std::uint16_t, 4> {r.portAt, r.indexAt, r.maskAt, r.valueAt}),
                  c.portIndexMaskValue);
    }
}

TEST(LayoutOffsets, NamedFieldsAndExtraHeaderBytes) {
    const LayoutCase panel {"", 0, "", 0x00, 10, 20, 0x5000, 0x6000, false, 0, 0, {}};
    // Entry 2 starts at 6000h + 2 * 30 = 603Ch. The field's number is not its distance: PANEL's
    // field 1 is two bytes into the entry.
    EXPECT_EQ(entryFieldOffset(makeGroup(panel), false, 2, 1, FieldWhat::namedField), 0x603E);

    LayoutCase xmode {"", 1, "", 0x04, 15, 10, 0x3F00, 0x4000, false, 0, 0, {}};
    // The extra bytes come after the 15 header bytes of the entry: entry 1 starts at 4000h + 25 =
    // 4019h here, and one byte later in the legacy layout below.
    EXPECT_EQ(entryFieldOffset(makeGroup(xmode), false, 1, 0, FieldWhat::extraBytes),
              0x4019 + 15);
    EXPECT_EQ(entryFieldOffset(makeGroup(xmode), true, 1, 0, FieldWhat::extraBytes),
              0x401A + 15);
    EXPECT_EQ(entryFieldOffset(makeGroup(xmode), true, 1, 1, FieldWhat::namedField), 0x401B);
    xmode.values = 0xFFF0;  // entry 1 at FFF0h + 25 wraps to 0009h
    // Field 2 of XMODE lies three bytes into the entry, so 0009h + 3 gives 000Ch, while field 1
    // above lies one byte in.
    EXPECT_EQ(entryFieldOffset(makeGroup(xmode), false, 1, 2, FieldWhat::namedField), 0x000C);
}

TEST(LayoutOffsets, RegistersOfLayoutKind0ChHaveNoIndex) {
    const LayoutCase c {"", 2, "", 0x0C, 2, 5, kNone, 0x1000, false, 0, 0, {}};
    for (int entry = 0; entry < 3; ++entry)
        for (int reg = 0; reg < 5; ++reg) {
            RegisterOffsets r = registerOffsets(makeGroup(c), false, entry, reg);
            EXPECT_EQ(r.indexAt, 0);
            EXPECT_EQ(r.portAt, 0);
            EXPECT_EQ(r.maskAt, 0);
            // A row is 2 header bytes and 5 values, 7 bytes in all: entry 2, register 4 is at
            // 1000h + 14 + 2 + 4 = 1014h.
            EXPECT_EQ(r.valueAt, 0x1000 + entry * 7 + 2 + reg);
        }
}

// -------------------------------------------------------------------- loading

class LoadFile : public BiosFixture {};

// The file is taken in blocks of 1024 bytes and a partial block at the end is dropped: 2500 bytes
// load 2048. Less than one block is a read error, and what exceeds 64 blocks is not loaded.
TEST_F(LoadFile, LoadsWholeBlocksOfAtMost64) {
    struct Case {
        std::size_t fileSize;
        ErrorCode rc;
        std::uint32_t loaded;
    } cases[] = {{1000, err::biosFileRead, 0}, {1023, err::biosFileRead, 0},
                 {2500, err::ok, 2048},   {32768, err::ok, 32768}, {33000, err::ok, 32768},
                 {65536, err::ok, 65536}, {70000, err::ok, 65536}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileSize);
        if (c.fileSize < 2048) {
            Bytes file(c.fileSize, 0);
            // The short files still begin with 55h AAh, so that the code they give comes from
            // their length and not from a missing marker.
            file[0] = 0x55;
            file[1] = 0xAA;
            ASSERT_EQ(load(file), c.rc);
            continue;
        }
        ImageBuilder b(c.fileSize);
        // The size byte counts units of 512 bytes. 04h states 2048 bytes, which fits even the
        // smallest load here, and 80h states the whole window.
        b.sizeByte(c.fileSize >= 65536 ? 0x80 : 0x04);
        const std::size_t blocksEnd = c.fileSize / 1024 * 1024;
        // The tail is nonzero on disk, so that reading it as zero further down proves it was not
        // loaded.
        b.fill(blocksEnd, c.fileSize - blocksEnd, 0xEE);  // the part never loaded
        ASSERT_EQ(load(b), c.rc);
        EXPECT_EQ(image().loaded(), c.loaded);
        EXPECT_EQ(image().biosFileSize, static_cast<std::int64_t>(c.fileSize));
        // With a full window the offset 65536 would turn into 0 when cast to 16 bits and read the
        // first byte instead.
        if (c.loaded < kWindowSize) {
            EXPECT_EQ(image().readByte(static_cast<std::uint16_t>(c.loaded)), 0);
        }
    }
}

TEST_F(LoadFile, MissingFilesAndUnknownRunMode) {
    // An export that cannot open its BIOS file leaves no data file behind.
    EXPECT_EQ(loadFiles(RunMode::exportFromFile), err::biosFileOpen);
    EXPECT_FALSE(test::exists(dataPath));
    // The run's files are released before the directory is listed, so that a leftover temporary
    // file would show.
    ctx.reset();
    EXPECT_TRUE(temp.entries().empty());

    test::writeFile(dataPath, kEndLineOnly);
    EXPECT_EQ(loadFiles(RunMode::importToFile), err::biosFileOpen);

    // An import without its data file stops before it opens the BIOS file.
    std::filesystem::remove(dataPath);
    // The BIOS file exists this time, so the code below can come from the data file alone.
    test::writeBytes(biosPath, ImageBuilder().build());
    EXPECT_EQ(loadFiles(RunMode::importToFile), err::dataFileOpen);
    EXPECT_EQ(ctx->biosFile, nullptr);

    // A run without a mode is refused before either file is opened, even though both paths are
    // set.
    EXPECT_EQ(loadFiles(RunMode::none), err::unrecognized);
    EXPECT_EQ(ctx->dataOut, nullptr);
    EXPECT_EQ(ctx->biosFile, nullptr);
}

TEST_F(LoadFile, FileWithoutAA55IsRefused) {
    ImageBuilder b;
    // The marker is 55h followed by AAh; swapped, it reads as 55AAh and must not pass.
    b.byte(0, 0xAA).byte(1, 0x55);
    EXPECT_EQ(load(b), err::notBiosBinary);
    EXPECT_EQ(load(b, RunMode::importToFile), err::notBiosBinary);
}

TEST_F(LoadFile, RomIsReadInPlaceWithoutTheAA55Test) {
    ImageBuilder b(65536);
    // These two bytes would be refused in a file, but a ROM read in place is taken as it is.
    b.byte(0, 0).byte(1, 0);
    platform.rom = b.build(false);
    EXPECT_EQ(loadFiles(RunMode::exportFromRom), err::ok);
    // The fake platform records which segment was asked for, which shows that romSegment reached
    // it unchanged.
    EXPECT_EQ(platform.romSegmentRead, build::kRomSegment);
    EXPECT_EQ(image().loaded(), kWindowSize);
    EXPECT_EQ(ctx->biosFile, nullptr);

    // With no ROM to give, the platform's failure comes back as a read error.
    platform.rom.reset();
    EXPECT_EQ(loadFiles(RunMode::exportFromRom), err::biosFileRead);
}

TEST_F(LoadFile, ImageSizeComesFromByte2) {
    // The size is the byte times 512 kept in 16 bits: 40h gives 32768, C0h gives 98304 - 65536 =
    // 32768, and 80h gives 0, which fixChecksum treats as the whole window.
    const std::pair<std::uint8_t, std::uint16_t> cases[] = {
        {0x40, 32768}, {0xC0, 32768}, {0x80, 0}, {0x00, 0}, {0x01, 512}, {0x7F, 65024}};
    for (auto [sizeByte, size] : cases) {
        SCOPED_TRACE(static_cast<int>(sizeByte));
        ImageBuilder b;
        b.sizeByte(sizeByte);
        ASSERT_EQ(load(b), err::ok);
        EXPECT_EQ(image().imageSize, size);
    }
}

TEST_F(LoadFile, MakerSignatureMustEndBeforeTheImagesLastByte) {
    // The signature is 6 characters. At 32768 - 7 it ends at 32766, before the checksum byte, and
    // is found; one byte later it covers 32767 and is not. The bound follows the stated image
    // size, 8192 for 10h, and also the loaded bytes: a 64 KB image in a 32 KB file may have it in
    // the last six bytes loaded, but not beyond them.
    struct Case {
        std::size_t fileSize;
        std::uint8_t sizeByte;
        std::size_t at;
        ErrorCode rc;
    } cases[] = {
        {32768, 0x40, 32768 - 6, err::notMovaraBios},
        {32768, 0x40, 32768 - 7, err::ok},
        {65536, 0x80, 65536 - 6, err::notMovaraBios},
        {65536, 0x80, 65536 - 7, err::ok},
        {32768, 0x80, 32768 - 6, err::ok},                   // a 64 KB image loaded from 32 KB
        {32768, 0x80, 32768 - 3, err::notMovaraBios},  // runs past the loaded bytes
        {32768, 0x10, 8192 - 7, err::ok},
        {32768, 0x10, 8192 - 6, err::notMovaraBios},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fileSize << " size byte " << int(c.sizeByte) << " at "
                                        << c.at);
        ImageBuilder b(c.fileSize);
        // The builder's own signature has to go, or it would be found in place of the one under
        // test.
        b.sizeByte(c.sizeByte).withoutSignature();
        // Cut to what still fits in the file: at 32768 - 3 just three characters are written.
        b.text(c.at, build::kMakerSignature.substr(0, std::min<std::size_t>(6, c.fileSize - c.at)),
               false);
        EXPECT_EQ(load(b), c.rc);
    }
    ImageBuilder none;
    none.withoutSignature();
    EXPECT_EQ(load(none), err::notMovaraBios);
}

TEST_F(LoadFile, KnownVersionTextsSelectTheLegacyXmodeLayout) {
    // A known text must match from its first character, with its case, while what follows it is
    // free: a date after 2.10 or a note after 1.02 changes nothing. The two texts with a line end
    // before the final 0 guard against joining 2.1 and 0 across it.
    const std::pair<std::string, bool> cases[] = {
        {"MV-RX2210 VGA BIOS Version 2.10 01/02/93\r\n", true},
        {"MV-RX2210 VGA BIOS Version 2.10", true},
        {"MV-RX2210 VGA BIOS Version 2.1\r\n", false},
        {"MV-RX2210 VGA BIOS Version 2.1\r0", false},
        {"MV-RX2210 VGA BIOS Version 2.1\n0", false},
        {"MV-RX2220 VGA BIOS Version 1.10\n", true},
        {"MV-RX2220 VGA BIOS Version 1.11\r\n", false},
        {"MV-RX2210/RX2140 VGA BIOS Version 1.01\r\n", true},
        {"MV-RX2210/RX2140 VGA BIOS Version 1.02 (beta)\r\n", true},
        {"MV-RX2210/RX2140 VGA BIOS Version 1.03\r\n", false},
        {"mv-rx2210 vga bios version 2.10\r\n", false},
        {" MV-RX2210 VGA BIOS Version 2.10\r\n", false},
        {std::string(build::kDefaultVersionText), false},
    };
    for (const auto& [text, legacy] : cases) {
        SCOPED_TRACE(text);
        ImageBuilder b;
        b.versionText(text);
        ASSERT_EQ(load(b), err::ok);
        EXPECT_EQ(image().legacyXmodeLayout, legacy);
    }
}

TEST_F(LoadFile, ImportNeedsTheChecksumByteAmongTheLoadedBytes) {
    // The checksum byte is the last one of the stated size. 41h states 65 * 512 = 33280 bytes, but
    // a file of 33000 loads 32768, so that byte is missing; 40h states 32768, whose last byte is
    // loaded.
    struct Case {
        std::size_t fileSize;
        std::uint8_t sizeByte;
        ErrorCode importRc;
    } cases[] = {{32768, 0x80, err::biosFileSize}, {16384, 0x40, err::biosFileSize},
                 {33000, 0x41, err::biosFileSize}, {32768, 0x40, err::ok},
                 {33000, 0x40, err::ok},                 {65536, 0x80, err::ok}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fileSize << " size byte " << int(c.sizeByte));
        ImageBuilder b(c.fileSize);
        b.sizeByte(c.sizeByte);
        EXPECT_EQ(load(b, RunMode::importToFile), c.importRc);
        // An export stores no checksum, so the same images load for it.
        EXPECT_EQ(load(b, RunMode::exportFromFile), err::ok);
    }
}

// ------------------------------------------------------------------ directory

class DirectoryChips : public BiosFixture {};

TEST_F(DirectoryChips, FirstNameDecidesAndTheTrailerFollowsTheList) {
    // The length counts each name with its zero byte, and one more zero that ends the list: 6 + 1
    // + 1 = 8 for one name of six characters, and 7 + 4 + 6 + 1 = 18 for three. The empty list
    // counts as one empty name, 1 + 1 = 2. A supported name further down does not help when the
    // first one is not supported.
    struct Case {
        std::vector<std::string> names;
        ErrorCode rc;
        bool single;
        std::string joined;
        std::uint16_t length;
    } cases[] = {
        {{"RX22XX"}, err::ok, true, "RX22XX", 8},
        {{"RX2210"}, err::ok, true, "RX2210", 8},
        {{"RX2210", "RX22XX"}, err::ok, false, "RX2210,RX22XX", 15},
        {{"RX2210", "ANY", "OTHER"}, err::ok, false, "RX2210,ANY,OTHER", 18},
        {{"RX2140"}, err::badOemData, true, "RX2140", 8},
        {{"RX2140", "RX2210"}, err::badOemData, false, "RX2140,RX2210", 15},
        {{"RX2210X"}, err::badOemData, true, "RX2210X", 9},
        {{"RX221"}, err::badOemData, true, "RX221", 7},
        {{}, err::badOemData, true, "", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.joined);
        ImageBuilder b;
        b.chipList(c.names);
        EXPECT_EQ(load(b), c.rc);
        // Checked for refused images too: this flag and the version text's offset are filled in
        // although the load returns badOemData.
        EXPECT_EQ(dir().singleChipList, c.single);
        const std::uint16_t s = b.layout().chipList;
        EXPECT_EQ(chipListOffset(image()), s);
        const ChipList chips = joinChipList(image());
        EXPECT_EQ(chips.text, c.joined);
        EXPECT_EQ(chips.length, c.length);
        EXPECT_EQ(chips.singleChip, c.single);
        if (c.rc == err::ok) {
            EXPECT_EQ(dir().chipList, c.joined);
        }
        // The trailer: T+1 the font table, T+4 the version text.
        EXPECT_EQ(dir().versionTextOffset, b.layout().versionText);
    }
}

TEST_F(DirectoryChips, TrailerAndParameterBlockFillTheDirectory) {
    ImageBuilder b;
    // One offset for each of the nine fonts in catalogue order, with kNone for a font that the
    // BIOS does not have.
    b.fontOffsets({0x2000, kNone, 0x2100, kNone, kNone, kNone, kNone, kNone, 0x2200});
    // Places of the standard and the extended parameter tables, then the number of extended modes,
    // which is zero to agree with an XMODE group without entries.
    b.parameterBlock(0x0640, 0x0E00, 0);
    ASSERT_EQ(load(b), err::ok);
    EXPECT_EQ(dir().fontOffsets, (std::array<std::uint16_t, kFontCount> {
                                     0x2000, kNone, 0x2100, kNone, kNone, kNone, kNone, kNone,
                                     0x2200}));
    EXPECT_EQ(dir().standardParmOffset, 0x0640);
    EXPECT_EQ(dir().extendedParmOffset, 0x0E00);
    EXPECT_EQ(dir().extendedModeCount, 0);
    EXPECT_EQ(dir().standardModeCount, 29);
}

class DirectoryItems : public BiosFixture {};

TEST_F(DirectoryItems, TableLengthAndTypes) {
    // Repeats one valid entry, so that the length of the table is all that differs between these
    // cases.
    auto entries = [](std::size_t n, std::uint8_t type) {
        return std::vector<ItemEntry>(n, ItemEntry {type, 0x1000, 1});
    };
    struct Case {
        const char* what;
        // The limit of 26 counts entries and not distinct types, strings included. The known types
        // are 1 to 8; a 0, a 9 or FEh refuses the table even after a valid entry, and such a byte
        // is not taken for the end.
        std::vector<ItemEntry> items;
        ErrorCode rc;
    } cases[] = {
        {"26 entries", entries(26, build::item::HEX_BYTE), err::ok},
        {"27 entries", entries(27, build::item::HEX_BYTE), err::badOemData},
        {"26 strings", entries(26, build::item::STRING), err::ok},
        {"27 strings", entries(27, build::item::STRING), err::badOemData},
        {"type 9", {{9, 0x1000, 1}}, err::badOemData},
        {"type 0", {{0, 0x1000, 1}}, err::badOemData},
        {"type FEh", {{build::item::DEC_BYTE, 0x1000, 6}, {0xFE, 0x1000, 1}}, err::badOemData},
        {"every type", {{1, 0x1000, 1}, {2, 0x1002, 1}, {3, 0x1004, 6}, {4, 0x1010, 1},
                        {5, 0x1012, 6}, {6, 0x1018, 1}, {7, 0x101A, 2}, {8, 0x1020, 40}}, err::ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImageBuilder b;
        b.itemTable(c.items);
        EXPECT_EQ(load(b), c.rc);
    }
}

TEST_F(DirectoryItems, LastEntryOfATypeWinsAndStringsLeaveTheirRowAlone) {
    ImageBuilder b;
    b.itemTable({{build::item::HEX_BYTE, 0x1000, 6},
                 {build::item::STRING, 0x1100, 40},
                 {build::item::DEC_WORD, 0x1200, 2},
                 {build::item::HEX_BYTE, 0x1300, 9}});
    ASSERT_EQ(load(b), err::ok);
    const auto& items = dir().items;
    // Rows are indexed by type number less one. HEX_BYTE occurs twice, and the later entry
    // replaces both the offset and the count of the earlier.
    EXPECT_EQ(items[4].biosOffset, 0x1300);
    EXPECT_EQ(items[4].biosCount, 9);
    EXPECT_EQ(items[3].biosOffset, 0x1200);
    EXPECT_EQ(items[3].biosCount, 2);
    // The string at 1100h is in the table, yet its row stays zero: strings can occur many times
    // and are looked up with findStringItem instead.
    EXPECT_EQ(items[7].biosOffset, 0);
    EXPECT_EQ(items[7].biosCount, 0);
    EXPECT_EQ(items[0].biosOffset, 0);  // a type the table does not list
}

TEST_F(DirectoryItems, FindStringItemCountsOnlyStringsWithRoom) {
    ImageBuilder b;
    // Strings of length zero are passed over without being counted, and so are other types, so
    // number 0 is the string at 1100h and number 1 the one at 1200h.
    b.itemTable({{build::item::STRING, 0x1000, 0},
                 {build::item::HEX_BYTE, 0x1080, 6},
                 {build::item::STRING, 0x1100, 20},
                 {build::item::STRING, 0x1180, 0},
                 {build::item::STRING, 0x1200, 30}});
    ASSERT_EQ(load(b), err::ok);
    std::uint16_t offset = 0;
    std::uint16_t length = 0;
    ASSERT_EQ(findStringItem(image(), 0, offset, length), err::ok);
    EXPECT_EQ(offset, 0x1100);
    EXPECT_EQ(length, 20);
    ASSERT_EQ(findStringItem(image(), 1, offset, length), err::ok);
    EXPECT_EQ(offset, 0x1200);
    EXPECT_EQ(length, 30);
    // There are two strings with room, so asking for a third is an error.
    EXPECT_EQ(findStringItem(image(), 2, offset, length), err::badOemData);
}

// The table walked in place from its offset: entries in order up to the end byte, a table
// without one stopped one entry past the bound, offsets wrapping at the window's end.
TEST(ItemTableWalk, EntriesInOrderUpToTheEndByteOrOnePastTheBound) {
    // Collects what the iterator yields, together with its pastBound() flag, so that a whole walk
    // can be compared at once.
    const auto walk = [](const Bytes& bytes, std::uint16_t table) {
        BiosImage image;
        image.assign(bytes);
        std::vector<std::tuple<int, int, int, bool>> seen;
        const OemItemTable items(image, table);
        for (auto e = items.begin(); e != items.end(); ++e)
            seen.emplace_back(e->type, e->offset, e->count, e.pastBound());
        return seen;
    };
    Bytes bytes(kWindowSize, 0);
    // The first two bytes are the word ahead of the entries and not one of them. An entry is a
    // type byte, an offset word and a count word, so 5, 00h 10h, 6, 0 reads as type 5 at 1000h
    // with count 6.
    const std::uint8_t two[] = {0x34, 0x12, 5, 0x00, 0x10, 6, 0, 8, 0x00, 0x11, 40, 0, 0xFF};
    std::copy(std::begin(two), std::end(two), bytes.begin() + 0x100);
    using Seen = std::vector<std::tuple<int, int, int, bool>>;
    EXPECT_EQ(walk(bytes, 0x100), (Seen {{5, 0x1000, 6, false}, {8, 0x1100, 40, false}}));
    // No end byte anywhere: 27 entries, the last past the bound.
    Bytes endless(kWindowSize, 3);
    const Seen runOn = walk(endless, 0x100);
    // One entry more than the bound is handed out, flagged, so that a caller can tell a table that
    // is too long from one that ends exactly at the bound.
    ASSERT_EQ(runOn.size(), kMaxItemEntries + 1);
    EXPECT_FALSE(std::get<3>(runOn[kMaxItemEntries - 1]));
    EXPECT_TRUE(std::get<3>(runOn.back()));
    EXPECT_EQ(runOn[0], (std::tuple<int, int, int, bool> {3, 0x0303, 0x0303, false}));
    // A table at the window's end: its second entry's count and its end byte wrap to offset 0.
    Bytes wrapping(kWindowSize, 0);
    const std::uint8_t tail[] = {1, 0x22, 0x11, 2, 0, 7, 0x44, 0x33, 1};  // from FFF7h
    // The nine bytes take FFF7h to FFFFh, and the table starts two bytes earlier with its leading
    // word. The second entry's count is 01h at FFFFh and 00h at offset 0, and the end byte follows
    // at offset 1.
    std::copy(std::begin(tail), std::end(tail), wrapping.end() - 9);
    wrapping[0] = 0;
    wrapping[1] = 0xFF;
    EXPECT_EQ(walk(wrapping, 0xFFF5), (Seen {{1, 0x1122, 2, false}, {7, 0x3344, 1, false}}));
}

// A font's glyphs: a complete font's by arithmetic, a supplement font's records up to code 0,
// of which only those wholly inside the window count.
TEST(FontGlyphLocator, CompleteGlyphsAndSupplementRecords) {
    Bytes bytes(kWindowSize, 0);
    BiosImage image;
    image.assign(bytes);
    const FontGlyphs high(image, 2, 0xFC00);  // FONT_8X8H: 128 glyphs of 8 rows from 80h
    EXPECT_EQ(high.count(), 128u);
    EXPECT_EQ(high.code(0), 0x80);
    EXPECT_EQ(high.code(127), 0xFF);
    // A complete font has no codes stored, so a glyph's rows are at the start plus the index times
    // its rows: FC00h + 3 * 8 = FC18h.
    EXPECT_EQ(high.rowsAt(3), 0xFC18);
    EXPECT_EQ(high.rowsAt(127), 0xFFF8);
    // F800h + 255 * 16 = 107F0h, which wraps to 07F0h.
    EXPECT_EQ(FontGlyphs(image, 4, 0xF800).rowsAt(255), static_cast<std::uint16_t>(0xF800 + 255 * 16));  // wraps

    // FONT_8X14S: records of a code and 14 rows.
    bytes[0x2000] = 0x1D;
    bytes[0x2000 + 15] = 0x30;
    // A zero where the next code would be ends the font, so two records count.
    bytes[0x2000 + 30] = 0;
    // Records up to the window's end, the last of them cut by it.
    const std::uint32_t tailStart = kWindowSize - 2 * 15 - 7;
    bytes[tailStart] = 0x41;
    bytes[tailStart + 15] = 0x42;
    bytes[tailStart + 30] = 0x43;
    // The bytes have changed since the first assign, so the image is given them again before the
    // supplement font is read.
    image.assign(bytes);
    const FontGlyphs supplement(image, 3, 0x2000);
    EXPECT_TRUE(supplement.supplement());
    EXPECT_EQ(supplement.stride(), 15u);
    EXPECT_EQ(supplement.count(), 2u);
    EXPECT_EQ(supplement.code(1), 0x30);
    EXPECT_EQ(supplement.recordAt(1), 0x200F);
    // The rows begin one byte after the record, behind its code.
    EXPECT_EQ(supplement.rowsAt(1), 0x2010);
    EXPECT_EQ(FontGlyphs(image, 3, static_cast<std::uint16_t>(tailStart)).count(), 2u);
    // The counting function and the locator must agree about the record that is cut off.
    EXPECT_EQ(countSupplementRecords(image, static_cast<std::uint16_t>(tailStart), 14), 2u);
    EXPECT_EQ(FontGlyphs(image, 5, 0x2000 + 30).count(), 0u);  // code 0 at once: none
}

class DirectoryGroups : public BiosFixture {};

TEST_F(DirectoryGroups, TableShapeAndSlots) {
    auto xmodeThen = [](std::vector<GroupRecord> more) {
        more.insert(more.begin(), xmodeRecord());
        return more;
    };
    auto repeated = [](std::size_t n) {
        // Repeats a name from the catalogue, so that the number of records grows without taking
        // another slot.
        return std::vector<GroupRecord>(n, countedGroup("PANEL"));
    };
    auto distinct = [](int n) {
        std::vector<GroupRecord> records;
        // Names that the catalogue does not have; each takes one of the free slots.
        for (int i = 1; i <= n; ++i) records.push_back(countedGroup("G" + std::to_string(i)));
        return records;
    };
    struct Case {
        const char* what;
        std::vector<GroupRecord> records;
        ErrorCode rc;
    } cases[] = {
        {"XMODE alone", xmodeThen({}), err::ok},
        {"PANEL before XMODE", {countedGroup("PANEL"), xmodeRecord()}, err::badConfigTable},
        {"lower-case xmode", {countedGroup("xmode")}, err::badConfigTable},
        {"XMODEX", {countedGroup("XMODEX")}, err::badConfigTable},
        {"empty table", {}, err::badConfigTable},
        {"19 records", xmodeThen(repeated(18)), err::ok},
        {"20 records", xmodeThen(repeated(19)), err::badConfigTable},
        {"21 records", xmodeThen(repeated(20)), err::ok},
        {"15 new names fill the free slots", xmodeThen(distinct(15)), err::ok},
        {"16 new names", xmodeThen(distinct(16)), err::badConfigTable},
        {"name of 20 characters", xmodeThen({countedGroup(std::string(20, 'N'))}), err::ok},
        {"name of 21 characters", xmodeThen({countedGroup(std::string(21, 'N'))}),
         err::badConfigTable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(loadGroups(c.records), c.rc);
    }
}

TEST_F(DirectoryGroups, WalkStopsAfterThe21stRecord) {
    std::vector<GroupRecord> records {xmodeRecord()};
    // With XMODE these make 20 records, all with names that have a slot.
    for (int i = 0; i < 19; ++i) records.push_back(countedGroup("PANEL"));
    records.push_back(countedGroup("UNLOCK", 7));           // the 21st: still read
    // Its name is longer than the 20 characters allowed, so the load would fail if this record
    // were read.
    records.push_back(countedGroup(std::string(30, 'Z')));  // never looked at
    ASSERT_EQ(loadGroups(records), err::ok);
    EXPECT_EQ(dir().slots[2].entryCount, 7);
    EXPECT_TRUE(dir().slots[2].listed);
    EXPECT_FALSE(dir().slots[3].listed);
}

TEST_F(DirectoryGroups, UnknownNamesTakeFreeSlotsAndRepeatsOverwrite) {
    ASSERT_EQ(loadGroups({xmodeRecord(), countedGroup("EXTRA", 2), countedGroup("PANEL", 4),
                          countedGroup("Second", 1), countedGroup("EXTRA", 3)}),
              err::ok);
    const auto& slots = dir().slots;
    // Slots from 5 on are free for names outside the catalogue, given out in order of first
    // appearance. The second EXTRA finds the slot of the first and overwrites its 2 entries with
    // 3.
    EXPECT_EQ(slots[5].groupName, "EXTRA");
    EXPECT_EQ(slots[5].entryCount, 3);
    EXPECT_EQ(slots[5].groupDescription, "Additional configuration table");
    EXPECT_EQ(slots[6].groupName, "Second");
    EXPECT_TRUE(slots[7].groupName.empty());
    // A known name goes to its catalogue slot wherever it stands in the table, and keeps the
    // catalogue's description.
    EXPECT_EQ(slots[0].entryCount, 4);
    EXPECT_EQ(slots[0].groupDescription, "Panel dependent configuration registers");
    // A catalogue group the BIOS does not list keeps its catalogue values.
    EXPECT_FALSE(slots[3].listed);
    EXPECT_EQ(slots[3].groupFlags, 0);
    EXPECT_EQ(slots[3].entryCount, 1);
    EXPECT_EQ(slots[3].registerListOffset, 0);
}

TEST_F(DirectoryGroups, RecordFieldsAndTheModeCountByte) {
    // 0Ch never carries the mode count byte; other kinds do with flag 20h.
    GroupRecord xmode = xmodeRecord();
    // Kind 0Ch with flags 20h and 01h set.
    xmode.flags = 0x2D;
    xmode.modeCount = 0x99;  // not written, not read
    GroupRecord panel {.name = "PANEL", .flags = 0x21, .headerBytes = 10, .entryCount = 0x90,
                       .listOrCount = 0x2000, .valueTable = 0x2100, .modeCount = 7};
    ImageBuilder b;
    b.groupTable({xmode, panel, countedGroup("HW", 5)});
    // Three pairs of index and mask, then a zero pair that ends the list, so PANEL gets 3
    // registers.
    b.bytes(0x2000, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x00, 0x00});
    ASSERT_EQ(load(b), err::ok);
    const auto& slots = dir().slots;
    EXPECT_EQ(slots[1].groupFlags, 0x2D);
    EXPECT_EQ(slots[1].headerBytes, 15);
    EXPECT_EQ(slots[1].registerCount, 1);
    // Kind 0Ch has no register list: the record's word was taken as the count, 1, and the offset
    // is marked as absent.
    EXPECT_EQ(slots[1].registerListOffset, kNone);
    EXPECT_EQ(slots[1].valueTableOffset, 0x3000);
    EXPECT_EQ(slots[1].groupModeCount, 0);
    // The entry count is a signed byte: 90h is 144 - 256 = -112.
    EXPECT_EQ(slots[0].entryCount, -112);
    EXPECT_EQ(slots[0].registerCount, 3);
    EXPECT_EQ(slots[0].groupModeCount, 7);
    // The directory's own mode count comes from PANEL's record, the one group here that carries
    // the byte.
    EXPECT_EQ(dir().directoryModeCount, 7);
    EXPECT_EQ(dir().extendedEntryCount(), 7);  // XMODE's flag 20h picks the directory count
    EXPECT_EQ(slots[3].entryCount, 5);
    EXPECT_TRUE(slots[3].listed);
}

struct CountCase {
    const char* what;
    std::uint8_t flags;
    // kNone selects the inline form of the layout, anything else the split one.
    std::uint16_t values;
    // The offset of the register list, or the count itself for kind 0Ch.
    std::uint16_t listOrCount;
    // Where `bytes` are laid down: at the list, or at the place that holds a stored count.
    std::uint16_t at;
    Bytes bytes;
    ErrorCode rc;
    std::uint16_t count;
};

TEST_F(DirectoryGroups, RegisterCounts) {
    // A list is counted record by record until its end mark, and the record's size depends on the
    // kind and on whether values are inline. In the first case the records are 01 11, 02 22 and 00
    // 33; the third has a zero index but is not a zero word, so the count is 3. With flag 40h the
    // count is stored in the byte pair that starts just before the list: 23h 01h at 1FFFh is 123h.
    // A counted list may have at most 1023 registers.
    const CountCase cases[] = {
        {"04h inline: only a zero word ends", 0x04, kNone, 0x2000, 0x2000,
         {0x01, 0x11, 0x02, 0x22, 0x00, 0x33, 0x00, 0x00}, err::ok, 3},
        {"04h split", 0x04, 0x3000, 0x2000, 0x2000, {0x01, 0x02, 0x03, 0x00, 0x00}, err::ok, 3},
        {"08h split", 0x08, 0x3000, 0x2000, 0x2000, {0x01, 0x00, 0x00}, err::ok, 1},
        {"00h inline", 0x00, kNone, 0x2000, 0x2000,
         {0x01, 0xFF, 0x11, 0x02, 0x00, 0x00, 0, 0}, err::ok, 2},
        {"00h split", 0x00, 0x3000, 0x2000, 0x2000, {0x01, 0xFF, 0x02, 0x00, 0x00, 0x00}, err::ok, 2},
        {"10h inline", 0x10, kNone, 0x2000, 0x2000,
         {0xD4, 0x03, 0x11, 0x00, 0x22, 0xC4, 0x03, 0x01, 0x00, 0x33, 0x00, 0x00}, err::ok, 2},
        {"10h split", 0x10, 0x3000, 0x2000, 0x2000, {0xD4, 0x03, 0x11, 0x00, 0, 0}, err::ok, 1},
        {"14h inline", 0x14, kNone, 0x2000, 0x2000, {0xD4, 0x03, 0x11, 0x22, 0, 0}, err::ok, 1},
        {"18h split", 0x18, 0x3000, 0x2000, 0x2000,
         {0xD4, 0x03, 0x11, 0xCE, 0x03, 0x05, 0, 0}, err::ok, 2},
        {"80h split: a zero byte ends", 0x80, 0x3000, 0x2000, 0x2000,
         {0xD4, 0x11, 0xC4, 0x00, 0x00, 0x22}, err::ok, 2},
        {"1Ch: the word at V", 0x1C, 0x2000, 0x1000, 0x2000, {0x05, 0x00}, err::ok, 5},
        {"0Ch: the record's word", 0x0C, 0x2000, 7, 0x2000, {}, err::ok, 7},
        {"flag 40h: the word at L - 1", 0x44, 0x3000, 0x2000, 0x1FFF, {0x23, 0x01}, err::ok, 0x123},
        {"1023 registers", 0x04, 0x3000, 0x2000, 0x2000, Bytes(1023, 0x11), err::ok, 1023},
        {"1024 registers", 0x04, 0x3000, 0x2000, 0x2000, Bytes(1024, 0x11), err::badConfigTable, 0},
        {"inline 80h", 0x80, kNone, 0x2000, 0x2000, {}, err::badConfigTable, 0},
        {"84h", 0x84, 0x3000, 0x2000, 0x2000, {}, err::badConfigTable, 0},
        {"88h", 0x88, 0x3000, 0x2000, 0x2000, {}, err::badConfigTable, 0},
        {"8Ch", 0x8C, 0x3000, 0x2000, 0x2000, {}, err::badConfigTable, 0},
        {"90h", 0x90, 0x3000, 0x2000, 0x2000, {}, err::badConfigTable, 0},
        {"94h", 0x94, 0x3000, 0x2000, 0x2000, {}, err::badConfigTable, 0},
        {"98h", 0x98, 0x3000, 0x2000, 0x2000, {}, err::badConfigTable, 0},
        {"9Ch with a stored count", 0xDC, 0x3000, 0x2000, 0x2000, {}, err::badConfigTable, 0},
    };
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.what);
        ImageBuilder b;
        b.groupTable({xmodeRecord(), {.name = "POST", .flags = c.flags, .headerBytes = 0,
                                      .entryCount = 1, .listOrCount = c.listOrCount,
                                      .valueTable = c.values}});
        // Laid down after the tables are built, so that these bytes stand even where the builder
        // wrote something of its own.
        b.bytes(c.at, c.bytes);
        ASSERT_EQ(load(b), c.rc);
        if (c.rc == err::ok) {
            EXPECT_EQ(dir().slots[4].registerCount, c.count);
        }
    }
}

TEST_F(DirectoryGroups, NoGroupHoldsMoreRegisterValuesThanTheWindowHasBytes) {
    struct Case {
        const char* what;
        std::uint8_t flags;
        std::uint8_t entries;
        std::uint16_t count;  // in the record (0Ch), at L - 1 (flag 40h) or at V (1Ch)
        // The limit is entries times registers against 65536. 64 * 1024 is exactly that and
        // passes, 64 * 1025 is 65600 and fails; 127 * 516 is 65532 and 127 * 517 is 65659. An
        // entry count of 90h is negative and counts as none, so even FFFFh registers pass.
        ErrorCode rc;
    } cases[] = {
        {"0Ch, 64 x 1024: the window's bytes", 0x0C, 64, 1024, err::ok},
        {"0Ch, 64 x 1025", 0x0C, 64, 1025, err::badConfigTable},
        {"0Ch, 127 x 516", 0x0C, 127, 516, err::ok},
        {"0Ch, 127 x 517", 0x0C, 127, 517, err::badConfigTable},
        {"0Ch, one entry of FFFFh registers", 0x0C, 1, 0xFFFF, err::ok},
        {"0Ch, two entries of 8001h registers", 0x0C, 2, 0x8001, err::badConfigTable},
        {"0Ch, no entry of FFFFh registers", 0x0C, 0, 0xFFFF, err::ok},
        {"0Ch, entry count byte 90h (none) of FFFFh registers", 0x0C, 0x90, 0xFFFF, err::ok},
        {"40h, 64 x 1024", 0x44, 64, 1024, err::ok},
        {"40h, 64 x 1025", 0x44, 64, 1025, err::badConfigTable},
        {"1Ch, 2 x 8000h", 0x1C, 2, 0x8000, err::ok},
        {"1Ch, 2 x 8001h", 0x1C, 2, 0x8001, err::badConfigTable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImageBuilder b;
        const bool inRecord = c.flags == 0x0C;
        // For flag 40h the list is put at 2001h, so that the stored count is the word at 2000h.
        b.groupTable({xmodeRecord(), {.name = "POST", .flags = c.flags, .entryCount = c.entries,
                                      .listOrCount = inRecord ? c.count : std::uint16_t {0x2001},
                                      .valueTable = 0x3000}});
        // Both places get the count in every case; the group's kind decides which of them is read,
        // or neither for 0Ch.
        b.word(0x2000, c.count).word(0x3000, c.count);
        for (RunMode mode : {RunMode::exportFromFile, RunMode::importToFile}) {
            ASSERT_EQ(load(b, mode), c.rc);
            if (c.rc == err::ok) {
                EXPECT_EQ(dir().slots[4].registerCount, c.count);
            }
        }
    }
}

class DirectoryXmode : public BiosFixture {};

TEST_F(DirectoryXmode, ModeNumbersComeFromEntryByte0) {
    // XMODE 04h split with two registers: entries of 15 + 2 bytes, 18 with
    // the legacy layout's extra register.
    for (bool legacy : {false, true}) {
        SCOPED_TRACE(legacy);
        // Distance from one entry to the next: 15 header bytes and 2 values, and one more in the
        // legacy layout.
        const std::uint16_t stride = legacy ? 18 : 17;
        ImageBuilder b;
        if (legacy) b.versionText("MV-RX2210 VGA BIOS Version 2.10\r\n");
        b.groupTable({{.name = "XMODE", .flags = 0x05, .headerBytes = 15, .entryCount = 3,
                       .listOrCount = 0x1F00, .valueTable = 0x2000}});
        b.bytes(0x1F00, {0x41, 0x42, 0x00, 0x00});
        // The first byte of each entry is its mode number. With the wrong stride the second and
        // third would be read from other bytes.
        b.byte(0x2000, 0x5F).byte(0x2000 + stride, 0x80).byte(0x2000 + 2 * stride, 0x6A);
        // The number of extended modes must equal XMODE's three entries, or the load stops with
        // extendedModeCount.
        b.parameterBlock(b.layout().standardParm, b.layout().extendedParm, 3);
        ASSERT_EQ(load(b), err::ok);
        EXPECT_EQ(image().legacyXmodeLayout, legacy);
        // The mode byte is sign-extended to a word: 80h becomes FF80h, while 5Fh and 6Ah stay as
        // they are.
        EXPECT_EQ(dir().xmodeNumbers, (std::vector<std::uint16_t> {0x5F, 0xFF80, 0x6A}));
    }
}

TEST_F(DirectoryXmode, EntryCountMustMatchTheExtendedModeCount) {
    // Both counts are compared as signed numbers. The byte 90h is -112 and so is the word FF90h,
    // so they match; the word 0090h is 144 and does not.
    struct Case {
        std::uint8_t entryCount;
        std::uint16_t extendedModeCount;
        ErrorCode rc;
    } cases[] = {{3, 3, err::ok},     {3, 2, err::extendedModeCount}, {0, 1, err::extendedModeCount},
                 {0x90, 0x0090, err::extendedModeCount},         {0x90, 0xFF90, err::ok}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.entryCount) << " / " << c.extendedModeCount);
        ImageBuilder b;
        b.groupTable({countedGroup("XMODE", c.entryCount, 15)});
        b.parameterBlock(b.layout().standardParm, b.layout().extendedParm, c.extendedModeCount);
        ASSERT_EQ(load(b), c.rc);
        // A negative entry count gives no modes at all, though the load succeeds.
        const std::size_t modes = c.entryCount < 0x80 ? c.entryCount : 0;
        if (c.rc == err::ok) {
            EXPECT_EQ(dir().xmodeNumbers.size(), modes);
            // The parameter tables read the count word as signed too: FF90h gives no entries.
            EXPECT_EQ(dir().extendedEntryCount(), static_cast<int>(modes));
        }
    }
}

// ---------------------------------------------------------------- write-back

class WriteBackFile : public BiosFixture {
protected:
    // Loads the image for an import and writes it back.
    ErrorCode writeBack(const ImageBuilder& b) {
        // A failed load is returned as it is, since there may then be no open file to write back.
        if (ErrorCode rc = load(b, RunMode::importToFile); rc != err::ok) return rc;
        return writeBackImage();
    }
    [[nodiscard]] Bytes onDisk() const { return test::readBytes(biosPath); }
};

TEST(WriteBackChecksum, LastImageByteMakesTheSumZero) {
    // An image size of 0 stands for the full 64 KB, with the checksum at 65535. When more is
    // loaded than the image holds, the checksum still goes to the image's last byte and not to the
    // last one loaded.
    struct Case {
        std::uint16_t imageSize;
        std::uint32_t loaded;
        std::uint16_t checksumAt;
    } cases[] = {{32768, 32768, 32767}, {32768, 65536, 32767}, {0, 65536, 65535}, {512, 1024, 511}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.imageSize);
        BiosImage image;
        image.load([&c](std::span<std::uint8_t> window) {
            window[0x10] = 0x30;
            window[c.checksumAt - 1u] = 0x07;  // the last byte summed
            // The sum is 30h + 07h = 37h, and 100h - 37h = C9h. Had the old checksum been counted
            // as well, the result would be 74h, and with the 66h behind it 63h.
            window[c.checksumAt] = 0x55;       // the old checksum is not summed
            if (c.checksumAt + 1u < c.loaded) window[c.checksumAt + 1u] = 0x66;
            return c.loaded;
        });
        image.imageSize = c.imageSize;
        fixChecksum(image);
        EXPECT_EQ(image.readByte(c.checksumAt), 0xC9);
    }
}

TEST_F(WriteBackFile, EndLineOnlyImportMarksAndChecksums) {
    ImageBuilder b;
    // Byte 56 carries the mark, of which bit 7 gets set: 15h becomes 95h. The byte at 1234h stands
    // for data that an empty import must leave alone.
    b.byte(56, 0x15).byte(0x1234, 0x99);
    test::writeBytes(biosPath, b.build(false));
    test::writeFile(dataPath, kEndLineOnly);
    // Goes through the command line, so that marking, checksum and writing are tested in the order
    // in which the program does them.
    ASSERT_EQ(test::runKesta(platform, {"-i", dataPath, biosPath}), err::ok) << platform.console;
    Bytes file = onDisk();
    ASSERT_EQ(file.size(), 32768u);
    EXPECT_EQ(file[56], 0x95);
    EXPECT_EQ(file[0x1234], 0x99);
    EXPECT_EQ(byteSum(file, 0, 32768), 0);
}

TEST_F(WriteBackFile, ConfiguredMarkSetsBit7Only) {
    // The other seven bits survive, and a byte that already has the bit stays the same, so
    // importing twice does not change the mark again.
    const std::pair<std::uint8_t, std::uint8_t> cases[] = {
        {0x00, 0x80}, {0x15, 0x95}, {0x95, 0x95}, {0xFF, 0xFF}};
    for (auto [before, after] : cases) {
        SCOPED_TRACE(static_cast<int>(before));
        ImageBuilder b;
        // A stale checksum, which has to be replaced for the sum below to come out as 0.
        b.byte(56, before).byte(32767, 0x42);
        ASSERT_EQ(writeBack(b), err::ok);
        Bytes file = onDisk();
        EXPECT_EQ(file[56], after);
        EXPECT_EQ(byteSum(file, 0, 32768), 0);
    }
}

TEST_F(WriteBackFile, WholeWindowImageChecksumsItsLastByte) {
    ImageBuilder b(65536);
    // Two neighbours at the window's end: the first is data and must survive, the second is the
    // old checksum.
    b.byte(65534, 0x37).byte(65535, 0x77);
    ASSERT_EQ(writeBack(b), err::ok);
    Bytes file = onDisk();
    ASSERT_EQ(file.size(), 65536u);
    EXPECT_EQ(file[65534], 0x37);
    EXPECT_EQ(byteSum(file, 0, 65536), 0);
}

TEST_F(WriteBackFile, BytesBeyondTheImageStayAsTheyWere) {
    struct Case {
        std::size_t fileSize;
        // The image is 32768 bytes in all three. What follows it is partly loaded (65536), partly
        // loaded with a cut block at the end (40000) or not loaded at all (33000), and must be the
        // same on disk afterwards.
        std::uint8_t sizeByte;
    } cases[] = {{33000, 0x40}, {65536, 0x40}, {40000, 0x40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileSize);
        ImageBuilder b(c.fileSize);
        b.sizeByte(c.sizeByte);
        for (std::size_t i = 32768; i < c.fileSize; ++i)
            b.byte(i, static_cast<std::uint8_t>(i * 7));
        Bytes before = b.build(false);
        ASSERT_EQ(writeBack(b), err::ok);
        Bytes file = onDisk();
        ASSERT_EQ(file.size(), c.fileSize);
        // The checksum covers the image alone, not the bytes behind it.
        EXPECT_EQ(byteSum(file, 0, 32768), 0);
        EXPECT_TRUE(std::equal(file.begin() + 32768, file.end(), before.begin() + 32768));
    }
}

TEST_F(WriteBackFile, KeepsThePermissions) {
    ImageBuilder b;
    ASSERT_EQ(load(b, RunMode::importToFile), err::ok);
    // Set after the load and just before the write, with a mode unlikely to arise by default, so
    // that a replaced file has to take it over from the old one.
    ASSERT_EQ(::chmod(biosPath.c_str(), 0604), 0);
    ASSERT_EQ(writeBackImage(), err::ok);
    struct stat st {};
    ASSERT_EQ(::stat(biosPath.c_str(), &st), 0);
    // The mask 07777 takes the permission bits and the set-id and sticky bits, leaving out the
    // file type.
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    EXPECT_EQ(onDisk()[56], 0x80);
}

TEST_F(WriteBackFile, NoTemporaryFileMeansNothingWritten) {
    // The BIOS file's directory goes away under it, or (for a user other than
    // root, whom permissions do not stop) becomes read-only.
    enum Way { moved, readOnly };
    for (Way way : {moved, readOnly}) {
        if (way == readOnly && ::geteuid() == 0) continue;
        SCOPED_TRACE(way == moved ? "directory moved" : "read-only directory");
        std::filesystem::path sub = temp.path() / "bios";
        std::filesystem::create_directory(sub);
        biosPath = (sub / "VGABIOS.BIN").string();
        Bytes before = ImageBuilder().build(false);
        ASSERT_EQ(load(before, RunMode::importToFile), err::ok);
        // Follows the directory to its new name, so that the checks below look where the file
        // really is.
        std::filesystem::path now = sub;
        if (way == moved) {
            now = temp.path() / "moved";
            // From here on biosPath names a directory that does not exist, so a temporary file
            // cannot be created beside it.
            std::filesystem::rename(sub, now);
        } else {
            std::filesystem::permissions(sub, std::filesystem::perms::owner_read |
                                                  std::filesystem::perms::owner_exec);
        }
        // A read-only directory keeps its writable file, which is then written in place.
        EXPECT_EQ(writeBackImage(), way == moved ? err::writeFailed : err::ok);
        ctx.reset();
        // Gives write permission back, without which the directory's contents could not be removed
        // at the end of the pass.
        std::filesystem::permissions(now, std::filesystem::perms::owner_all);
        const Bytes after = test::readBytes((now / "VGABIOS.BIN").string());
        if (way == moved) EXPECT_EQ(after, before);
        else EXPECT_EQ(after.at(56), before.at(56) | 0x80);
        // Counts the directory's entries: the BIOS file alone, with no temporary file left over.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(now),
                                std::filesystem::directory_iterator()),
                  1);
        // Clears the way for the next pass, which creates the directory under the same name.
        std::filesystem::remove_all(now);
    }
}

TEST_F(WriteBackFile, DamagedTemporaryFileIsRefused) {
    Bytes before = ImageBuilder().build(false);
    bool damaged = false;
    // The fake platform calls this with the path of the temporary file during the write-back.
    // Flipping a single bit there shows that the copy is compared before it takes the place of the
    // BIOS file.
    platform.onTemporaryFile = [&](const std::string& path) {
        Bytes tempBytes = test::readBytes(path);
        tempBytes.at(0x100) ^= 0x01;
        test::writeBytes(path, tempBytes);
        damaged = true;
    };
    ASSERT_EQ(load(before, RunMode::importToFile), err::ok);
    EXPECT_EQ(writeBackImage(), err::writeFailed);
    // Proves that the hook ran, so that the refusal is due to the flipped bit.
    EXPECT_TRUE(damaged);
    ctx.reset();
    EXPECT_EQ(onDisk(), before);
    // The temporary file is removed after the failure; just the two files of the load remain.
    EXPECT_EQ(temp.entries(), (std::vector<std::string> {"DATA.TXT", "VGABIOS.BIN"}));
}

// ------------------------------------------------------------ hostile images

struct HostileCase {
    const char* what;
    std::size_t fileSize;
    // Expected from loading, and equally from a whole export and a whole import.
    ErrorCode rc;
    // Changes a valid image, so that a case differs from a good one in what it names.
    std::function<void(ImageBuilder&)> damage;
};

void pointEverythingAt(ImageBuilder& b, std::uint16_t at) {
    const build::Layout& l = b.layout();
    // Overwrites the pointers that the loader starts from: the words at 4 and 21 of the image,
    // then those in the OEM header. The positions come from the builder's layout and not from the
    // words just changed.
    b.word(4, at).word(21, at).word(l.oemHeader + 2u, at).word(l.oemHeader + 4u, at);
    b.word(l.itemTable, at);
    const std::size_t trailer = l.chipList + 15u;  // after the default two-name list
    b.word(trailer + 1, at).word(trailer + 4, at);
    b.fontOffsets({at, at, at, at, at, at, at, at, at});
    b.parameterBlock(at, at, 0);
}

// A nonzero byte everywhere from the free area to the window's end.
void fillWindow(ImageBuilder& b, std::uint8_t value = 0x41) {
    // Starts at the free area, so the builder's tables ahead of it stay intact. Callers fill first
    // and place their pointers and texts afterwards, or the fill would cover them.
    b.fill(build::kFreeArea, b.fileSize() - build::kFreeArea, value);
}

// Tables cut off by the window's end, lists without an end and counts larger than the window. Some
// of these must still load: reads wrap or give zero and loops are bounded, so an odd pointer alone
// is not an error. The others must return the code of the table that is wrong.
const HostileCase kHostileCases[] = {
    {"OEM header at FFFEh", 65536, err::badOemData, [](ImageBuilder& b) { b.word(4, 0xFFFE); }},
    {"item table at FFFEh", 65536, err::badOemData,
     [](ImageBuilder& b) { b.word(b.layout().oemHeader + 4u, 0xFFFE); }},
    {"group table at FFFEh", 65536, err::badConfigTable,
     [](ImageBuilder& b) { b.word(b.layout().oemHeader + 2u, 0xFFFE).text(0xFFFE, "XM", false); }},
    {"chip list at FFFEh", 65536, err::badOemData,
     [](ImageBuilder& b) { b.word(b.layout().itemTable, 0xFFFE).text(0xFFFE, "RX", false); }},
    {"OEM header chain wrapping the window end", 65536, err::ok,
     [](ImageBuilder& b) {
         // H = FFFCh: G is the word at FFFEh, I the word at 0 (AA55h).
         b.word(4, 0xFFFC).word(0xFFFE, b.layout().groupTable);
         // The item table is then at AA55h: its first word leads back to the builder's chip list,
         // and FFh behind it ends the table without an entry.
         b.word(0xAA55, b.layout().chipList).byte(0xAA57, 0xFF);
     }},
    {"chip list trailer wrapping the window end", 65536, err::ok,
     [](ImageBuilder& b) {
         // T = FFFFh: the font table is the word at 0 (AA55h), the version text the word at 3.
         b.word(b.layout().itemTable, 0xFFF0).text(0xFFF0, "RX2210").text(0xFFF7, "RX22XX");
         // The names with their zeros take FFF0h to FFF6h and FFF7h to FFFDh, and the list's end
         // byte is at FFFEh. That puts T at FFFFh, so T+1 is offset 0 and T+4 is offset 3.
         b.fill(0xAA55, 36, 0xFF);
     }},
    {"fonts at FFFEh", 65536, err::ok,
     [](ImageBuilder& b) {
         b.fontOffsets({0xFFFE, 0xFFFE, 0xFFFE, 0xFFFE, 0xFFFE, 0xFFFE, 0xFFFE, 0xFFFE, 0xFFFE});
         b.byte(0xFFFE, 0x41).byte(0xFFFF, 0x42);
     }},
    {"parameter block at FFFEh", 65536, err::ok, [](ImageBuilder& b) { b.word(21, 0xFFFE); }},
    {"parameter tables at FFFEh", 65536, err::ok,
     [](ImageBuilder& b) { b.parameterBlock(0xFFFE, 0xFFFE, 0); }},
    {"everything at FFFEh", 65536, err::badOemData,
     [](ImageBuilder& b) { pointEverythingAt(b, 0xFFFE); }},
    {"everything at FFFEh, 32 KB file", 32768, err::badOemData,
     [](ImageBuilder& b) { pointEverythingAt(b, 0xFFFE); }},
    {"everything at FFFEh in a window of nonzero bytes", 65536, err::badOemData,
     [](ImageBuilder& b) {
         fillWindow(b, 0xFF);
         pointEverythingAt(b, 0xFFFE);
     }},
    {"chip list running to the window end", 65536, err::ok,
     [](ImageBuilder& b) {
         fillWindow(b);
         // The first name is a supported one and ends properly, so the load succeeds although the
         // names after it run on to the window's end. In the next case the fill itself is the
         // first name, and the image is refused.
         b.word(b.layout().itemTable, 0xFF00).text(0xFF00, "RX2210");
     }},
    {"chip list of one name running to the window end", 65536, err::badOemData,
     [](ImageBuilder& b) {
         fillWindow(b);
         b.word(b.layout().itemTable, 0xFF00);
     }},
    {"item table without an end byte", 65536, err::badOemData,
     [](ImageBuilder& b) {
         fillWindow(b, build::item::HEX_BYTE);
         // The table's leading word still points to a valid chip list, so that the missing end
         // byte is what refuses the image. The fill is a known item type, so no entry is refused
         // for its type.
         b.word(b.layout().oemHeader + 4u, 0xFFF0).word(0xFFF0, b.layout().chipList);
     }},
    // The records that the filled window makes hold more register values than it has bytes.
    {"group table without an end record", 65536, err::badConfigTable,
     [](ImageBuilder& b) {
         fillWindow(b);
         // The name lets the first record pass the check for XMODE.
         b.word(b.layout().oemHeader + 2u, 0xFFF8).text(0xFFF8, "XMODE");
     }},
    {"version text without a line end", 65536, err::ok,
     [](ImageBuilder& b) {
         fillWindow(b, 'M');
         b.word(b.layout().chipList + 15u + 4u, 0xFF00);
     }},
    {"inline registers running off a 32 KB image", 32768, err::ok,
     [](ImageBuilder& b) {
         b.groupTable({xmodeRecord(), {.name = "PANEL", .flags = 0x11, .headerBytes = 10,
                                       .entryCount = 4, .listOrCount = 0x7FF8}});
         // Eight nonzero bytes up to the end of the loaded part; the list goes on behind them,
         // where reads give zero and so end it.
         b.fill(0x7FF8, 8, 0x33);
     }},
    {"split registers wrapping the window", 65536, err::ok,
     [](ImageBuilder& b) {
         b.groupTable({xmodeRecord(),
                       {.name = "PANEL", .flags = 0x01, .headerBytes = 10, .entryCount = 20,
                        .listOrCount = 0xFFF0, .valueTable = 0xFF00},
                       {.name = "UNLOCK", .flags = 0x1D, .entryCount = 3, .valueTable = 0xFFFE},
                       {.name = "HW", .flags = 0x45, .entryCount = 3, .listOrCount = 0x0003,
                        .valueTable = 0xFFF0}});
         // The word is set after the fill that covers the same place. UNLOCK is of kind 1Ch and
         // reads its count at FFFEh, 10h, which makes 16 registers, and its records go on from the
         // window's end to its start.
         b.fill(0xFFF0, 16, 0x44).word(0xFFFE, 0x0010);
     }},
    {"a stored register count of 1023 with 32 entries", 65536, err::ok,
     [](ImageBuilder& b) {
         b.groupTable({xmodeRecord(), {.name = "POST", .flags = 0x51, .headerBytes = 0xFF,
                                       .entryCount = 0x20, .listOrCount = 0xF001,
                                       .valueTable = 0xF800}});
         // The count for flag 40h, one byte ahead of the list at F001h. 32 entries of 1023
         // registers are 32736 values, within the limit, but with 255 header bytes each the table
         // runs over the window's end.
         b.word(0xF000, 1023);
     }},
    {"127 extended modes at the window end", 65536, err::ok,
     [](ImageBuilder& b) {
         b.groupTable({{.name = "XMODE", .flags = 0x0D, .headerBytes = 15, .entryCount = 0x7F,
                        .listOrCount = 4, .valueTable = 0xFF00}});
         // States 127 modes, the same as XMODE's entry count, since a difference would stop the
         // load with another code. An entry is 15 + 4 = 19 bytes, so the 127 of them wrap from
         // FF00h.
         b.parameterBlock(0xFFC0, 0xFFFE, 0x7F);
     }},
    {"19 groups of 127 entries of FFFFh registers each in 4 KB", 4096, err::badConfigTable,
     [](ImageBuilder& b) {
         std::vector<GroupRecord> records;
         for (const char* name : {"XMODE", "PANEL", "UNLOCK", "HW", "POST"})
             records.push_back({.name = name, .flags = 0x0D, .entryCount = 127,
                                .listOrCount = 0xFFFF, .valueTable = 0x0800});
         // Copies the last record under new names, which with the five catalogue names gives 19
         // groups, a number that the table may have. What refuses them is 127 * 65535 register
         // values in one group.
         for (int i = 1; i <= 14; ++i) {
             GroupRecord extra = records.back();
             extra.name = "EXTRA" + std::to_string(i);
             records.push_back(extra);
         }
         b.groupTable(records);
         b.parameterBlock(b.layout().standardParm, b.layout().extendedParm, 127);
     }},
    {"supplement fonts running to the window end", 65536, err::ok,
     [](ImageBuilder& b) {
         fillWindow(b, 0x20);
         // With 20h everywhere no code 0 ends these fonts, so the window's end has to: from F000h
         // there are 4096 bytes, room for 273 whole records of 15.
         b.fontOffsets({kNone, kNone, kNone, 0xF000, kNone, 0xF800, kNone, kNone, kNone});
     }},
};

class HostileImage : public BiosFixture {};

TEST_F(HostileImage, LoadsOrGivesAClearCode) {
    for (const HostileCase& c : kHostileCases) {
        SCOPED_TRACE(c.what);
        // A fresh image for each case, so that no damage carries over into the next.
        ImageBuilder b(c.fileSize);
        c.damage(b);
        EXPECT_EQ(load(b), c.rc);
        // Releases the files of the direct load before the program opens the same paths.
        ctx.reset();

        // The whole program over the same image: an export, and an import of
        // nothing but the end line, which rewrites the file.
        const std::string out = temp.file("OUT.TXT");
        EXPECT_EQ(test::runKesta(platform, {"-ba", out, biosPath}), c.rc) << platform.console;
        // A refused image must not leave an output file behind, not even an empty one.
        EXPECT_EQ(test::exists(out), c.rc == err::ok);
        // Written anew for each case, since the fixture's export above was given the same path for
        // its output.
        test::writeFile(dataPath, kEndLineOnly);
        EXPECT_EQ(test::runKesta(platform, {"-i", dataPath, biosPath}), c.rc) << platform.console;
        // Removed so that the next case's check for the file cannot be met by this one's.
        std::filesystem::remove(out);
    }
}

}  // namespace
}  // namespace kesta
