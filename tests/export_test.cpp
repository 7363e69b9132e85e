// The export, run as the program runs it: built images in, data file text out.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "bios/directory.h"
#include "bios/image.h"
#include "core/progress.h"
#include "core/text_sink.h"
#include "export/export.h"
#include "export/sections.h"
#include "platform/platform.h"
#include "image_builder.h"
#include "support/files.h"

namespace kesta {
namespace {

using build::GroupRecord;
using build::ImageBuilder;
using build::ItemEntry;
using build::kExported;
using build::kNone;
using test::FakePlatform;
using test::readFile;
using test::runKesta;
using test::unixText;
using test::writeBytes;
using test::writeFile;
namespace item = build::item;

// The listings the tests expect from files() are in alphabetical order, DATA.TXT before
// VGABIOS.BIN and OUT between them. A new name here must keep that order, or the expected lists
// have to change with it.
const std::string kData = "DATA.TXT";
const std::string kBios = "VGABIOS.BIN";
// The blank before the line end belongs to the format: heading lines have it too, and headings()
// checks for it before cutting it off.
const std::string kEndLine = "%%%\tEND_OEM_DATA \n";

// Layout kinds of group records.
constexpr std::uint8_t kIndexMaskValue = 0x00;      // index, mask, value
constexpr std::uint8_t kValuesOnly = 0x0C;          // value table only, count in the record
// When the record also names a value table, its list holds four bytes per register, the port word,
// index and mask, and the value comes from the value table. Without a value table the value
// follows in the list as a fifth byte. The tests below use both forms.
constexpr std::uint8_t kPortIndexMaskValue = 0x10;  // port word, index, mask, value

// What lies between the identification block and the end line of a data file (LF line ends).
std::string sections(const std::string& text) {
    // Two empty lines close the identification block. The header above it also ends in REM and two
    // empty lines, but without the tab, so this text does not match there.
    const std::string idEnd = "REM\t\n\n\n";
    const auto created = text.find("REM\tCREATED AT\t\t: ");
    // The search starts at the creation line, the last one with content in the block, so that a
    // version or source text cannot move the cut. A missing creation line passes npos on to the
    // check below.
    const auto start = created == std::string::npos ? created : text.find(idEnd, created);
    // Both marks must be present before the lengths are subtracted. The end line starts with % and
    // cannot overlap the mark before it, so `from` is at most the start of the end line and the
    // difference cannot wrap; with no sections it is 0.
    if (start == std::string::npos || !text.ends_with(kEndLine)) {
        ADD_FAILURE() << "not a complete data file:\n" << text;
        // The empty result keeps the caller's comparison going; ADD_FAILURE has marked the test as
        // failed even where an empty text is the expected one.
        return {};
    }
    const auto from = start + idEnd.size();
    return text.substr(from, text.size() - kEndLine.size() - from);
}

// Empty lines are kept, because the parameter tests find entries by counting lines. A text that
// ends in a line end gives no extra empty line: "a\n\nb\n" gives three lines, "a", "" and "b".
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (auto nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', from)) {
        lines.push_back(text.substr(from, nl - from));
        from = nl + 1;
    }
    // A last line without a line end is still returned, so a cut-off text shows up in the
    // comparison instead of losing its tail.
    if (from < text.size()) lines.push_back(text.substr(from));
    return lines;
}

// The keywords of the heading lines, in file order.
std::vector<std::string> headings(const std::string& text) {
    std::vector<std::string> words;
    for (const std::string& line : splitLines(text)) {
        if (!line.starts_with("%%%\t")) continue;
        EXPECT_TRUE(line.ends_with(" ")) << line;
        // Four characters of lead and one trailing blank are dropped: "%%%\tFONT " has nine
        // characters, and the four from position 4 on are FONT. The end line has the same form, so
        // END_OEM_DATA is listed as well.
        words.push_back(line.substr(4, line.size() - 5));
    }
    return words;
}

// The first line that starts with `prefix`, without its line end; empty when there is none.
std::string lineStarting(const std::string& text, const std::string& prefix) {
    for (const std::string& line : splitLines(text))
        if (line.starts_with(prefix)) return line;
    return {};
}

std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    // The search goes on one character after each hit, so overlapping hits would count too. The
    // texts counted here cannot overlap themselves, which makes the result a plain count.
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Gives `count` equal font rows. Tests use it to fill a glyph up to its height, as in 2 written
// rows plus rows(12, ...) for a glyph of 14 rows.
std::string rows(int count, const std::string& bits) {
    std::string out;
    for (int i = 0; i < count; ++i) out += "\t\t\t[" + bits + "]\n";
    return out;
}

// Each test runs in a directory of its own, so that the file names are short relative names, as
// typed on a command line, and the directory listing shows every file an export leaves.
class ExportTest : public testing::Test {
protected:
    void SetUp() override {
        // The current directory belongs to the whole process, so it is saved here and put back in
        // TearDown. Tests of this fixture therefore cannot run side by side in threads of one
        // process.
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
    }
    // TearDown runs before the fixture's members are destroyed, so the process has left the
    // directory by the time dir_ goes away.
    void TearDown() override { std::filesystem::current_path(previous_); }

    // Goes the full way from a command line to a file on disk. The image is written anew on each
    // call, but a data file from an earlier call stays, so tests that loop over options also
    // export over an existing file. The result is returned unchecked, which lets failing runs use
    // it too.
    ErrorCode exportImage(const ImageBuilder& image, const std::string& option = "-ba") {
        writeBytes(kBios, image.build());
        return runKesta(platform, {option, kData, kBios});
    }
    // The sections that the program writes with `option` into the data file, with its console
    // and files left to look at; the run must succeed.
    std::string programSections(const ImageBuilder& image, const std::string& option) {
        EXPECT_EQ(exportImage(image, option), err::ok) << platform.console;
        // The listing must hold just the two files, so a leftover working file of the export would
        // fail here.
        EXPECT_EQ(files(), (std::vector<std::string> {kData, kBios}));
        return sections(dataText());
    }
    // The sections that an export with `option` writes, in memory; the export must succeed.
    std::string exportedSections(const ImageBuilder& image, const std::string& option) {
        // The option goes through the real command line parser, so "-b" selects the same sections
        // here as in programSections. Nothing is read from or written to disk: the two file names
        // are needed for the parse, and kBios once more as the source name in the request.
        RunState run;
        const char* argv[] = {"kesta", option.c_str(), kData.c_str(), kBios.c_str()};
        EXPECT_EQ(parseCommandLine(4, argv, run), err::ok);
        BiosImage loaded;
        Directory dir;
        // The checks in this helper are EXPECT, since the ASSERT macros of GoogleTest return
        // without a value and cannot be used in a function that returns one. After a failure the
        // remaining steps still run.
        EXPECT_EQ(loadImageBytes(image.build(), loaded), err::ok);
        EXPECT_EQ(readImageDirectory(loaded, dir, ImageUse::exportData), err::ok);
        StringSink sink;
        NoProgress progress;
        const ExportRequest request {run.exportSelection, kBios, platform.localTime()};
        EXPECT_EQ(runExport(loaded, dir, request, sink, progress), err::ok);
        // The text in the sink has plain LF line ends, so it is compared without unixText(). The
        // CR LF ends are seen in the file output, and tests about them have to go through
        // exportImage().
        return sections(sink.text());
    }
    static std::string dataText() { return unixText(readFile(kData)); }
    std::vector<std::string> files() const { return dir_.entries(); }
    // The console after the banner.
    std::string progressText() const {
        // The banner ends at the first empty line of the console. If there is none, the whole
        // console is returned, so that a failed comparison shows what was printed.
        const auto at = platform.console.find("\n\n");
        return at == std::string::npos ? platform.console : platform.console.substr(at + 2);
    }

    FakePlatform platform;

private:
    test::TempDir dir_;
    std::filesystem::path previous_;
};

// An image loaded and its directory built in memory, as a run does: the section writers can
// then be called one at a time, also on an image patched after its validation, and write into
// a string.
struct LoadedExport {
    // The directory is read once, here, and checks the image as built. Bytes changed by poke()
    // afterwards do not pass that check, which is how a test brings the section writers to errors
    // that the directory would have refused.
    explicit LoadedExport(const ImageBuilder& built) {
        EXPECT_EQ(loadImageBytes(built.build(), image), err::ok);
        EXPECT_EQ(readImageDirectory(image, dir, ImageUse::exportData), err::ok);
    }
    // Changes the image in memory. The offset is narrowed to 16 bits, so it must be below 10000h;
    // a larger one would wrap round to another byte. A refused write fails the test and shows the
    // offset.
    void poke(int at, std::uint8_t value) { EXPECT_TRUE(image.writeByte(static_cast<std::uint16_t>(at), value)) << at; }
    [[nodiscard]] ExportContext sections() { return {image, dir, writer, progress}; }
    // What the section writers wrote, handed over by the writer.
    [[nodiscard]] std::string committed() {
        // The section writers write through `writer`, so it has to be flushed before the sink is
        // read, or the last part of the text could be absent. This also works after a writer has
        // returned an error, and then shows what was written up to that point.
        writer.flush();
        return sink.text();
    }

    BiosImage image;
    Directory dir;
    StringSink sink;
    // It is built from `sink` and so must stay declared after it, because members are initialised
    // in the order of their declaration.
    DataFileWriter writer {sink};
    NoProgress progress;
};

using ExportItems = ExportTest;
using ExportGroups = ExportTest;
using ExportParameters = ExportTest;
using ExportFonts = ExportTest;
using ExportFrame = ExportTest;
using ExportSafety = ExportTest;

// ------------------------------------------------------------------ OEM items

struct ItemCase {
    const char* what;
    std::vector<ItemEntry> entries;
    std::vector<std::uint8_t> values;  // at 1000h
    std::string expected;
};

// An entry's values go to the type's named items first, but just when there are enough for all
// names. DEC_BYTE has six: four values give the heading and comment with no item line, while eight
// give six named lines and then OTHER_DEC_BYTE_01 and _02. The numbers of the other items start
// again with each entry.
TEST_F(ExportItems, WritesOneSectionPerEntry) {
    // The decimal formats write a value with all bits set in hex: FFh gives ff and FFFFh gives
    // ffff. Otherwise bytes are unsigned and words signed, so FEh is 254 and FFFEh is -2. Binary
    // words show the low byte first: the stored bytes 02 01 give 0000-0010 0000-0001.
    const ItemCase cases[] = {
        {"count 0 writes nothing", {{item::DEC_BYTE, 0x1000, 0}, {item::STRING, 0x1000, 0}}, {1}, ""},
        {"fewer values than names: no item line",
         {{item::DEC_BYTE, 0x1000, 4}},
         {1, 2, 3, 4},
         "REM\tDATA FORMAT : decimal byte\n"
         "%%%\tDEC_BYTE \n"
         "REM\t\n"
         "REM\tWhere to display BIOS sign on message\n"
         "REM\t\n"
         "\n"
         "\n"},
        {"as many values as names",
         {{item::DEC_BYTE, 0x1000, 6}},
         {5, 20, 0xFF, 0xFF, 24, 0},
         "REM\tDATA FORMAT : decimal byte\n"
         "%%%\tDEC_BYTE \n"
         "REM\t\n"
         "REM\tWhere to display BIOS sign on message\n"
         "REM\t\n"
         "MOVARA_SIGN_ON_ROW=[05]\n"
         "MOVARA_SIGN_ON_COL=[20]\n"
         "CUSTOMER_SIGN_ON_ROW=[ff]\n"
         "CUSTOMER_SIGN_ON_COL=[ff]\n"
         "AFTER_POST_ROW=[24]\n"
         "AFTER_POST_COL=[00]\n"
         "\n\n\n\n"},
        {"two values beyond the names",
         {{item::DEC_BYTE, 0x1000, 8}},
         {5, 20, 0xFF, 0xFF, 24, 0, 7, 254},
         "REM\tDATA FORMAT : decimal byte\n"
         "%%%\tDEC_BYTE \n"
         "REM\t\n"
         "REM\tWhere to display BIOS sign on message\n"
         "REM\t\n"
         "MOVARA_SIGN_ON_ROW=[05]\n"
         "MOVARA_SIGN_ON_COL=[20]\n"
         "CUSTOMER_SIGN_ON_ROW=[ff]\n"
         "CUSTOMER_SIGN_ON_COL=[ff]\n"
         "AFTER_POST_ROW=[24]\n"
         "AFTER_POST_COL=[00]\n"
         "\n\n"
         "REM\t\n"
         "REM\tOther decimal byte data item(s)\n"
         "REM\t\n"
         "OTHER_DEC_BYTE_01=[07]\n"
         "OTHER_DEC_BYTE_02=[254]\n"
         "\n\n"},
        {"two entries of one type: two sections, each numbered from 01",
         {{item::HEX_BYTE, 0x1000, 8}, {item::HEX_BYTE, 0x1008, 7}},
         {0x0A, 0, 0, 0, 0, 0, 0, 0xFF, 1, 2, 3, 4, 5, 6, 0xAB},
         "REM\tDATA FORMAT : hexdecimal byte\n"
         "%%%\tHEX_BYTE \n"
         "REM\t\n"
         "REM\tBIOS user option\n"
         "REM\t\n"
         "USER_OPTION_1=[0a]\n"
         "USER_OPTION_2=[00]\n"
         "USER_OPTION_3=[00]\n"
         "USER_OPTION_4=[00]\n"
         "USER_OPTION_5=[00]\n"
         "USER_OPTION_6=[00]\n"
         "\n\n"
         "REM\t\n"
         "REM\tOther hexdecimal byte data item(s)\n"
         "REM\t\n"
         "OTHER_HEX_BYTE_01=[00]\n"
         "OTHER_HEX_BYTE_02=[ff]\n"
         "\n\n"
         "REM\tDATA FORMAT : hexdecimal byte\n"
         "%%%\tHEX_BYTE \n"
         "REM\t\n"
         "REM\tBIOS user option\n"
         "REM\t\n"
         "USER_OPTION_1=[01]\n"
         "USER_OPTION_2=[02]\n"
         "USER_OPTION_3=[03]\n"
         "USER_OPTION_4=[04]\n"
         "USER_OPTION_5=[05]\n"
         "USER_OPTION_6=[06]\n"
         "\n\n"
         "REM\t\n"
         "REM\tOther hexdecimal byte data item(s)\n"
         "REM\t\n"
         "OTHER_HEX_BYTE_01=[ab]\n"
         "\n\n"},
        {"DEC_WORD: the named comment without names",
         {{item::DEC_WORD, 0x1000, 3}},
         {0xFF, 0xFF, 0xFE, 0xFF, 0xE8, 0x03},
         "REM\tDATA FORMAT : decimal word\n"
         "%%%\tDEC_WORD \n"
         "REM\t\n"
         "REM\tWhere to display BIOS sign on message\n"
         "REM\t\n"
         "\n\n"
         "REM\t\n"
         "REM\tOther decimal word data item(s)\n"
         "REM\t\n"
         "OTHER_DEC_WORD_01=[ffff]\n"
         "OTHER_DEC_WORD_02=[-2]\n"
         "OTHER_DEC_WORD_03=[1000]\n"
         "\n\n"},
        {"BIN_WORD: the comment shrinks to two lines and one empty line",
         {{item::BIN_WORD, 0x1000, 2}},
         {0x02, 0x01, 0x00, 0x80},
         "REM\tDATA FORMAT : binary word\n"
         "%%%\tBIN_WORD \n"
         "REM\t\n"
         "REM\t\n"
         "\n"
         "REM\t\n"
         "REM\tOther binary word data item(s)\n"
         "REM\t\n"
         "OTHER_BIN_WORD_01=[0000-0010 0000-0001]\n"
         "OTHER_BIN_WORD_02=[0000-0000 1000-0000]\n"
         "\n\n"},
        {"HEX_WORD: the shortened comment too",
         {{item::HEX_WORD, 0x1000, 2}},
         {0x05, 0x00, 0xBC, 0x0A},
         "REM\tDATA FORMAT : hexdecimal word\n"
         "%%%\tHEX_WORD \n"
         "REM\t\n"
         "REM\t\n"
         "\n"
         "REM\t\n"
         "REM\tOther hexdecimal word data item(s)\n"
         "REM\t\n"
         "OTHER_HEX_WORD_01=[05]\n"
         "OTHER_HEX_WORD_02=[abc]\n"
         "\n\n"},
        {"BIN_BYTE with two other items",
         {{item::BIN_BYTE, 0x1000, 3}},
         {0x01, 0x00, 0x80},
         "REM\tDATA FORMAT : binary byte\n"
         "%%%\tBIN_BYTE \n"
         "REM\t\n"
         "REM\tEnable BIOS reading dip switch during POST\n"
         "REM\t\n"
         "READ_DIP_SWITCH=[0000-0001]\n"
         "\n\n"
         "REM\t\n"
         "REM\tOther binary byte data item(s)\n"
         "REM\t\n"
         "OTHER_BIN_BYTE_01=[0000-0000]\n"
         "OTHER_BIN_BYTE_02=[1000-0000]\n"
         "\n\n"},
        {"Y_OR_N: any non-zero byte is Y; the others are OTHER_YN",
         {{item::Y_OR_N, 0x1000, 3}},
         {0xFF, 0x00, 0x05},
         "REM\tDATA FORMAT : Y or N\n"
         "%%%\tY_OR_N \n"
         "REM\t\n"
         "REM\tWhether to display BIOS sign on message\n"
         "REM\t\n"
         "MOVARA_SIGN_ON_YN=[Y]\n"
         "CUSTOMER_SIGN_ON_YN=[N]\n"
         "\n\n"
         "REM\t\n"
         "REM\tOther Y or N data item(s)\n"
         "REM\t\n"
         "OTHER_YN_01=[Y]\n"
         "\n\n"},
    };
    for (const ItemCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a builder of its own, so no table or value carries over to the next one.
        // The option -b also exports register groups, but the default image has none to export,
        // and the expected texts hold item sections alone.
        ImageBuilder image;
        image.itemTable(c.entries).bytes(0x1000, c.values);
        EXPECT_EQ(exportedSections(image, "-b"), c.expected);
    }
}

// The strings of all entries go under one heading. The first entry with room becomes
// CUSTOMER_SIGN_ON_MSG between BEGIN and END, and the later ones are numbered from 01. An entry of
// count 0 takes no place in this order, so the entry at 1000h with room 40 is the named one.
TEST_F(ExportItems, StringEntriesShareOneHeading) {
    ImageBuilder image;
    image.itemTable({{item::STRING, 0x1000, 0},  // no room: not written, not counted
                     {item::STRING, 0x1000, 40},
                     {item::STRING, 0x1040, 8},
                     {item::STRING, 0x1060, 1},
                     {item::STRING, 0x1080, 20}})
        .text(0x1000, "First line\nSecond")
        .text(0x1040, "ABCDEFGHIJ")  // longer than its entry's 8 bytes
        .text(0x1060, "")
        .text(0x1080, "Third\n");
    // END follows the text directly, so a message without a line end of its own gives SecondEND.
    // The count limits the text: room for 8 cuts ABCDEFGHIJ to ABCDEFGH. An empty string in an
    // entry with room still gets its number and an empty pair of brackets.
    EXPECT_EQ(exportedSections(image, "-b"),
              "REM\tDATA FORMAT : ASCII string\n"
              "%%%\tSTRING \n"
              "REM\t\n"
              "REM\tCustomer sign on message\n"
              "REM\t\n"
              "CUSTOMER_SIGN_ON_MSG:\n"
              "BEGIN\n"
              "First line\n"
              "SecondEND\n"
              "\n\n"
              "REM\t\n"
              "REM\tOther string data item(s)\n"
              "REM\t\n"
              "OTHER_STRING_01:\n"
              "\t=[ABCDEFGH]\n"
              "\n"
              "OTHER_STRING_02:\n"
              "\t=[]\n"
              "\n"
              "OTHER_STRING_03:\n"
              "\t=[Third\n"
              "]\n"
              "\n");
}

TEST_F(ExportItems, EmptyStringAndStoredLineEnds) {
    // Room for 10 characters but no text: the section is still written, with END directly on the
    // line after BEGIN. What leaves a string out is a count of 0, not an empty text.
    ImageBuilder empty;
    empty.itemTable({{item::STRING, 0x1000, 10}}).text(0x1000, "");
    EXPECT_EQ(exportedSections(empty, "-b"),
              "REM\tDATA FORMAT : ASCII string\n"
              "%%%\tSTRING \n"
              "REM\t\n"
              "REM\tCustomer sign on message\n"
              "REM\t\n"
              "CUSTOMER_SIGN_ON_MSG:\n"
              "BEGIN\n"
              "END\n"
              "\n\n");

    // A stored CR LF reaches the file as CR CR LF; the item lines before it end in CR LF.
    ImageBuilder stored;
    // The stored text ends in a line end, so here END stands on a line of its own. Y_OR_N has two
    // names and gets two values, which gives the named lines and no other items.
    stored.itemTable({{item::Y_OR_N, 0x1000, 2}, {item::STRING, 0x1010, 80}})
        .bytes(0x1000, {1, 0})
        .text(0x1010, "Notebook VGA BIOS\r\nfor the OEM model 100\r\n");
    ASSERT_EQ(exportImage(stored, "-b"), err::ok);
    // The file is read raw, because dataText() would turn the line ends into LF and hide what is
    // checked here. The expected bytes hold each line end of the stored message as one CR LF.
    const std::string raw = readFile(kData);
    const std::string expected =
        "REM\tDATA FORMAT : Y or N\r\n"
        "%%%\tY_OR_N \r\n"
        "REM\t\r\n"
        "REM\tWhether to display BIOS sign on message\r\n"
        "REM\t\r\n"
        "MOVARA_SIGN_ON_YN=[Y]\r\n"
        "CUSTOMER_SIGN_ON_YN=[N]\r\n"
        "\r\n\r\n\r\n\r\n"
        "REM\tDATA FORMAT : ASCII string\r\n"
        "%%%\tSTRING \r\n"
        "REM\t\r\n"
        "REM\tCustomer sign on message\r\n"
        "REM\t\r\n"
        "CUSTOMER_SIGN_ON_MSG:\r\n"
        "BEGIN\r\n"
        "Notebook VGA BIOS\r\n"
        "for the OEM model 100\r\n"
        "END\r\n"
        "\r\n\r\n"
        "%%%\tEND_OEM_DATA \r\n";
    // The expected text runs from the first section to the end line, so comparing the end of the
    // file leaves out the header and the identification block, which other tests cover.
    EXPECT_TRUE(raw.ends_with(expected)) << raw;
}

// With RX22XX alone in the chip list, the offsets in the string entries are not followed: each
// entry shows the text found behind the version text. The entries still decide how many strings
// are written and which one is the named one.
TEST_F(ExportItems, SingleChipListTakesEveryStringBehindTheVersionText) {
    ImageBuilder image;
    // The place is counted from the start of the version text, not from its end, so it does not
    // move with the length of that text.
    const std::size_t behindVersion = image.layout().versionText + 160u;
    image.chipList({"RX22XX"})
        .itemTable({{item::STRING, 0x1000, 40}, {item::STRING, 0x1040, 40}})
        .text(0x1000, "first entry's own text")
        .text(0x1040, "second entry's own text")
        .text(behindVersion, "Single chip text");
    const std::string body = programSections(image, "-b");
    EXPECT_EQ(lineStarting(dataText(), "REM\tBIOS SUPPORTED BY KESTA"),
              "REM\tBIOS SUPPORTED BY KESTA\t: RX22XX");
    EXPECT_NE(body.find("CUSTOMER_SIGN_ON_MSG:\nBEGIN\nSingle chip textEND\n"), std::string::npos)
        << body;
    EXPECT_NE(body.find("OTHER_STRING_01:\n\t=[Single chip text]\n"), std::string::npos) << body;
    // Both entries' own texts contain these words, so one search shows that neither of the two
    // offsets was used.
    EXPECT_EQ(body.find("own text"), std::string::npos) << body;
}

// Both texts have 300 characters and fit the room of their entries, 301 and 400, so the count cuts
// nothing and any loss would come from the writing itself. The entries lie 200h, or 512, bytes
// apart and do not overlap. One text is in capitals and the other in small letters, so neither can
// be found in place of the other.
TEST_F(ExportItems, LongStringsAreWrittenWhole) {
    std::string named;
    std::string other;
    for (int i = 0; i < 300; ++i) {
        named.push_back(static_cast<char>('A' + i % 26));
        other.push_back(static_cast<char>('a' + i % 26));
    }
    ImageBuilder image;
    image.itemTable({{item::STRING, 0x1000, 301}, {item::STRING, 0x1200, 400}})
        .text(0x1000, named)
        .text(0x1200, other);
    const std::string body = exportedSections(image, "-b");
    EXPECT_NE(body.find("BEGIN\n" + named + "END\n"), std::string::npos);
    EXPECT_NE(body.find("\t=[" + other + "]\n"), std::string::npos);
}

TEST_F(ExportItems, UnknownTypeCodeWithValuesIsRefused) {
    // The directory refuses the table before anything is exported.
    ImageBuilder image;
    image.itemTable({{item::HEX_BYTE, 0x1000, 1}, {9, 0x1000, 3}});
    EXPECT_EQ(exportImage(image, "-b"), err::badOemData);
    // The run fails before a data file exists, so the BIOS file is all that is left.
    EXPECT_EQ(files(), std::vector<std::string> {kBios});

    // Patched in after the directory was read, the export meets the codes itself: entries of
    // count 0 are skipped whatever their type, the first unknown code with values ends it.
    image.itemTable({{item::HEX_BYTE, 0x1000, 1},
                     {item::DEC_BYTE, 0x1000, 0},
                     {item::Y_OR_N, 0x1000, 2},
                     {item::DEC_BYTE, 0x1000, 3},
                     {item::BIN_BYTE, 0x1000, 1}})
        .bytes(0x1000, {0x0A, 0});
    // The entries start two bytes into the table and take five bytes each, with the type code
    // first. So entries + 5 is the type of the second entry and entries + 15 that of the fourth.
    const int entries = image.layout().itemTable + 2;
    {
        LoadedExport run(image);
        // The second entry has count 0, so its unknown code 9 must have no effect.
        run.poke(entries + 5, 9);
        // The fourth entry has three values, so code 42h ends the export there. The BIN_BYTE entry
        // behind it is valid but must not be written.
        run.poke(entries + 15, 0x42);
        EXPECT_EQ(exportOemItems(run.sections()), err::badOemData);
        // The sections written before the error stay in the sink: HEX_BYTE, whose single value is
        // too few for its names, and Y_OR_N. It is the file output, tested below, that keeps such
        // a partial text out of the data file.
        EXPECT_EQ(run.committed(),
                  "REM\tDATA FORMAT : hexdecimal byte\n"
                  "%%%\tHEX_BYTE \n"
                  "REM\t\n"
                  "REM\tBIOS user option\n"
                  "REM\t\n"
                  "\n\n"
                  "REM\tDATA FORMAT : Y or N\n"
                  "%%%\tY_OR_N \n"
                  "REM\t\n"
                  "REM\tWhether to display BIOS sign on message\n"
                  "REM\t\n"
                  "MOVARA_SIGN_ON_YN=[Y]\n"
                  "CUSTOMER_SIGN_ON_YN=[N]\n"
                  "\n\n\n\n");
    }
    // The whole export fails the same way and leaves an older data file alone.
    writeFile(kData, "an older data file\r\n");
    const std::string before = readFile(kData);
    {
        // The block ends before the data file is read again, so the output object has been
        // destroyed by then. Whatever it does when it goes away unfinished is part of what the two
        // checks after the block see.
        LoadedExport run(image);
        run.poke(entries + 15, 0x42);
        std::unique_ptr<TextOutput> file;
        // This is the file output instead of the string sink. It gets the name of the BIOS file as
        // well as that of the data file, and ASSERT stops the test if it did not open, since
        // `file` is dereferenced below.
        ASSERT_EQ(TextOutput::open(kData, kBios, file, test::causes()), TextOutput::OpenResult::ok);
        const ExportRequest request {ExportBits::all, kBios, platform.localTime()};
        EXPECT_EQ(runExport(run.image, run.dir, request, *file, run.progress), err::badOemData);
    }
    EXPECT_EQ(readFile(kData), before);
    EXPECT_EQ(files(), (std::vector<std::string> {kData, kBios}));
}

// ----------------------------------------------------------- register groups

const GroupRecord kHiddenXmode {.name = "XMODE", .flags = kValuesOnly, .headerBytes = 15};

TEST_F(ExportGroups, OneEntryWithFieldsOtherByteAndPorts) {
    ImageBuilder image;
    // A group table without an XMODE record is refused, so tables made for other groups carry this
    // record. It lacks the exported flag and therefore adds nothing to the expected text.
    image.groupTable({kHiddenXmode,
                      {.name = "PANEL",
                       .flags = kExported | kPortIndexMaskValue,
                       .headerBytes = 11,
                       .entryCount = 1,
                       .listOrCount = 0x1000,
                       .valueTable = 0x1100}})
        .bytes(0x1000, {0xC4, 0x03, 0x0F, 0xF0,  // SR0F, high nibble masked
                        0xD4, 0x03, 0x19, 0x00,  // CR19
                        0xCE, 0x03, 0x06, 0x00,  // GR06
                        0x00, 0x00})
        .words(0x1100, {0x0001, 0, 0, 640, 480})
        .bytes(0x110A, {0x00, 0x02, 0x00, 0x05});
    // The PANEL fields are five words, 10 bytes; with 11 header bytes one is left over and becomes
    // PANEL_OTHER_BYTE_01. The register values follow from 110Bh in list order: 02h for SR0F, 00h
    // for CR19 and 05h for GR06. Mask bits that are set print as x, so mask F0h turns 02h into
    // xxxx-0010.
    EXPECT_EQ(exportedSections(image, "-b"),
              "%%%\tPANEL \n"
              "REM\t\n"
              "REM\tPanel dependent configuration registers\n"
              "REM\t\n"
              "\n"
              "PANEL_TYPE=[01]\n"
              "PANEL_FEATURE1=[00]\n"
              "PANEL_FEATURE2=[00]\n"
              "PANEL_MAX_HORIZONTAL_RES=[640]\n"
              "PANEL_VERTICAL_RES=[480]\n"
              "PANEL_OTHER_BYTE_01=[00]\n"
              "PANEL_CONFIG_TABLE:\n"
              "\tSR0F=[xxxx-0010]\n"
              "\tCR19=[0000-0000]\n"
              "\tGR06=[0000-0101]\n"
              "\tERXX=[---------]\n"
              "\n\n\n");
}

// When a group has more than one entry, each gets its own title and shares the register list at
// 1000h. An entry takes 15 header bytes and one value for each of the two registers, 17 in all, so
// the second starts at 1111h.
TEST_F(ExportGroups, EntriesOfASplitTableEachGetTheirComment) {
    ImageBuilder image;
    // The parameter block is given a count of 2 to match the two XMODE entries; an image where the
    // two counts differ is refused when it is read.
    image.groupTable({{.name = "XMODE",
                       .flags = kExported | kPortIndexMaskValue,
                       .headerBytes = 15,
                       .entryCount = 2,
                       .listOrCount = 0x1000,
                       .valueTable = 0x1100}})
        .parameterBlock(image.layout().standardParm, image.layout().extendedParm, 2)
        .bytes(0x1000, {0xC4, 0x03, 0x07, 0x00, 0xD4, 0x03, 0x1B, 0xDD, 0x00, 0x00})
        .bytes(0x1100, {0x5F, 0x01, 0x01, 0x80, 0x02, 0xE0, 0x01, 0x08, 0x08, 0x10, 0, 0, 0, 0, 0,
                        0x01, 0x22})
        .bytes(0x1111, {0x5C, 0x03, 0x01, 0x20, 0x03, 0x58, 0x02, 0x04, 0x08, 0x0E, 1, 2, 3, 4,
                        0xFF, 0x00, 0xFF});
    // The named fields cover 10 of the 15 header bytes, and the other five are written as
    // XMODE_FEATURE_BYTE instead of OTHER_BYTE. Mask DDh leaves two bits visible, so the values
    // 22h and FFh both print as xx1x-xx1x.
    EXPECT_EQ(exportedSections(image, "-b"),
              "%%%\tXMODE \n"
              "REM\t\n"
              "REM\tExtension registers used to set up extended video mode\n"
              "REM\t\n"
              "\n"
              "REM\tXMODE table entry 1\n"
              "\n"
              "XMODE_NUMBER=[5f]\n"
              "XMODE_VESA_NUMBER=[101]\n"
              "XMODE_HORIZONTAL_RES=[640]\n"
              "XMODE_VERTICAL_RES=[480]\n"
              "XMODE_COLOR=[08]\n"
              "XMODE_CHAR_WIDTH=[08]\n"
              "XMODE_CHAR_HEIGHT=[10]\n"
              "XMODE_FEATURE_BYTE_01=[00]\n"
              "XMODE_FEATURE_BYTE_02=[00]\n"
              "XMODE_FEATURE_BYTE_03=[00]\n"
              "XMODE_FEATURE_BYTE_04=[00]\n"
              "XMODE_FEATURE_BYTE_05=[00]\n"
              "XMODE_CONFIG_TABLE:\n"
              "\tSR07=[0000-0001]\n"
              "\tCR1B=[xx1x-xx1x]\n"
              "\tERXX=[---------]\n"
              "\n"
              "REM\tXMODE table entry 2\n"
              "\n"
              "XMODE_NUMBER=[5c]\n"
              "XMODE_VESA_NUMBER=[103]\n"
              "XMODE_HORIZONTAL_RES=[800]\n"
              "XMODE_VERTICAL_RES=[600]\n"
              "XMODE_COLOR=[04]\n"
              "XMODE_CHAR_WIDTH=[08]\n"
              "XMODE_CHAR_HEIGHT=[0e]\n"
              "XMODE_FEATURE_BYTE_01=[01]\n"
              "XMODE_FEATURE_BYTE_02=[02]\n"
              "XMODE_FEATURE_BYTE_03=[03]\n"
              "XMODE_FEATURE_BYTE_04=[04]\n"
              "XMODE_FEATURE_BYTE_05=[ff]\n"
              "XMODE_CONFIG_TABLE:\n"
              "\tSR07=[0000-0000]\n"
              "\tCR1B=[xx1x-xx1x]\n"
              "\tERXX=[---------]\n"
              "\n\n\n");
}

// Each entry is a single value byte, and entry n holds n - 1, so the bits show which entry was
// read: entry 10 has 0000-1001. The values have no register index, and their label is a running
// number, XX01, that starts again in each entry.
TEST_F(ExportGroups, TwelveEntriesAreNumberedWithoutLeadingZeros) {
    ImageBuilder image;
    image.groupTable({kHiddenXmode,
                      {.name = "UNLOCK",
                       .flags = kExported | kValuesOnly,
                       .entryCount = 12,
                       .listOrCount = 1,
                       .valueTable = 0x1000}});
    for (std::uint8_t j = 0; j < 12; ++j) image.byte(0x1000u + j, j);
    const std::string body = exportedSections(image, "-b");
    // The titles are counted with a blank on both sides of the words, so the config table lines do
    // not count.
    EXPECT_EQ(occurrences(body, " table entry "), 12u);
    EXPECT_NE(body.find("\tXX01=[0000-1000]\n"
                        "\tERXX=[---------]\n"
                        "\n"
                        "REM\tUNLOCK table entry 10\n"
                        "\n"
                        "UNLOCK_CONFIG_TABLE:\n"
                        "\tXX01=[0000-1001]\n"),
              std::string::npos)
        << body;
    EXPECT_NE(body.find("REM\tUNLOCK table entry 9\n"), std::string::npos);
    EXPECT_TRUE(body.ends_with("REM\tUNLOCK table entry 12\n"
                               "\n"
                               "UNLOCK_CONFIG_TABLE:\n"
                               "\tXX01=[0000-1011]\n"
                               "\tERXX=[---------]\n"
                               "\n\n\n"))
        << body;
}

// The known groups come in a fixed order and the others after them: EXTRA stands before HW and
// POST in the table but follows them in the text. Names without fields of their own, such as
// EXTRA, show all their header bytes as other bytes under the general comment.
TEST_F(ExportGroups, HeaderBytesEntryCountsAndSkippedGroups) {
    ImageBuilder image;
    image.groupTable({kHiddenXmode,
                      // header bytes equal to the fields: no other-byte line; no registers
                      {.name = "PANEL", .flags = kExported | kValuesOnly, .headerBytes = 10,
                       .entryCount = 1, .valueTable = 0x1000},
                      {.name = "EXTRA", .flags = kExported | kValuesOnly, .headerBytes = 3,
                       .entryCount = 1, .valueTable = 0x1010},
                      {.name = "HW", .flags = kExported | kValuesOnly, .entryCount = 0},
                      {.name = "POST", .flags = kExported | kValuesOnly, .entryCount = 0xF0},
                      {.name = "UNLOCK", .flags = kValuesOnly, .entryCount = 1, .listOrCount = 1,
                       .valueTable = 0x1020}})
        .words(0x1000, {0x0102, 0xFFFF, 0xFFFE, 1024, 768})
        .bytes(0x1010, {0x0A, 0x0B, 0xC0});
    // HW has no entries and POST has a count byte of F0h, which is negative as a signed number.
    // Both still get their heading and comment, but no config table. UNLOCK has an entry but lacks
    // the exported flag, so nothing of it appears.
    EXPECT_EQ(exportedSections(image, "-b"),
              "%%%\tPANEL \n"
              "REM\t\n"
              "REM\tPanel dependent configuration registers\n"
              "REM\t\n"
              "\n"
              "PANEL_TYPE=[102]\n"
              "PANEL_FEATURE1=[ffff]\n"
              "PANEL_FEATURE2=[-2]\n"
              "PANEL_MAX_HORIZONTAL_RES=[1024]\n"
              "PANEL_VERTICAL_RES=[768]\n"
              "PANEL_CONFIG_TABLE:\n"
              "\tERXX=[---------]\n"
              "\n\n\n"
              "%%%\tHW \n"
              "REM\t\n"
              "REM\tHardware-related configuration registers: set up during POST\n"
              "REM\t\n"
              "\n"
              "\n\n"
              "%%%\tPOST \n"
              "REM\t\n"
              "REM\tGeneric monitor registers initialized during POST\n"
              "REM\t\n"
              "\n"
              "\n\n"
              "%%%\tEXTRA \n"
              "REM\t\n"
              "REM\tAdditional configuration table\n"
              "REM\t\n"
              "\n"
              "EXTRA_OTHER_BYTE_01=[0a]\n"
              "EXTRA_OTHER_BYTE_02=[0b]\n"
              "EXTRA_OTHER_BYTE_03=[c0]\n"
              "EXTRA_CONFIG_TABLE:\n"
              "\tERXX=[---------]\n"
              "\n\n\n");
}

// The label depends on what the list tells about a register. With a port it is SR, CR or GR and
// the index, or small xx for another port; with an index but no port it is ER and the index; with
// neither it is XX and a running number from 01.
TEST_F(ExportGroups, EveryRegisterLabel) {
    ImageBuilder image;
    // None of the two lists comes with a value table here, so each register carries its value as
    // the last byte of its list entry. The port words are stored low byte first: C4 03 is 3C4h.
    // NOINDEX is the opposite case, with a count of 2 in place of a list and its values at 1200h.
    image.groupTable({kHiddenXmode,
                      {.name = "PORTS", .flags = kExported | kPortIndexMaskValue, .entryCount = 1,
                       .listOrCount = 0x1000},
                      {.name = "NOPORT", .flags = kExported | kIndexMaskValue, .entryCount = 1,
                       .listOrCount = 0x1100},
                      {.name = "NOINDEX", .flags = kExported | kValuesOnly, .entryCount = 1,
                       .listOrCount = 2, .valueTable = 0x1200}})
        .bytes(0x1000, {0xC4, 0x03, 0x01, 0x00, 0x5A,  // sequencer
                        0xD4, 0x03, 0x1A, 0x0F, 0xA5,  // CRT controller, colour
                        0xB4, 0x03, 0x11, 0x00, 0x80,  // CRT controller, monochrome
                        0xD4, 0x02, 0x05, 0x00, 0x00,  // only the low byte counts for D4h
                        0xCE, 0x03, 0x06, 0x81, 0xFF,  // graphics controller
                        0xCC, 0x03, 0x00, 0x00, 0x01,  // any other port
                        0xB4, 0x02, 0x07, 0x00, 0x00,  // B4h is a CRT port only as 3B4h
                        0x00, 0x00})
        .bytes(0x1100, {0x1A, 0x0F, 0xA5, 0xB0, 0xFF, 0x00, 0x00, 0x00})
        .bytes(0x1200, {0x3C, 0x81});
    // Each mask bit that is set hides the value bit at the same place: mask 0Fh turns A5h into
    // 1010-xxxx, and mask 81h turns FFh into x111-111x. The ERXX line closes each table.
    EXPECT_EQ(exportedSections(image, "-b"),
              "%%%\tPORTS \n"
              "REM\t\n"
              "REM\tAdditional configuration table\n"
              "REM\t\n"
              "\n"
              "PORTS_CONFIG_TABLE:\n"
              "\tSR01=[0101-1010]\n"
              "\tCR1A=[1010-xxxx]\n"
              "\tCR11=[1000-0000]\n"
              "\tCR05=[0000-0000]\n"
              "\tGR06=[x111-111x]\n"
              "\txx00=[0000-0001]\n"
              "\txx07=[0000-0000]\n"
              "\tERXX=[---------]\n"
              "\n\n\n"
              "%%%\tNOPORT \n"
              "REM\t\n"
              "REM\tAdditional configuration table\n"
              "REM\t\n"
              "\n"
              "NOPORT_CONFIG_TABLE:\n"
              "\tER1A=[1010-xxxx]\n"
              "\tERB0=[xxxx-xxxx]\n"
              "\tERXX=[---------]\n"
              "\n\n\n"
              "%%%\tNOINDEX \n"
              "REM\t\n"
              "REM\tAdditional configuration table\n"
              "REM\t\n"
              "\n"
              "NOINDEX_CONFIG_TABLE:\n"
              "\tXX01=[0011-1100]\n"
              "\tXX02=[1000-0001]\n"
              "\tERXX=[---------]\n"
              "\n\n\n");
}

TEST_F(ExportGroups, MalformedDirectoriesEndTheExportWith20) {
    // Fewer header bytes than the fields cover: the entry's field lines are the last ones.
    ImageBuilder shortHeader;
    // The five PANEL words cover 10 bytes, so 8 header bytes are too few. The words are stored in
    // full all the same, which is why the expected fields show all five values.
    shortHeader.groupTable({kHiddenXmode,
                            {.name = "PANEL", .flags = kExported | kValuesOnly, .headerBytes = 8,
                             .entryCount = 1, .valueTable = 0x1000}})
        .words(0x1000, {1, 2, 3, 640, 480});
    {
        // The constructor expects the directory to be read without an error, so the refusal comes
        // from the group writer itself, after the heading and the fields are out.
        LoadedExport run(shortHeader);
        EXPECT_EQ(exportRegisterGroups(run.sections()), err::badConfigTable);
        EXPECT_EQ(run.committed(),
                  "%%%\tPANEL \n"
                  "REM\t\n"
                  "REM\tPanel dependent configuration registers\n"
                  "REM\t\n"
                  "\n"
                  "PANEL_TYPE=[01]\n"
                  "PANEL_FEATURE1=[02]\n"
                  "PANEL_FEATURE2=[03]\n"
                  "PANEL_MAX_HORIZONTAL_RES=[640]\n"
                  "PANEL_VERTICAL_RES=[480]\n");
    }

    // All 20 slots taken (21 records, one name repeated): every group is written, then 20.
    std::vector<GroupRecord> records;
    std::vector<std::string> expected;
    for (const char* name : {"XMODE", "PANEL", "UNLOCK", "HW", "POST"})
        records.push_back({.name = name, .flags = kExported | kValuesOnly});
    // PANEL is written before XMODE although the XMODE record comes first in the table. The groups
    // added below follow in the order of their records.
    expected = {"PANEL", "XMODE", "UNLOCK", "HW", "POST"};
    // Five known names and G5 to G19 make 20 different names, one for each slot.
    for (int i = 5; i < 20; ++i) {
        std::string name = "G" + std::to_string(i);
        records.push_back({.name = name, .flags = kExported | kValuesOnly});
        expected.push_back(name);
    }
    // A name seen before takes no new slot, so the list of expected headings does not grow and G5
    // appears in it once.
    records.push_back({.name = "G5", .flags = kExported | kValuesOnly});
    ImageBuilder full;
    full.groupTable(records);
    {
        LoadedExport run(full);
        // The error is returned although every group has been written in full, so the text alone
        // would not show it.
        EXPECT_EQ(exportRegisterGroups(run.sections()), err::badConfigTable);
        EXPECT_EQ(headings(run.committed()), expected);
    }
}

// ---------------------------------------------------------- parameter tables

const char* const kStandardLabels[] = {"0",  "1",   "2",  "3",  "4",  "5",  "6",  "7",
                                       "8",  "9",   "a",  "b",  "c",  "d",  "e",  "f",
                                       "10", "f*",  "10*", "0*", "1*", "2*", "3*", "0/1+",
                                       "2/3+", "7+", "11", "12", "13"};

TEST_F(ExportParameters, StandardTableOf29Entries) {
    ImageBuilder image;
    const std::uint16_t table = image.layout().standardParm;
    // The first entry counts up from 10h, so each printed value tells its place in the 64 bytes:
    // the byte at offset k prints as 10h + k. MISC=[19], for example, is the byte at offset 9.
    for (std::uint16_t k = 0; k < 64; ++k) image.byte(table + k, static_cast<std::uint8_t>(0x10 + k));
    // The other entries get their own number as first byte, the one printed as COLUMNS, so that an
    // entry read from a wrong place is noticed.
    for (std::uint16_t i = 1; i < 29; ++i) image.byte(table + 64u * i, static_cast<std::uint8_t>(i));
    const std::string body = exportedSections(image, "-bp");
    const std::string heading =
        "%%%\tPARM \n"
        "REM\t\n"
        "REM\tStandard VGA modes Parameter tables\n"
        "REM\t\n"
        "STANDARD_PARM_CONFIG_TABLE:\n"
        "\n";
    // The lines use up all 64 bytes of an entry: three single bytes, the page size word, 4 SR,
    // MISC, 25 CR, 20 AR and 9 GR values. The page size is stored low byte first, so the bytes 13h
    // and 14h at offsets 3 and 4 print as 1413.
    const std::string firstEntry =
        "REM\tmode 0 standard parameter\n"
        "\n"
        "\tCOLUMNS=[10]\n"
        "\tROWS=[11]\n"
        "\tCHAR_HEIGHT=[12]\n"
        "\tPAGE_SIZE=[1413]\n"
        "\n"
        "\tSR01=[15]\n\tSR02=[16]\n\tSR03=[17]\n\tSR04=[18]\n"
        "\n"
        "\tMISC=[19]\n"
        "\n"
        "\tCR00=[1a]\n\tCR01=[1b]\n\tCR02=[1c]\n\tCR03=[1d]\n\tCR04=[1e]\n\tCR05=[1f]\n\tCR06=[20]\n"
        "\tCR07=[21]\n\tCR08=[22]\n\tCR09=[23]\n\tCR0A=[24]\n\tCR0B=[25]\n\tCR0C=[26]\n\tCR0D=[27]\n"
        "\tCR0E=[28]\n\tCR0F=[29]\n\tCR10=[2a]\n\tCR11=[2b]\n\tCR12=[2c]\n\tCR13=[2d]\n\tCR14=[2e]\n"
        "\tCR15=[2f]\n\tCR16=[30]\n\tCR17=[31]\n\tCR18=[32]\n"
        "\n"
        "\tAR00=[33]\n\tAR01=[34]\n\tAR02=[35]\n\tAR03=[36]\n\tAR04=[37]\n\tAR05=[38]\n\tAR06=[39]\n"
        "\tAR07=[3a]\n\tAR08=[3b]\n\tAR09=[3c]\n\tAR0A=[3d]\n\tAR0B=[3e]\n\tAR0C=[3f]\n\tAR0D=[40]\n"
        "\tAR0E=[41]\n\tAR0F=[42]\n\tAR10=[43]\n\tAR11=[44]\n\tAR12=[45]\n\tAR13=[46]\n"
        "\n"
        "\tGR00=[47]\n\tGR01=[48]\n\tGR02=[49]\n\tGR03=[4a]\n\tGR04=[4b]\n\tGR05=[4c]\n\tGR06=[4d]\n"
        "\tGR07=[4e]\n\tGR08=[4f]\n"
        "\n"
        "\n";
    // ASSERT is needed here, because the substr() below counts on this heading being present. The
    // message is cut to 2000 characters, as the full text has over 2000 lines.
    ASSERT_TRUE(body.starts_with(heading + firstEntry)) << body.substr(0, 2000);
    EXPECT_EQ(splitLines(firstEntry).size(), 72u);

    const std::string extended =
        "REM\t\n"
        "REM\tExtended video modes Parameter tables\n"
        "REM\t\n"
        "EXTENDED_PARM_CONFIG_TABLE:\n"
        "\n";
    ASSERT_TRUE(body.ends_with(extended));  // an extended count of 0: no entry
    const std::vector<std::string> lines =
        splitLines(body.substr(heading.size(), body.size() - heading.size() - extended.size()));
    ASSERT_EQ(lines.size(), 29u * 72u);
    for (std::size_t i = 0; i < 29; ++i) {
        EXPECT_EQ(lines[72 * i], std::string("REM\tmode ") + kStandardLabels[i] + " standard parameter");
        char columns[24];
        // Entry 0 starts with 10h from the first loop, the others with their number. Both sides of
        // the choice become std::size_t, which is the type that %zx needs.
        std::snprintf(columns, sizeof columns, "\tCOLUMNS=[%02zx]", i == 0 ? 0x10 : i);
        EXPECT_EQ(lines[72 * i + 2], columns);
        EXPECT_EQ(lines[72 * i + 71], "");
    }
    EXPECT_EQ(lines[72 * 17], "REM\tmode f* standard parameter");
}

TEST_F(ExportParameters, ExtendedEntriesAreTitledByTheirModeNumbers) {
    ImageBuilder image;
    const std::uint16_t extended = image.layout().extendedParm;
    // XMODE is not exported here, and its entries are still read for the titles. With 15 header
    // bytes and no registers they lie 15 bytes apart, at 1000h, 100Fh and 101Eh, and the first
    // byte of each is the mode number.
    image.groupTable({{.name = "XMODE", .flags = kValuesOnly, .headerBytes = 15, .entryCount = 3,
                       .valueTable = 0x1000}})
        .parameterBlock(image.layout().standardParm, extended, 3)
        .byte(0x1000, 0x5F)
        .byte(0x100F, 0x85)  // sign-extended to ff85
        .byte(0x101E, 0x00)
        .byte(extended + 128u, 0x50)
        .bytes(extended + 128u + 3u, {0x00, 0x10});
    const std::string body = exportedSections(image, "-bp");
    const auto at = body.find("EXTENDED_PARM_CONFIG_TABLE:\n\n");
    ASSERT_NE(at, std::string::npos);
    const std::vector<std::string> lines = splitLines(body.substr(at));
    ASSERT_EQ(lines.size(), 2u + 3u * 72u);
    EXPECT_EQ(lines[2], "REM\tmode 5f standard parameter");
    EXPECT_EQ(lines[2 + 72], "REM\tmode ff85 standard parameter");
    EXPECT_EQ(lines[2 + 144], "REM\tmode 00 standard parameter");
    // The third entry starts 128 bytes into the extended table, after two entries of 64. Its first
    // byte 50h is COLUMNS, and the bytes 00 10 at offset 3 are the page size word 1000h.
    EXPECT_EQ(lines[2 + 144 + 2], "\tCOLUMNS=[50]");
    EXPECT_EQ(lines[2 + 144 + 5], "\tPAGE_SIZE=[1000]");
}

TEST_F(ExportParameters, ACountWordOf8000hOrMoreGivesNoExtendedEntries) {
    // The entry count byte 90h is -112, which matches the word FF90h only as signed numbers.
    ImageBuilder image;
    // 90h is written as the entry count so that the image passes the comparison of the two counts
    // and the export gets as far as the parameter tables.
    image.groupTable({{.name = "XMODE", .flags = kValuesOnly, .headerBytes = 15, .entryCount = 0x90,
                       .valueTable = 0x1000}})
        .parameterBlock(image.layout().standardParm, image.layout().extendedParm, 0xFF90);
    const std::string body = programSections(image, "-bp");
    const auto at = body.find("EXTENDED_PARM_CONFIG_TABLE:\n\n");
    ASSERT_NE(at, std::string::npos);
    // Two lines are the label and the empty line, so not even one entry was written.
    EXPECT_EQ(splitLines(body.substr(at)).size(), 2u);
    // The data file just written is given to the -i option together with the same BIOS, which
    // shows that a file without extended entries is accepted there.
    EXPECT_EQ(runKesta(platform, {"-i", kData, kBios}), err::ok) << platform.console;
}

// With the flag set, the entry count of the parameter table comes from the mode count byte and not
// from the XMODE entries. The word in the parameter block is 1, as the single XMODE entry
// requires, and nine entries are still written.
TEST_F(ExportParameters, ModeCountFlagNumbersTheEntriesAndSetsTheirCount) {
    ImageBuilder image;
    // XMODE has one entry, but its record's mode count byte asks for nine parameter entries.
    image.groupTable({{.name = "XMODE", .flags = build::kHasModeCount | 0x04, .headerBytes = 15,
                       .entryCount = 1, .listOrCount = 0x1000, .valueTable = 0x1010,
                       .modeCount = 9}})
        .parameterBlock(image.layout().standardParm, image.layout().extendedParm, 1)
        .bytes(0x1000, {0x01, 0x00, 0x00});
    const std::string body = exportedSections(image, "-bp");
    const auto at = body.find("EXTENDED_PARM_CONFIG_TABLE:\n\n");
    ASSERT_NE(at, std::string::npos);
    const std::vector<std::string> lines = splitLines(body.substr(at));
    ASSERT_EQ(lines.size(), 2u + 9u * 72u);
    // The entries are titled by a number, not by a mode. It starts at 2 and is written in hex, so
    // the ninth entry is 2 + 8 = 10, or 0a.
    const char* const numbers[] = {"02", "03", "04", "05", "06", "07", "08", "09", "0a"};
    for (std::size_t i = 0; i < 9; ++i)
        EXPECT_EQ(lines[2 + 72 * i],
                  std::string("REM\tentry ") + numbers[i] + " standard parameter for extended mode");
}

// --------------------------------------------------------------------- fonts

TEST_F(ExportFonts, SupplementFontsWithAndWithoutRecords) {
    // A supplement font is a chain of records, each a code byte followed by its rows, ended by
    // code 00h. For 8X14 a record is 15 bytes: 1Dh at 1000h, 30h at 100Fh with its last row at
    // 101Dh, and the end at 101Eh. The 8X16 font starts with the end code, so it counts as not
    // defined and the 7Eh behind it is not read as a row.
    ImageBuilder image;
    image.fontOffsets({kNone, kNone, kNone, 0x1000, kNone, 0x1100, kNone, kNone, kNone})
        .bytes(0x1000, {0x1D, 0x3C, 0x81})
        .byte(0x100F, 0x30)
        .byte(0x101D, 0xFF)
        .byte(0x101E, 0x00)
        .byte(0x1100, 0x00)
        .byte(0x1101, 0x7E);
    // The code byte is written as a row of its own in hex before the bit rows. The 14 rows of 1Dh
    // are two given ones and 12 empty ones; 30h has 13 empty ones and the last.
    EXPECT_EQ(exportedSections(image, "-bf"),
              "%%%\tFONT \n"
              "REM\t\n"
              "REM\tFont bits pattern\n"
              "REM\t\n"
              "FONT_CONFIG_TABLE:\n"
              "\n"
              "REM\t\n"
              "REM\t8X14 supplement font\n"
              "REM\t- 2 characters\n"
              "REM\t\n"
              "FONT_8X14S:\n"
              "\n"
              "REM\tASCII Code 1dh\n"
              "\t\t\t[1d]\n"
              "\t\t\t[00111100]\n"
              "\t\t\t[10000001]\n" +
                  rows(12, "00000000") +
                  "REM\tASCII Code 30h\n"
                  "\t\t\t[30]\n" +
                  rows(13, "00000000") +
                  "\t\t\t[11111111]\n"
                  "REM\tEnd of 8X14 supplement font\n"
                  "\t\t\t[00]\n"
                  "\n\n"
                  "REM\t\n"
                  "REM\t8X16 supplement font\n"
                  "REM\t- not defined\n"
                  "REM\t\n"
                  "FONT_8X16S:\n"
                  "\t\t\t[00]\n"
                  "\n\n");
}

// A full font has no code bytes: a glyph is found by its place. With 8 bytes each, code 7Fh of the
// font at 1000h is at 1000h + 7Fh * 8 = 13F8h. The high font starts with code 80h, so the last row
// of FFh is at 1400h + 7Fh * 8 + 7 = 17FFh.
TEST_F(ExportFonts, FullFontsFromTheirFirstCode) {
    ImageBuilder image;
    image.fontOffsets({kNone, 0x1000, 0x1400, kNone, kNone, kNone, kNone, kNone, kNone})
        .bytes(0x1008, {0x7E, 0x81})      // 8X8, code 01h
        .bytes(0x13F8, {0x01})            // 8X8, code 7fh
        .bytes(0x1400, {0xAA})            // 8X8H, code 80h
        .bytes(0x17FF, {0x0F});           // 8X8H, last row of code ffh
    const std::string body = exportedSections(image, "-bf");
    // Two fonts of 128 characters give 256 titles, and the rows are 8 for each of them. The counts
    // cover the glyphs that the excerpts below do not show.
    EXPECT_EQ(occurrences(body, "REM\tASCII Code "), 256u);
    EXPECT_EQ(occurrences(body, "\t\t\t["), 256u * 8u);
    EXPECT_NE(body.find("FONT_CONFIG_TABLE:\n"
                        "\n"
                        "REM\t\n"
                        "REM\t8X8 normal font\n"
                        "REM\t- 128 characters\n"
                        "REM\t\n"
                        "FONT_8X8:\n"
                        "\n"
                        "REM\tASCII Code 00h\n" +
                        rows(8, "00000000") +
                        "REM\tASCII Code 01h\n"
                        "\t\t\t[01111110]\n"
                        "\t\t\t[10000001]\n" +
                        rows(6, "00000000") + "REM\tASCII Code 02h\n"),
              std::string::npos);
    // A full font has no closing line: the next font's comment follows its last row.
    EXPECT_NE(body.find("REM\tASCII Code 7fh\n"
                        "\t\t\t[00000001]\n" +
                        rows(7, "00000000") +
                        "REM\t\n"
                        "REM\t8X8 normal high font\n"
                        "REM\t- 128 characters\n"
                        "REM\t\n"
                        "FONT_8X8H:\n"
                        "\n"
                        "REM\tASCII Code 80h\n"
                        "\t\t\t[10101010]\n"),
              std::string::npos);
    EXPECT_TRUE(body.ends_with("REM\tASCII Code ffh\n" + rows(7, "00000000") + "\t\t\t[00001111]\n"));
}

TEST_F(ExportFonts, AbsentFontsStillAdvanceTheProgress) {
    ImageBuilder image;
    EXPECT_EQ(programSections(image, "-bf"),
              "%%%\tFONT \n"
              "REM\t\n"
              "REM\tFont bits pattern\n"
              "REM\t\n"
              "FONT_CONFIG_TABLE:\n"
              "\n");
    // The share from 60% to 90% is divided among the nine fonts, and each takes its step even when
    // it is absent: the fourth ends at 60 + 30 * 4 / 9 = 73. The second 90% is the step after the
    // sections, which an export without fonts reports too.
    EXPECT_EQ(progressText(),
              "10% Done.   20% Done.   35% Done.   60% Done.   63% Done.   66% Done.   70% Done.   "
              "73% Done.   76% Done.   80% Done.   83% Done.   86% Done.   90% Done.   90% Done.   "
              "100% Done.   DATA.TXT has been successfully exported.\n");
}

// ------------------------------------------- header, identification, order

// The header, the identification block of the default image and the end line.
std::string frame(const std::string& version, const std::string& source,
                  const std::string& created = "Mon Dec 07 10:46:00 1992") {
    // In the line with the program's version the string literal is split after \xE1, because a hex
    // escape takes in every hex digit that follows and the 1 would become part of it.
    return "REM\n"
           "REM\tThis KESTA-generated text output file allows user to change\n"
           "REM\tthe BIOS configuration.\n"
           "REM\t\n"
           "REM\t- Consult KESTA manual for detailed definition.\n"
           "REM\n"
           "\n\n"
           "REM\t\n"
           "REM\tBIOS TYPE/VERSION\t: " + version + "\n"
           "REM\tKESTA VERSION\t\t: 2.10 \xE1" "1\n"
           "REM\tBIOS SUPPORTED BY KESTA\t: RX2210,RX22XX\n"
           "REM\tOUTPUT DATA FROM\t: " + source + "\n"
           "REM\tCREATED AT\t\t: " + created + "\n"
           "REM\t\n"
           "\n\n" +
           kEndLine;
}

TEST_F(ExportFrame, EmptySelectionWritesTheFrameOnlyWithCrLf) {
    ImageBuilder image;
    // The item table is there to be left out: without it the test could not tell an empty
    // selection from an image with no items.
    image.itemTable({{item::DEC_BYTE, 0x1000, 6}});
    ASSERT_EQ(exportImage(image, "-bq"), err::ok);
    // The whole file is compared byte for byte, including the creation time, which is the default
    // time of the fake platform.
    EXPECT_EQ(readFile(kData), test::dosText(frame("MV-RX2210 VGA BIOS Version 2.20", kBios)));
    EXPECT_EQ(files(), (std::vector<std::string> {kData, kBios}));
    EXPECT_EQ(progressText(),
              "10% Done.   20% Done.   35% Done.   60% Done.   90% Done.   100% Done.   "
              "DATA.TXT has been successfully exported.\n");
}

// A CR, an LF or a zero byte ends the version text, whichever comes first. An empty text leaves
// the line with nothing behind its colon, and 250 characters are written whole.
TEST_F(ExportFrame, VersionTextRunsToTheFirstLineEnd) {
    const std::string longText(250, 'V');
    const struct {
        // This is a std::string because one case has a zero byte inside. That case passes its
        // length, 12, to the constructor, which would otherwise stop at the zero.
        std::string stored;
        std::string written;
    } cases[] = {
        {"MV-RX2210 VGA BIOS Version 2.20\n", "MV-RX2210 VGA BIOS Version 2.20"},
        {"MV-RX2210 VGA\rBIOS\n", "MV-RX2210 VGA"},
        {std::string("MV-RX\0junk\r\n", 12), "MV-RX"},
        {"", ""},
        {longText + "\r\n", longText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        ImageBuilder image;
        image.versionText(c.stored);
        ASSERT_EQ(exportImage(image, "-bq"), err::ok);
        EXPECT_EQ(dataText(), frame(c.written, kBios));
    }
}

TEST_F(ExportFrame, SourceNameIsTheBiosFileNameInUpperCase) {
    std::filesystem::create_directory("bios");
    ImageBuilder image;
    writeBytes("bios/vga.bin", image.build());
    // Both names are typed in small letters. The file itself keeps the typed name, so it is read
    // back as data.txt, while the source line and the success message show capitals. The directory
    // part of the BIOS name is kept in the source line.
    ASSERT_EQ(runKesta(platform, {"-bq", "data.txt", "bios/vga.bin"}), err::ok);
    EXPECT_EQ(unixText(readFile("data.txt")), frame("MV-RX2210 VGA BIOS Version 2.20", "BIOS/VGA.BIN"));
    EXPECT_TRUE(progressText().ends_with("DATA.TXT has been successfully exported.\n"));
}

TEST_F(ExportFrame, RomExportsNameTheRom) {
    const struct {
        const char* option;
        std::uint16_t segment;
        const char* source;
    } cases[] = {{"-c", 0xC000, "46E8 ROMBIOS"}, {"-e", 0xE000, "3C3 ROMBIOS"}};
    // No BIOS file is named on these command lines; the image comes from the platform. The segment
    // that was read is checked along with the text, as both options would give the same sections
    // from this fake.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        FakePlatform rom;
        rom.rom = ImageBuilder().build();
        (*rom.rom)[0] = 0;  // a ROM image is not checked for 55h AAh
        ASSERT_EQ(runKesta(rom, {c.option, kData}), err::ok) << rom.console;
        EXPECT_EQ(rom.romSegmentRead, c.segment);
        EXPECT_EQ(lineStarting(dataText(), "REM\tOUTPUT DATA FROM"),
                  std::string("REM\tOUTPUT DATA FROM\t: ") + c.source);
        EXPECT_EQ(files(), std::vector<std::string> {kData});
    }
}

TEST(ExportCreationTime, TwoDigitFieldsAndFourDigitYear) {
    // The fields are weekday, month, day, hour, minute, second and year. Weekday and month count
    // from 0, with 0 for Sun and Jan, so 1 and 11 give Mon and Dec, while the day is written as it
    // is.
    EXPECT_EQ(formatCreationTime({1, 11, 7, 10, 46, 0, 1992}), "Mon Dec 07 10:46:00 1992");
    EXPECT_EQ(formatCreationTime({0, 0, 1, 0, 0, 5, 2000}), "Sun Jan 01 00:00:05 2000");
    EXPECT_EQ(formatCreationTime({6, 1, 29, 23, 59, 58, 2024}), "Sat Feb 29 23:59:58 2024");
}

TEST_F(ExportFrame, CreationTimeComesFromTheClock) {
    // The time is set before the run and differs in every field from the default that frame()
    // expects, so a fixed time in the export would be noticed.
    platform.time = {3, 6, 4, 9, 5, 7, 2001};
    ASSERT_EQ(exportImage(ImageBuilder(), "-bq"), err::ok);
    EXPECT_EQ(dataText(), frame("MV-RX2210 VGA BIOS Version 2.20", kBios, "Wed Jul 04 09:05:07 2001"));
}

// An image that has something for every section.
ImageBuilder fullImage() {
    // The parameter section needs no set-up, since the builder's layout already has a standard
    // table. The sign-on text is stored with a bare LF, which makes it a test of the line ends as
    // well.
    ImageBuilder image;
    image.itemTable({{item::DEC_BYTE, 0x1000, 6}, {item::STRING, 0x1010, 20}})
        .text(0x1010, "Sign-on\n")
        .groupTable({kHiddenXmode,
                     {.name = "PANEL", .flags = kExported | kValuesOnly, .headerBytes = 10,
                      .entryCount = 1, .valueTable = 0x1040}})
        .fontOffsets({kNone, kNone, kNone, kNone, kNone, 0x1100, kNone, kNone, kNone});
    return image;
}

TEST_F(ExportFrame, SelectionsChooseTheSections) {
    const struct {
        const char* option;
        std::vector<std::string> headings;
    } cases[] = {
        {"-ba", {"DEC_BYTE", "STRING", "PANEL", "PARM", "FONT", "END_OEM_DATA"}},
        {"-b", {"DEC_BYTE", "STRING", "PANEL", "END_OEM_DATA"}},
        {"-bp", {"PARM", "END_OEM_DATA"}},
        {"-bf", {"FONT", "END_OEM_DATA"}},
        {"-bq", {"END_OEM_DATA"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        // The cases run in one directory, so each export replaces the file of the one before. The
        // selections get shorter on the whole, and a heading left from an earlier file would
        // appear in the list.
        ASSERT_EQ(exportImage(fullImage(), c.option), err::ok);
        EXPECT_EQ(headings(dataText()), c.headings);
        EXPECT_TRUE(dataText().ends_with(kEndLine));
    }
}

TEST_F(ExportFrame, EveryLineEndsWithCrLf) {
    ASSERT_EQ(exportImage(fullImage(), "-ba"), err::ok);
    const std::string raw = readFile(kData);
    // The standard parameter table alone gives 29 * 72 = 2088 lines, so this limit shows that a
    // full file was read before the counts are compared.
    EXPECT_GT(occurrences(raw, "\n"), 2000u);
    // Every LF is part of a CR LF pair if the two counts agree. The next check adds that no CR
    // stands outside such a pair.
    EXPECT_EQ(occurrences(raw, "\r\n"), occurrences(raw, "\n"));
    EXPECT_EQ(occurrences(raw, "\r"), occurrences(raw, "\n"));
}

TEST_F(ExportFrame, ProgressOfAFullExport) {
    ASSERT_EQ(exportImage(fullImage(), "-ba"), err::ok);
    EXPECT_EQ(progressText(),
              "10% Done.   20% Done.   35% Done.   47% Done.   60% Done.   63% Done.   66% Done.   "
              "70% Done.   73% Done.   76% Done.   80% Done.   83% Done.   86% Done.   90% Done.   "
              "90% Done.   100% Done.   DATA.TXT has been successfully exported.\n");

    // On a terminal every step, and the success line, is written at the first position.
    FakePlatform terminal;
    terminal.cursor = {1, 5};
    ASSERT_EQ(runKesta(terminal, {"-ba", kData, kBios}), err::ok);
    // The 17 moves are the 16 percentages listed above and the success line. A change in the
    // number of steps has to be made in both places.
    EXPECT_EQ(terminal.moves, std::vector<CursorPos>(17, CursorPos {1, 5}));
}

// ------------------------------------------------------------- safe output

struct FailureCase {
    const char* what;
    // A function rather than the bytes, so that the image is built when its case runs and a
    // failure inside the builder is reported under the name of that case.
    std::function<std::vector<std::uint8_t>()> file;
    const char* option;
    // The free space that the fake platform reports, in bytes. An empty value means that it could
    // not be found out, which is an error of its own and not the same as 0.
    std::optional<std::uint64_t> free;
    ErrorCode code;
};

// Applies one change to a default image, so that each case shows just what is wrong with its file.
std::vector<std::uint8_t> built(const std::function<void(ImageBuilder&)>& change) {
    ImageBuilder image;
    change(image);
    return image.build();
}

TEST_F(ExportSafety, AFailedExportLeavesNoDataFile) {
    const std::optional<std::uint64_t> plenty = 10'000'000;
    std::vector<GroupRecord> allSlots;
    for (const char* name : {"XMODE", "PANEL", "UNLOCK", "HW", "POST"})
        allSlots.push_back({.name = name, .flags = kExported | kValuesOnly});
    // Adds G5 to G19 and then G5 once more: 21 records with 20 different names, as in the test of
    // the group writer above.
    for (int i = 5; i <= 20; ++i)
        allSlots.push_back({.name = "G" + std::to_string(i == 20 ? 5 : i), .flags = kExported | kValuesOnly});

    const FailureCase cases[] = {
        {"no 55h AAh", [] { return built([](ImageBuilder& b) { b.byte(0, 0); }); }, "-ba", plenty,
         err::notBiosBinary},
        {"no maker signature", [] { return built([](ImageBuilder& b) { b.withoutSignature(); }); },
         "-ba", plenty, err::notMovaraBios},
        {"shorter than a block",
         [] {
             auto bytes = ImageBuilder().build();
             bytes.resize(1000);
             return bytes;
         },
         "-ba", plenty, err::biosFileRead},
        {"group table without XMODE",
         [] { return built([](ImageBuilder& b) { b.groupTable({{.name = "PANEL"}}); }); }, "-ba",
         plenty, err::badConfigTable},
        {"header bytes below the fields",
         [] {
             return built([](ImageBuilder& b) {
                 // 9 header bytes are one fewer than the five PANEL words cover. This is noticed
                 // after the fields have been written, so the case fails in the middle of an
                 // export and not before it.
                 b.groupTable({kHiddenXmode,
                               {.name = "PANEL", .flags = kExported | kValuesOnly, .headerBytes = 9,
                                .entryCount = 1, .valueTable = 0x1000}});
             });
         },
         "-b", plenty, err::badConfigTable},
        {"all 20 group slots taken",
         [&] { return built([&](ImageBuilder& b) { b.groupTable(allSlots); }); }, "-ba", plenty,
         err::badConfigTable},
        {"unknown chip", [] { return built([](ImageBuilder& b) { b.chipList({"RX2140"}); }); },
         "-ba", plenty, err::badOemData},
        {"unknown item type",
         [] { return built([](ImageBuilder& b) { b.itemTable({{0x42, 0x1000, 1}}); }); }, "-ba",
         plenty, err::badOemData},
        {"extended mode count differs",
         [] {
             return built([](ImageBuilder& b) {
                 b.parameterBlock(b.layout().standardParm, b.layout().extendedParm, 1);
             });
         },
         "-ba", plenty, err::extendedModeCount},
        {"no space for any file", [] { return ImageBuilder().build(); }, "-b", 20000,
         err::diskForAny},
        {"no space for all", [] { return ImageBuilder().build(); }, "-ba", 330000, err::diskForAll},
        {"no space for the parameters", [] { return ImageBuilder().build(); }, "-bp", 50000,
         err::diskForParameters},
        {"no space for the fonts", [] { return ImageBuilder().build(); }, "-bf", 259999,
         err::diskForFonts},
        {"free space unknown", [] { return ImageBuilder().build(); }, "-ba", std::nullopt,
         err::diskQuery},
    };
    const std::string old = "REM\tan older data file\r\n";
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::uint8_t> bios = c.file();
        // Each case runs without and with an older data file, since a failed export must neither
        // create a file nor change one that is there.
        for (bool existing : {false, true}) {
            std::filesystem::remove(kData);
            if (existing) writeFile(kData, old);
            writeBytes(kBios, bios);
            // A new platform for each run keeps the free space and the console text of one case
            // out of the next.
            FakePlatform run;
            run.free = c.free;
            EXPECT_EQ(runKesta(run, {c.option, kData, kBios}), c.code) << run.console;
            if (existing) {
                EXPECT_EQ(readFile(kData), old);
                EXPECT_EQ(files(), (std::vector<std::string> {kData, kBios}));
            } else {
                EXPECT_EQ(files(), std::vector<std::string> {kBios});
            }
            // The BIOS file is only a source in an export, so it must come out unchanged whatever
            // the error.
            EXPECT_EQ(test::readBytes(kBios), bios);
        }
    }
}

TEST_F(ExportSafety, AWriteFailureGives19) {
    // On Linux every write to this device fails with "no space left", which gives a real write
    // error without filling a disk. Systems without it skip the test.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    writeBytes(kBios, fullImage().build());
    EXPECT_EQ(runKesta(platform, {"-ba", "/dev/full", kBios}), err::writeError);
    EXPECT_NE(platform.console.find("Error: File write error.\a\n"), std::string::npos);
    EXPECT_EQ(files(), std::vector<std::string> {kBios});
}

TEST_F(ExportSafety, TheBiosFileIsNeverTheDataFile) {
    // The export comes first so that DATA.TXT is a real data file when the names are swapped
    // below; it must survive that run as well.
    ASSERT_EQ(exportImage(fullImage(), "-ba"), err::ok);
    const std::string data = readFile(kData);
    const auto bios = test::readBytes(kBios);

    // The names swapped: the BIOS, named as the data file, is binary data and never replaced.
    EXPECT_EQ(runKesta(platform, {"-b", kBios, kData}), err::dataFileOpen);
    EXPECT_EQ(readFile(kData), data);
    EXPECT_EQ(test::readBytes(kBios), bios);

    // The same file under one name, another spelling or another link.
    std::filesystem::create_hard_link(kBios, "LINK.TXT");
    // The three names differ as text but lead to one file. The hard link has nothing in its path
    // that points to the BIOS, so comparing names, even after tidying the paths, would not find
    // it.
    for (const char* name : {"VGABIOS.BIN", "./VGABIOS.BIN", "LINK.TXT"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(runKesta(platform, {"-b", name, kBios}), err::dataFileOpen);
        EXPECT_EQ(test::readBytes(kBios), bios);
    }
    // The link is removed so that the listing at the end holds just the expected names. The BIOS
    // file keeps its content, as only one of its two names goes.
    std::filesystem::remove("LINK.TXT");

    // A directory in place of the data file is refused with the same error, and nothing may be
    // left behind in it or beside it.
    std::filesystem::create_directory("OUT");
    EXPECT_EQ(runKesta(platform, {"-b", "OUT", kBios}), err::dataFileOpen);
    EXPECT_TRUE(std::filesystem::is_empty("OUT"));
    EXPECT_EQ(files(), (std::vector<std::string> {kData, "OUT", kBios}));
}

}  // namespace
}  // namespace kesta
