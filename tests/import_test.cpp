// The import run as a whole: data files exported from built images and read back, edited
// values and where they land, every error of the data file with its console report, the
// reader's tolerances and the progress line.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "datafile/values.h"
#include "app/run.h"
#include "core/error_code.h"
#include "support/files.h"
#include "support/import_bios.h"
#include "support/in_memory.h"

namespace kesta {
namespace {

using test::BiosSpec;
using test::buildBios;
using test::BuiltBios;
using test::FakePlatform;
using test::GroupSpec;
using test::ItemSpec;
using test::TempDir;
namespace item = build::item;

using Bytes = std::vector<std::uint8_t>;
using Changes = std::map<std::size_t, int>;

// Builds BIOS images from BiosSpec descriptions, exports each to a data file, changes that text
// where a test asks for it, imports it and compares the image with an expected copy byte by byte.
// Workspace runs the program on real files and keeps its console and standard error;
// test::MemoryBios takes the same path without files. DataText makes the edits with a cursor that
// only moves forward, so edits must follow the order of the export. importChanges() judges the
// resulting image, and tables of cases feed the round trip, error and warning tests. An export has
// to come before dataText() is read, and an import changes the BIOS that later steps see.
const std::string kSample = KESTA_BINARY_DIR "/VGABIOS.BIN";

// What one run leaves behind. The two streams are kept apart because warnings go to standard error
// while the banner, the progress figures and the error reports go to the console, and the tests
// compare each of them exactly.
struct Outcome {
    ErrorCode status = err::ok;
    std::string console;
    std::string errors;  // standard error
};

// A BIOS binary file and a data file side by side in a temporary directory.
class Workspace {
public:
    // The member initialisers have already made the directory and both paths when this body writes
    // the image. The data file does not exist until exportAll() or setData() makes it.
    explicit Workspace(const Bytes& bios) { test::writeBytes(bios_, bios); }
    const std::string& bios() const { return bios_; }
    // Reads the file anew at each call, so it shows the state after the latest import; a test that
    // needs the old bytes must keep its own copy.
    Bytes biosBytes() const { return test::readBytes(bios_); }
    std::string dataText() const { return test::readFile(data_); }
    void setData(std::string_view text) const { test::writeFile(data_, text); }
    // Puts an image back after an import, which has set the configured mark and the checksum. A
    // second import then starts from the same bytes as the first.
    void restore(const Bytes& bios) const { test::writeBytes(bios_, bios); }
    // Lets a test see that a refused import leaves no further file beside the two it was given.
    std::vector<std::string> files() const { return dir_.entries(); }
    const std::string& dataFile() const { return data_; }

    // Each run gets a FakePlatform of its own, so the console and error text hold this run alone
    // and not what an earlier export printed. The argument order is option, data file, BIOS file,
    // for the export as for the import.
    Outcome run(const std::string& option) const {
        FakePlatform platform;
        Outcome out;
        out.status = test::runKesta(platform, {option, data_, bios_});
        out.console = platform.console;
        out.errors = platform.errors;
        return out;
    }
    Outcome exportAll() const { return run("-ba"); }
    Outcome import() const { return run("-i"); }

private:
    // Must stay the first member: the two paths below are initialised from it, and members are
    // initialised in the order of their declaration.
    TempDir dir_;
    std::string bios_ = dir_.file("bios.bin");
    std::string data_ = dir_.file("data.txt");
};

// Byte 2 of the image holds its length in blocks of 512 bytes, of which the low seven bits are
// used: 40h gives 64 * 512 = 32768. A size byte of 80h leaves 0 in those bits and stands for the
// full 65536 bytes.
std::size_t imageSizeOf(const Bytes& image) {
    std::size_t size = (image[2] & 0x7Fu) * 512u;
    return size == 0 ? 0x10000 : size;
}

// The bytes that differ from `expected` after an import, other than the configured mark and
// the checksum byte, which are checked here: every import sets bit 7 of byte 56 and makes the
// image's bytes add up to 0.
Changes importChanges(const Bytes& expected, const Bytes& after) {
    // Maps the offset of each unexpected byte to the value found there, so a failure prints where
    // the import went wrong. A test passes either the old image or a copy with its edits applied,
    // and expects an empty map; a test may also list the changes it wants.
    Changes changes;
    EXPECT_EQ(after.size(), expected.size());
    // Images of different length cannot be compared by offset, and with fewer than 57 bytes there
    // is no byte 56 to look at. The length mismatch has already been reported as a failure above.
    if (after.size() != expected.size() || after.size() < 57) return changes;
    const std::size_t size = imageSizeOf(expected);
    // The other seven bits must come through unchanged: 12h has to become 92h, not 80h.
    EXPECT_EQ(after[56], expected[56] | 0x80) << "configured mark";
    std::uint8_t sum = 0;
    // The sum covers the image and not the whole file. With a file of 33000 bytes and an image of
    // 32768, the last 232 bytes take no part in the checksum.
    for (std::size_t i = 0; i < size && i < after.size(); ++i)
        sum = static_cast<std::uint8_t>(sum + after[i]);
    EXPECT_EQ(sum, 0) << "checksum";
    // Goes over the whole file, so that a write behind the image's end shows up as well. The
    // checksum byte is the image's last one, at size - 1, which need not be the file's last.
    for (std::size_t i = 0; i < after.size(); ++i)
        if (i != 56 && i != size - 1 && after[i] != expected[i]) changes[i] = after[i];
    return changes;
}

// Writes text over the expected image, including any NUL the view holds. There is no bounds check:
// at + text.size() must not pass the end of the image.
void poke(Bytes& image, std::size_t at, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) image[at + i] = static_cast<std::uint8_t>(text[i]);
}

// What the console shows after the last progress figure.
std::string afterProgress(const std::string& console) {
    // Searches from the end, since each progress figure ends with the same words and only what
    // follows the last one is the report. A console without any figure comes back whole, banner
    // included.
    constexpr std::string_view kDone = "% Done.   ";
    std::size_t at = console.rfind(kDone);
    return at == std::string::npos ? console : console.substr(at + kDone.size());
}

// Counts line feeds, so a last line without one is not counted. The number of a line is therefore
// the count of the text in front of it plus 1.
std::size_t lines(std::string_view text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Takes the banner from the program's own printing function, so the progress tests compare whole
// consoles without holding a copy of its wording.
std::string banner() {
    FakePlatform platform;
    printBanner(platform);
    return platform.console;
}

// Builds the piped form of the progress line, where the figures simply follow each other: {10, 12}
// gives "10% Done.   12% Done.   ".
std::string progress(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out += std::to_string(v) + "% Done.   ";
    return out;
}

// A data file as LF text, edited line by line: `after` moves past an anchor, `set` replaces
// the n-th following line that begins with a prefix.
class DataText {
public:
    // Changes the export's CR LF to LF, so that anchors and prefixes can be written with a plain
    // \n; dos() turns the text back before it is imported.
    explicit DataText(const std::string& text) : text_(test::unixText(text)) {}

    // Leaves the cursor just behind the anchor. An anchor ending in \n puts it at the start of a
    // line, which set() and line() then take into account; an anchor ending inside a line makes
    // them start with the next one.
    DataText& after(std::string_view anchor) {
        std::size_t at = text_.find(anchor, cursor_);
        // A missing anchor throws, which fails the test. Going on quietly would leave the data
        // file unedited and could let a test pass that changed nothing.
        if (at == std::string::npos)
            throw std::runtime_error("no '" + std::string(anchor) + "' in the data file");
        cursor_ = at + anchor.size();
        return *this;
    }
    // Replaces a line up to its line feed, which stays. The cursor then stands at the end of the
    // new line, so a following set() with the same prefix takes the next matching line: two calls
    // with the bracket prefix in a supplement font change first the character code and then the
    // first glyph row.
    DataText& set(std::string_view prefix, std::string_view line, int nth = 1) {
        std::size_t at = lineStarting(prefix, nth);
        text_.replace(at, text_.find('\n', at) - at, line);
        cursor_ = at + line.size();
        return *this;
    }
    // The n-th following line that begins with prefix; the cursor stops in front of it.
    std::string line(std::string_view prefix, int nth = 1) {
        // Because the cursor ends in front of the line found, a set() with the same prefix and no
        // count replaces exactly this line. setValue() and the register edits rely on that.
        std::size_t at = lineStarting(prefix, nth);
        cursor_ = at;
        return text_.substr(at, text_.find('\n', at) - at);
    }
    // Replaces everything from the cursor up to the next `end`.
    DataText& replaceUntil(std::string_view end, std::string_view with) {
        // The text `end` itself is kept, and the cursor stops between the inserted text and it.
        // The search takes the first occurrence, even in the middle of a line, so `end` must not
        // occur in the text to be replaced.
        std::size_t at = text_.find(end, cursor_);
        if (at == std::string::npos)
            throw std::runtime_error("no '" + std::string(end) + "' after the anchor");
        text_.replace(cursor_, at - cursor_, with);
        cursor_ += with.size();
        return *this;
    }
    std::string dos() const { return test::dosText(text_); }

private:
    // Finds the n-th line from the cursor on that begins with prefix and gives its offset. set()
    // and line() share it, so both count lines in the same way and both throw when there are too
    // few.
    std::size_t lineStarting(std::string_view prefix, int nth) {
        std::size_t at = cursor_;
        // A cursor inside a line means that the line was already used, by an anchor or by an
        // earlier set(), so the search begins with the next one. At offset 0 or right behind a
        // line feed the current line still counts.
        if (at != 0 && text_[at - 1] != '\n') at = nextLine(at);
        // The count goes down only for lines that match, since the comparison comes first in the
        // condition: with nth 3, the first two matches bring it to 1 and the third to 0.
        for (; at < text_.size(); at = nextLine(at))
            if (text_.compare(at, prefix.size(), prefix) == 0 && --nth == 0) return at;
        throw std::runtime_error("no line '" + std::string(prefix) + "' after the anchor");
    }

    // Gives the text's size when no line feed is left, which ends the search loop in
    // lineStarting().
    std::size_t nextLine(std::size_t at) const {
        at = text_.find('\n', at);
        return at == std::string::npos ? text_.size() : at + 1;
    }

    std::string text_;
    // Each edit continues from here and none moves it back, so a chain has to name its places in
    // the order in which the export writes them.
    std::size_t cursor_ = 0;
};

// ---------------------------------------------------------------- fixtures

// Every item type (with further values of each), both kinds of further strings, a register
// group in every layout, parameter tables and every font kind.
BiosSpec fullSpec() {
    // The tests find items and groups of this specification by index, through FullItem and
    // FullGroup. Append new entries at the end, or adjust those enumerations along with them.
    BiosSpec s;
    // The counts go beyond the named values where a test needs further ones: eight DEC_BYTE values
    // are six named ones and OTHER_DEC_BYTE_01 and 02. Of the three STRING entries the first is
    // the sign-on message and the others are further strings, the last one with no text given.
    s.items = {{.type = item::BIN_BYTE, .count = 3},
               {.type = item::BIN_WORD, .count = 2},
               {.type = item::DEC_BYTE, .count = 8},
               {.type = item::DEC_WORD, .count = 2},
               {.type = item::HEX_BYTE, .count = 8},
               {.type = item::HEX_WORD, .count = 3},
               {.type = item::Y_OR_N, .count = 3},
               {.type = item::STRING, .count = 40, .text = "Sign-on line 1\r\nLine 2\r\n"},
               {.type = item::STRING, .count = 24, .text = "Revision A1"},
               {.type = item::STRING, .count = 16}};
    // Sixteen of the seventeen groups are exported. HIDDEN is the exception:
    // expectSectionsWritten() passes it over, and the progress test counts sixteen group sections.
    s.groups = {
        {.name = "XMODE", .kind = 0x04, .split = true, .headerBytes = 15, .entries = 3, .registers = 4},
        {.name = "PANEL", .kind = 0x00, .split = true, .headerBytes = 12, .entries = 2, .registers = 3},
        {.name = "UNLOCK", .kind = 0x00, .split = false, .headerBytes = 0, .entries = 1, .registers = 3},
        {.name = "HW", .kind = 0x10, .split = false, .headerBytes = 0, .entries = 2, .registers = 2},
        {.name = "POST", .kind = 0x0C, .split = true, .headerBytes = 1, .entries = 2, .registers = 3},
        {.name = "G04I", .kind = 0x04, .split = false, .headerBytes = 2, .entries = 2, .registers = 3},
        {.name = "G08S", .kind = 0x08, .split = true, .headerBytes = 1, .entries = 2, .registers = 2},
        {.name = "G08I", .kind = 0x08, .split = false, .headerBytes = 0, .entries = 1, .registers = 2},
        {.name = "G10S", .kind = 0x10, .split = true, .headerBytes = 3, .entries = 1, .registers = 2},
        {.name = "G14I", .kind = 0x14, .split = false, .headerBytes = 1, .entries = 2, .registers = 2},
        {.name = "G14S", .kind = 0x14, .split = true, .headerBytes = 0, .entries = 1, .registers = 3},
        {.name = "G18I", .kind = 0x18, .split = false, .headerBytes = 0, .entries = 1, .registers = 2},
        {.name = "G18S", .kind = 0x18, .split = true, .headerBytes = 2, .entries = 2, .registers = 2},
        {.name = "G1C", .kind = 0x1C, .split = false, .headerBytes = 2, .entries = 2, .registers = 2},
        {.name = "G80S", .kind = 0x80, .split = true, .headerBytes = 1, .entries = 2, .registers = 3},
        {.name = "clock", .kind = 0x04, .split = true, .headerBytes = 3, .entries = 1, .registers = 2},
        {.name = "HIDDEN", .headerBytes = 2, .entries = 1, .registers = 2, .exported = false},
    };
    return s;
}
// Indexes into the groups of fullSpec(), and only of that specification. The gaps in the numbers
// are groups that no edit touches, such as UNLOCK at 2 and HW at 3.
enum FullGroup : std::size_t { xmodeGroup, panelGroup, postGroup = 4, g1cGroup = 13, g80Group = 14 };
// Indexes into the items of fullSpec(), in the same order. The last STRING entry, at index 9, has
// no name here.
enum FullItem : std::size_t {
    binBytes, binWords, decBytes, decWords, hexBytes, hexWords, yesNo, signOn, otherString
};

constexpr std::array<bool, test::kFonts> kNoFonts{};

// A few values and a PANEL group; of the fonts only the two supplement fonts, the first with
// three records, so that the font errors need short data files.
BiosSpec smallSpec(std::uint16_t signOnCount = 80) {
    // Tests change single entries of this specification by index: items[2] is HEX_BYTE, items[4]
    // the sign-on message and groups[1] PANEL. The parameter sets the room for the message, 80
    // bytes unless a case needs a tight or an oversized entry.
    BiosSpec s;
    s.items = {{.type = item::BIN_BYTE, .count = 1},
               {.type = item::BIN_WORD, .count = 1},
               {.type = item::HEX_BYTE, .count = 6},
               {.type = item::Y_OR_N, .count = 2},
               {.type = item::STRING, .count = signOnCount, .text = "HI\r\n"}};
    // Eleven header bytes are the ten of PANEL's named fields and one more, which the data file
    // calls PANEL_OTHER_BYTE_01. The two registers settle where the error cases must have their
    // ERXX line: after two register lines, neither earlier nor later.
    s.groups = {
        test::noXmodeEntries(),
        {.name = "PANEL", .kind = 0x00, .split = true, .headerBytes = 11, .entries = 1, .registers = 2}};
    s.fonts = kNoFonts;
    s.fonts[test::f8x14s] = true;
    s.fonts[test::f8x16s] = true;
    return s;
}

// Indexed by an item's type code, which runs from 1 to 8; the empty text at 0 fills the place of a
// code that no item has.
constexpr std::array<std::string_view, 9> kTypeKeywords = {
    "", "BIN_BYTE", "BIN_WORD", "DEC_BYTE", "DEC_WORD", "HEX_BYTE", "HEX_WORD", "Y_OR_N", "STRING"};
// Must keep the order of the font indexes in test, because expectSectionsWritten() reads a
// specification's font flags and these names with the same index.
constexpr std::array<std::string_view, test::kFonts> kFontKeywords = {
    "FONT_8X14N", "FONT_8X8",   "FONT_8X8H",  "FONT_8X14S", "FONT_8X16N",
    "FONT_8X16S", "FONT_8X16B", "FONT_8X19N", "FONT_8X19B"};

// A round trip proves little about sections that the export left out.
void expectSectionsWritten(const BiosSpec& spec, const std::string& data) {
    // Looks for the heading of each type that has values. An entry with a count of 0 promises no
    // section, so it is passed over; the same holds for groups without entries and for fonts that
    // are switched off.
    for (const ItemSpec& i : spec.items) {
        const std::string heading = "%%%\t" + std::string(kTypeKeywords[i.type]) + " \r\n";
        if (i.count != 0) {
            EXPECT_NE(data.find(heading), std::string::npos) << heading;
        }
    }
    for (const GroupSpec& g : spec.groups) {
        // The text searched is the export as written, so the headings are compared with their CR
        // LF. Ending the pattern with the line end keeps a longer name from matching.
        const std::string config = g.name + "_CONFIG_TABLE:\r\n";
        if (g.exported && g.entries != 0) {
            EXPECT_NE(data.find(config), std::string::npos) << config;
        }
    }
    for (std::size_t f = 0; f < test::kFonts; ++f) {
        const std::string block = std::string(kFontKeywords[f]) + ":\r\n";
        if (spec.fonts[f]) {
            EXPECT_NE(data.find(block), std::string::npos) << block;
        }
    }
}

// ---------------------------------------------------------------- round trips

struct RoundTripCase {
    // Becomes part of the GoogleTest name, so it may hold only letters, digits and underscores and
    // must differ from the other cases' names.
    std::string name;
    BiosSpec spec;
};

// Gives three groups the same layout and varies what surrounds the registers: XMODE has 15 header
// bytes, PANEL has 12, of which two lie behind its named fields, and EXTRA has none at all.
BiosSpec withGroupsOfKind(std::uint8_t kind, bool split) {
    BiosSpec s;
    s.items = {{.type = item::HEX_BYTE, .count = 7}};
    s.groups = {
        {.name = "XMODE", .kind = kind, .split = split, .headerBytes = 15, .entries = 2, .registers = 2},
        {.name = "PANEL", .kind = kind, .split = split, .headerBytes = 12, .entries = 2, .registers = 3},
        {.name = "EXTRA", .kind = kind, .split = split, .headerBytes = 0, .entries = 1, .registers = 4},
    };
    s.fonts = kNoFonts;
    // Gives each layout a seed of its own: kind 04h makes 15 inline and 16 split, kind 08h makes
    // 23 and 24. The cases then do not all run on the same contents.
    s.seed = kind * 2u + (split ? 1u : 0u) + 7u;
    return s;
}

std::vector<RoundTripCase> roundTripCases() {
    std::vector<RoundTripCase> cases;
    cases.push_back({"EveryItemTypeGroupLayoutAndFont", fullSpec()});
    BiosSpec big = fullSpec();
    // The largest file in the table, with its own seed so that its contents are not just those of
    // the first case in a longer file.
    big.fileSize = 65536;
    big.seed = 99;
    cases.push_back({"SixtyFourKilobyteImage", big});
    BiosSpec trailing = fullSpec();
    trailing.fileSize = 33000;  // 232 bytes after the last whole block are never loaded
    cases.push_back({"FileLongerThanItsBlocks", trailing});

    struct Kind {
        const char* name;
        std::uint8_t kind;
        bool split;
    };
    // Runs each kind through withGroupsOfKind(). Kinds 0Ch and 80h appear only split and 1Ch only
    // inline, as they do in fullSpec(); the names say Inline or Split where a kind comes both
    // ways.
    for (const Kind& k : {Kind{"Layout00Inline", 0x00, false}, Kind{"Layout00Split", 0x00, true},
                          Kind{"Layout04Inline", 0x04, false}, Kind{"Layout04Split", 0x04, true},
                          Kind{"Layout08Inline", 0x08, false}, Kind{"Layout08Split", 0x08, true},
                          Kind{"Layout0C", 0x0C, true}, Kind{"Layout10Inline", 0x10, false},
                          Kind{"Layout10Split", 0x10, true}, Kind{"Layout14Inline", 0x14, false},
                          Kind{"Layout14Split", 0x14, true}, Kind{"Layout18Inline", 0x18, false},
                          Kind{"Layout18Split", 0x18, true}, Kind{"Layout1C", 0x1C, false},
                          Kind{"Layout80Split", 0x80, true}})
        cases.push_back({k.name, withGroupsOfKind(k.kind, k.split)});

    // Spreads the 24 HEX_BYTE values over four entries of 8, 0, 7 and 9 with other types between
    // them. The numbering of the values must run on across entries, past an empty one and past
    // those of another type.
    BiosSpec several;
    several.items = {{.type = item::HEX_BYTE, .count = 8}, {.type = item::DEC_BYTE, .count = 6},
                     {.type = item::HEX_BYTE, .count = 0}, {.type = item::HEX_BYTE, .count = 7},
                     {.type = item::HEX_WORD, .count = 2}, {.type = item::HEX_BYTE, .count = 9},
                     {.type = item::HEX_WORD, .count = 1}};
    several.fonts = kNoFonts;
    cases.push_back({"SeveralEntriesOfOneType", several});

    // Puts strings on both sides of another type and a bracketed word inside a string. "v1.0
    // [beta]" has 11 characters, which with the NUL fill its entry of 12, and its inner brackets
    // must not be mistaken for those around the value.
    BiosSpec strings;
    strings.items = {{.type = item::STRING, .count = 40},
                     {.type = item::STRING, .count = 12, .text = "v1.0 [beta]"},
                     {.type = item::HEX_BYTE, .count = 6},
                     {.type = item::STRING, .count = 30},
                     {.type = item::STRING, .count = 5, .text = "abc"}};
    strings.fonts = kNoFonts;
    cases.push_back({"FurtherStrings", strings});

    // Here the entries end before the list of names does: five HEX_BYTE values leave nothing for
    // USER_OPTION_6. Export and import must both stop at the count of the BIOS and not at the last
    // known name.
    BiosSpec fewer;
    fewer.items = {{.type = item::DEC_BYTE, .count = 3},
                   {.type = item::HEX_BYTE, .count = 5},
                   {.type = item::Y_OR_N, .count = 1},
                   {.type = item::BIN_WORD, .count = 1}};
    fewer.fonts = kNoFonts;
    cases.push_back({"FewerValuesThanNames", fewer});

    // Group names that only the BIOS supplies, one in lower case and one mixed, must be recognized
    // again when the import reads their headings.
    BiosSpec lower;
    lower.items = {{.type = item::BIN_BYTE, .count = 1}};
    lower.groups = {
        test::noXmodeEntries(),
        {.name = "clock", .kind = 0x04, .split = true, .headerBytes = 3, .entries = 2, .registers = 3},
        {.name = "Mixed", .kind = 0x00, .split = false, .headerBytes = 0, .entries = 1, .registers = 2}};
    lower.fonts = kNoFonts;
    cases.push_back({"LowerCaseBiosOnlyGroups", lower});

    BiosSpec noFont = fullSpec();
    noFont.fonts = kNoFonts;
    cases.push_back({"NoFont", noFont});

    // The first STRING entry has no room, so the sign-on message cannot simply be taken to lie in
    // the first entry of that type.
    BiosSpec emptyFirst;
    emptyFirst.items = {{.type = item::STRING, .count = 0},
                        {.type = item::STRING, .count = 40},
                        {.type = item::STRING, .count = 20}};
    emptyFirst.fonts = kNoFonts;
    cases.push_back({"FirstStringEntryEmpty", emptyFirst});

    BiosSpec single;
    single.singleChip = true;
    single.items = {{.type = item::HEX_BYTE, .count = 6}, {.type = item::STRING, .count = 60}};
    single.fonts = kNoFonts;
    cases.push_back({"SingleChipList", single});

    // Takes the small specification for its two supplement fonts and sets a record count of its
    // own for the 8x16 one, so that both fonts hold records here.
    BiosSpec supplements = smallSpec();
    supplements.records8x16s = 2;
    cases.push_back({"SupplementFontsOnly", supplements});
    return cases;
}

// GoogleTest finds this function by the type of its argument and prints the name; without it a
// failure would show the raw bytes of the structure.
void PrintTo(const RoundTripCase& c, std::ostream* out) { *out << c.name; }

class RoundTrip : public testing::TestWithParam<RoundTripCase> {};

// In memory; the sample image's round trip below runs the program on files.
TEST_P(RoundTrip, ChangesOnlyTheMarkAndTheChecksum) {
    // Four steps that depend on each other: build, export, check the exported sections, import.
    // The check stands in front of the import because an export that left a section out would
    // still come back without a change and so pass the comparison.
    const BiosSpec& spec = GetParam().spec;
    const BuiltBios bios = buildBios(spec);
    test::MemoryBios w(bios.bytes);
    ASSERT_EQ(w.exportAll(), err::ok);
    expectSectionsWritten(spec, w.dataText());
    test::WarningLines warnings;
    ASSERT_EQ(w.import(&warnings), err::ok);
    EXPECT_EQ(importChanges(bios.bytes, w.biosBytes()), Changes{});
    EXPECT_EQ(warnings.lines, "");  // an unedited export is imported as it was typed
}

INSTANTIATE_TEST_SUITE_P(RoundTripImages, RoundTrip, testing::ValuesIn(roundTripCases()),
                         [](const testing::TestParamInfo<RoundTripCase>& param) { return param.param.name; });

TEST(RoundTrip, SampleImage) {
    // The sample is produced by the build, so the test is skipped rather than failed where the
    // image is not there.
    if (!test::exists(kSample)) GTEST_SKIP() << "no sample image at " << kSample;
    const Bytes sample = test::readBytes(kSample);
    Workspace w(sample);
    ASSERT_EQ(w.exportAll().status, err::ok);
    const Outcome imported = w.import();
    ASSERT_EQ(imported.status, err::ok) << imported.console;
    EXPECT_EQ(importChanges(sample, w.biosBytes()), Changes{});
    EXPECT_EQ(imported.errors, "");
}

// Further items are numbered unsigned past 32767 (the 32768th is _32768, never _-32768); the
// import's report names them the same way, so an unedited export gives no warning.
TEST(RoundTrip, FurtherItemsBeyond32767GiveNoWarning) {
    // The 32800 values take more than 32768 bytes, which is why the file has to be 65536 bytes
    // long. The few named values come off that number and still leave a further item with the
    // number 32768, the first that a signed 16-bit counter would show as negative.
    BiosSpec spec;
    spec.fileSize = 65536;
    spec.items = {{.type = item::HEX_BYTE, .count = 32800}};
    spec.fonts = kNoFonts;
    const BuiltBios bios = buildBios(spec);
    test::MemoryBios w(bios.bytes);
    ASSERT_EQ(w.exportAll(), err::ok);
    // Makes sure that the numbering really got past the limit; without this the search for a minus
    // sign below would prove nothing.
    ASSERT_NE(w.dataText().find("OTHER_HEX_BYTE_32768=["), std::string::npos);
    EXPECT_EQ(w.dataText().find("OTHER_HEX_BYTE_-"), std::string::npos);
    test::WarningLines warnings;
    ASSERT_EQ(w.import(&warnings), err::ok);
    EXPECT_EQ(warnings.lines, "");
}

// What an editor that takes CR, LF and CR LF each as a line end saves: CR LF everywhere.
std::string resavedByEditor(const std::string& text) {
    // Copies the text and writes CR LF for each line end found. A lone CR counts as an end too, so
    // "A\r\r\nB" becomes two line ends between A and B, which is how a message would gain empty
    // lines.
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            // Steps over the LF of a CR LF pair, or the pair would be written as two line ends.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += "\r\n";
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// The sign-on message's lines reach the data file with one line end each, so an editor that
// rewrites the line ends leaves the message as it was.
TEST(RoundTrip, AnExportResavedByAnEditorImportsAsTheExportItself) {
    std::vector<Bytes> images = {buildBios(fullSpec()).bytes};
    if (test::exists(kSample)) images.push_back(test::readBytes(kSample));
    for (const Bytes& bios : images) {
        test::MemoryBios w(bios);
        ASSERT_EQ(w.exportAll(), err::ok);
        const std::string exported = w.dataText();
        ASSERT_NE(exported.find("BEGIN\r\n"), std::string::npos);
        // Equality shows that the export holds no lone CR and no lone LF: each of them would have
        // been turned into a pair.
        EXPECT_EQ(resavedByEditor(exported), exported);
        ASSERT_EQ(w.import(), err::ok);
        // The reference for the two variants below: both must give the same image as the untouched
        // export, mark and checksum included.
        const Bytes fromExport = w.biosBytes();
        // Starts from the original image again, because the import above has already changed the
        // one in w.
        test::MemoryBios resaved(bios);
        resaved.setData(resavedByEditor(exported));
        ASSERT_EQ(resaved.import(), err::ok);
        EXPECT_EQ(resaved.biosBytes(), fromExport);
        // A data file written with CR CR LF in the block, as older exports have it, reads the same.
        std::string older = exported;
        // The block begins behind the 7 characters of BEGIN and its CR LF. The 2 added to the end
        // keep the CR LF of the last text line inside the block, so that this line end gets its
        // extra CR as well.
        const std::size_t begin = older.find("BEGIN\r\n") + 7, end = older.find("\r\nEND\r\n", begin) + 2;
        std::string block = older.substr(begin, end - begin);
        // Puts a CR in front of each CR LF. The step of 3 passes the whole CR CR LF just made; a
        // step of 1 would find the same pair again and the loop would not end.
        for (std::size_t at = 0; (at = block.find("\r\n", at)) != std::string::npos; at += 3) block.insert(at, "\r");
        older.replace(begin, end - begin, block);
        test::MemoryBios old(bios);
        old.setData(older);
        ASSERT_EQ(old.import(), err::ok);
        EXPECT_EQ(old.biosBytes(), fromExport);
    }
}

TEST(RoundTrip, AGroupOfAsManyRegisterValuesAsTheWindowHasBytes) {
    // 127 entries of 516 registers, their values wrapping round the whole window: they read
    // every byte of it and write each back as it was.
    build::ImageBuilder b(65536);
    // A size byte of 80h has 0 in its low seven bits, so the image is taken as 65536 bytes.
    b.sizeByte(0x80);
    // at * 7 alone repeats every 256 bytes in a byte, and at / 256 shifts each page by one: offset
    // 0100h gets 01h where offset 0000h would get 00h. A value read or written exactly one page
    // off is therefore noticed.
    for (std::size_t at = build::kFreeArea; at < b.fileSize(); ++at)
        b.byte(at, static_cast<std::uint8_t>(at * 7 + at / 256));
    // WIDE gets 127 entries of 516 registers, which makes 65532 register lines in the data file.
    // Its values start at 1000h, so the later ones pass the end of the window and continue at its
    // start.
    b.groupTable({{.name = "XMODE", .flags = 0x0C, .headerBytes = 15},
                  {.name = "WIDE", .flags = 0x0D, .headerBytes = 3, .entryCount = 127,
                   .listOrCount = 516, .valueTable = 0x1000}});
    const Bytes bios = b.build();
    Workspace w(bios);
    const Outcome exported = w.exportAll();
    ASSERT_EQ(exported.status, err::ok) << exported.console;
    const std::string text = w.dataText();
    // Counts the lines instead of searching for one of them: an export that stopped early would
    // still import without a change. The registers of this group have no index, so their labels
    // begin with XX.
    std::size_t registerLines = 0;
    for (std::size_t at = text.find("\n\tXX"); at != std::string::npos; at = text.find("\n\tXX", at + 1))
        ++registerLines;
    EXPECT_EQ(registerLines, 127u * 516u);
    const Outcome imported = w.import();
    ASSERT_EQ(imported.status, err::ok) << imported.console;
    EXPECT_EQ(importChanges(bios, w.biosBytes()), Changes{});
}

TEST(RoundTrip, YesOrNoBytesOtherThanZeroAndOneComeBackAsOne) {
    BiosSpec spec;
    spec.items = {{.type = item::Y_OR_N, .count = 5}};
    spec.fonts = kNoFonts;
    BuiltBios bios = buildBios(spec);
    // The place of the first Y_OR_N byte in the image. The chosen values are written there after
    // the build and before MemoryBios takes the image, so the export sees them.
    const std::size_t at = bios.items[0];
    const Bytes stored = {0x00, 0x01, 0xFF, 0x02, 0x80};
    std::copy(stored.begin(), stored.end(), bios.bytes.begin() + static_cast<std::ptrdiff_t>(at));
    test::MemoryBios w(bios.bytes);
    ASSERT_EQ(w.exportAll(), err::ok);
    EXPECT_NE(w.dataText().find("OTHER_YN_01=[Y]\r\nOTHER_YN_02=[Y]\r\nOTHER_YN_03=[Y]\r\n"),
              std::string::npos);
    ASSERT_EQ(w.import(), err::ok);
    // The first two bytes are missing from the list because 00h goes out as N and 01h as Y and
    // both come back the same. FFh, 02h and 80h are exported as Y, and Y is stored as 1.
    EXPECT_EQ(importChanges(bios.bytes, w.biosBytes()), (Changes{{at + 2, 1}, {at + 3, 1}, {at + 4, 1}}));
}

// A sign-on message stored without a final line end is exported with END right behind its last
// characters; the reader then takes END's line and the lines after it as text until the text
// outgrows the entry.
TEST(RoundTrip, SignOnMessageWithoutFinalLineEndFailsAndWritesNothing) {
    // Five characters in an entry of 40 leave the reader room to take several further lines as
    // text before it gives up, so the error appears well below the message.
    BiosSpec spec;
    spec.items = {{.type = item::STRING, .count = 40, .text = "HELLO"}};
    spec.fonts = kNoFonts;
    const BuiltBios bios = buildBios(spec);
    Workspace w(bios.bytes);
    ASSERT_EQ(w.exportAll().status, err::ok);
    const std::string data = test::unixText(w.dataText());
    // Shows HELLO and END on one line. END is recognized at the start of a line only, so HELLOEND
    // does not close the block.
    const std::string block = "CUSTOMER_SIGN_ON_MSG:\nBEGIN\nHELLOEND\n\n\n%%%\tPARM \nREM\t\n";
    const std::size_t at = data.find(block);
    ASSERT_NE(at, std::string::npos) << data.substr(0, 1200);
    // HELLOEND, two empty lines, the PARM heading and a comment take 31 of the 40 bytes; the
    // next comment line does not fit.
    const std::size_t line = lines(std::string_view(data).substr(0, at)) + 8;
    const Outcome imported = w.import();
    EXPECT_EQ(imported.status, err::tooManyStringChars);
    EXPECT_EQ(afterProgress(imported.console), "Error: Too many STRING characters\a\nLine #" +
                                                   std::to_string(line) +
                                                   ": REM\tStandard VGA modes Parameter tables\n\n");
    // The whole image is compared, mark and checksum included: a failed import must not write even
    // those.
    EXPECT_EQ(w.biosBytes(), bios.bytes);
}

// ---------------------------------------------------------------- edits

// Exports `bios`, lets `edit` change the data file, imports it and gives the result, in memory.
Bytes importEdited(const Bytes& bios, const std::function<void(DataText&)>& edit) {
    // Throws instead of using ASSERT, which GoogleTest allows only in functions that return void.
    // An exception ends the calling test as a failure, so the caller can use the returned image
    // without checking a status.
    test::MemoryBios w(bios);
    if (ErrorCode rc = w.exportAll(); rc != err::ok)
        throw std::runtime_error("export failed with " + std::to_string(codeNumber(rc)));
    DataText data(w.dataText());
    edit(data);
    // The edited text goes back with CR LF ends, so that the edit under test is the only
    // difference from the export.
    w.setData(data.dos());
    if (ErrorCode rc = w.import(); rc != err::ok)
        throw std::runtime_error("import failed with " + std::to_string(codeNumber(rc)));
    return w.biosBytes();
}

TEST(ImportEdits, ItemValuesOfEveryType) {
    BuiltBios bios = buildBios(fullSpec());
    Bytes& b = bios.bytes;
    const auto& at = bios.items;
    b[at[yesNo]] = 1;  // so that the edits below change each Y_OR_N byte
    b[at[yesNo] + 1] = 0;
    b[at[yesNo] + 2] = 0;
    // The chain names the lines in the order of the export, section by section. A call that went
    // back to an earlier section would throw, because the cursor does not return.
    const Bytes after = importEdited(b, [](DataText& d) {
        d.set("READ_DIP_SWITCH=", "READ_DIP_SWITCH=[0101-1010]")
            .set("OTHER_BIN_BYTE_02=", "OTHER_BIN_BYTE_02=[1111000011110000]")
            .set("OTHER_BIN_WORD_02=", "OTHER_BIN_WORD_02=[1010-0101 0011-1100]")
            .set("AFTER_POST_COL=", "AFTER_POST_COL=[ff]")
            .set("OTHER_DEC_BYTE_02=", "OTHER_DEC_BYTE_02=[300]")
            .set("OTHER_DEC_WORD_01=", "OTHER_DEC_WORD_01=[-2]")
            .set("USER_OPTION_4=", "USER_OPTION_4=[1ff]")
            .set("OTHER_HEX_WORD_03=", "OTHER_HEX_WORD_03=[BEEF]")
            .set("MOVARA_SIGN_ON_YN=", "MOVARA_SIGN_ON_YN=[N]")
            .set("CUSTOMER_SIGN_ON_YN=", "CUSTOMER_SIGN_ON_YN=[y]")
            .set("OTHER_YN_01=", "OTHER_YN_01=[YES]");
    });
    // Starts from the image as it was exported, with the three Y_OR_N bytes set above. A byte that
    // an edit changed by accident then shows up as a difference.
    Bytes expected = b;
    // The dash only separates the halves: 0101-1010 is 5Ah.
    expected[at[binBytes]] = 0x5A;
    expected[at[binBytes] + 2] = 0xF0;  // sixteen digits: the low eight count
    expected[at[binWords] + 2] = 0xA5;  // low byte first, the second group is the high byte
    expected[at[binWords] + 3] = 0x3C;
    // AFTER_POST_COL is the sixth DEC_BYTE value. The text ff is accepted in a decimal field as
    // FFh, whereas other hexadecimal digits are not: the warning cases below have 2a stored as 2.
    expected[at[decBytes] + 5] = 0xFF;
    // 300 is 12Ch, of which the low byte 2Ch is stored, 44 in decimal. OTHER_DEC_BYTE_02 is the
    // eighth value, behind the six named ones.
    expected[at[decBytes] + 7] = 300 & 0xFF;
    // -2 is FFFEh in 16 bits, stored with the low byte first.
    expected[at[decWords]] = 0xFE;
    expected[at[decWords] + 1] = 0xFF;
    expected[at[hexBytes] + 3] = 0xFF;
    // The third word of its entry starts at byte 4, and BEEF is stored as EFh, BEh.
    expected[at[hexWords] + 4] = 0xEF;
    expected[at[hexWords] + 5] = 0xBE;
    // Only the first letter counts, in either case: N gives 0, while y and YES both give 1.
    expected[at[yesNo]] = 0;
    expected[at[yesNo] + 1] = 1;
    expected[at[yesNo] + 2] = 1;
    EXPECT_EQ(importChanges(expected, after), Changes{});
}

TEST(ImportEdits, SignOnMessageOfSeveralLinesAndFurtherString) {
    const BuiltBios bios = buildBios(fullSpec());
    const Bytes after = importEdited(bios.bytes, [](DataText& d) {
        // Replaces all text lines of the message but leaves the END line in place, and then goes
        // on to the bracketed line of the first further string.
        d.after("CUSTOMER_SIGN_ON_MSG:\nBEGIN\n")
            .replaceUntil("END\n", "FIRST\nSECOND LINE\nTHIRD\n")
            .after("OTHER_STRING_01:")
            .set("\t=[", "\t=[NEW REV]");
    });
    Bytes expected = bios.bytes;
    // The import stores CR LF behind each line and a NUL behind the last: 7 + 13 + 7 + 1 = 28
    // bytes. The length is given because a view made from the literal alone would end in front of
    // the NUL. Bytes behind the NUL are expected to keep their old contents.
    poke(expected, bios.items[signOn], std::string_view("FIRST\r\nSECOND LINE\r\nTHIRD\r\n\0", 28));
    poke(expected, bios.items[otherString], std::string_view("NEW REV\0", 8));
    EXPECT_EQ(importChanges(expected, after), Changes{});
}

// HELLO and its line end with the NUL take 8 bytes: an entry of 8 holds them, one of 7 does not
// (see the errors below).
TEST(ImportEdits, StringFillsAnEntryOfEightWithHello) {
    const BuiltBios bios = buildBios(smallSpec(8));
    Workspace w(bios.bytes);
    // Holds a single section and the end line. The import accepts a data file that leaves sections
    // out, and what is not named stays as it is in the BIOS.
    w.setData("%%%\tSTRING \nCUSTOMER_SIGN_ON_MSG:\nBEGIN\nHELLO\nEND\n%%%\tEND_OEM_DATA \n");
    ASSERT_EQ(w.import().status, err::ok);
    Bytes expected = bios.bytes;
    poke(expected, bios.items[4], std::string_view("HELLO\r\n\0", 8));
    EXPECT_EQ(importChanges(expected, w.biosBytes()), Changes{});
}

TEST(ImportEdits, FieldsOtherBytesAndRegisters) {
    BuiltBios bios = buildBios(fullSpec());
    Bytes& b = bios.bytes;
    const auto& panel = bios.groups[panelGroup].entries;
    const auto& xmode = bios.groups[xmodeGroup].entries;
    const auto& post = bios.groups[postGroup].entries;
    const auto& g1c = bios.groups[g1cGroup].entries;
    const auto& g80 = bios.groups[g80Group].entries;
    // A set bit in the mask keeps the image's bit and is exported as x. With F0h the upper half of
    // this register is protected in both entries, so both values are set to 5Ah here to give each
    // edit a known start.
    b[panel[0].registers[0].mask] = 0xF0;  // the shared list: both entries
    b[panel[0].registers[0].value] = 0x5A;
    b[panel[1].registers[0].value] = 0x5A;
    std::string firstRegister;
    const Bytes after = importEdited(b, [&](DataText& d) {
        d.after("%%%\tPANEL \n").after("REM\tPANEL table entry 1\n");
        // PANEL_OTHER_BYTE_02 is given its value, then the cursor moves to the register lines of
        // entry 1, where a tab is enough to find the first register.
        d.set("PANEL_OTHER_BYTE_02=", "PANEL_OTHER_BYTE_02=[5a]").after("PANEL_CONFIG_TABLE:");
        // Keeps the line as exported for the check below. The cursor stays in front of it, so the
        // next set() replaces this same register line.
        firstRegister = d.line("\t");
        d.set("\t", "\tCR01=[0000-0011]")
            .after("REM\tPANEL table entry 2\n")
            .set("PANEL_VERTICAL_RES=", "PANEL_VERTICAL_RES=[600]")
            .after("PANEL_CONFIG_TABLE:")
            .set("\t", "\tFOO=[1111-1010]")
            .after("REM\tXMODE table entry 3\n")
            .set("XMODE_VESA_NUMBER=", "XMODE_VESA_NUMBER=[117]")
            .after("%%%\tPOST \n")
            .after("POST_CONFIG_TABLE:")
            .set("\t", "\tXX01=[1111-1111]")
            .after("%%%\tG1C \n")
            .after("REM\tG1C table entry 2\n")
            .after("G1C_CONFIG_TABLE:")
            .set("\t", "\tXX02=[0110-0110]", 2)
            .after("%%%\tG80S \n")
            .after("G80S_CONFIG_TABLE:")
            .set("\t", "\tSR07=[00000001]", 3);
    });
    // The protected half of 5Ah appears as xxxx and the rest as 1010. Only the part from the
    // equals sign is compared, because the register's label depends on the built image.
    EXPECT_EQ(firstRegister.substr(firstRegister.find('=')), "=[xxxx-1010]");
    Bytes expected = b;
    expected[panel[0].start + 11] = 0x5A;          // the second byte after the named fields
    // 0000-0011 was typed: the low half gives 3 and the upper half stays 5. In entry 2 the typed
    // 1111-1010 gives 5Ah again, the value already there, so it needs no line here; its label FOO
    // is not looked at for the import either.
    expected[panel[0].registers[0].value] = 0x53;  // the masked bits keep the image's 5Ah
    expected[panel[1].start + 8] = 600 & 0xFF;     // PANEL_VERTICAL_RES
    // 600 is 258h, so the two bytes are 58h and 02h, low byte first.
    expected[panel[1].start + 9] = 600 >> 8;
    // The number 117 is read as hexadecimal, unlike the resolution above, and gives 17h and 01h.
    expected[xmode[2].start + 1] = 0x17;  // XMODE_VESA_NUMBER
    expected[xmode[2].start + 2] = 0x01;
    expected[post[0].registers[0].value] = 0xFF;  // no index, no mask: taken as it stands
    expected[g1c[1].registers[1].value] = 0x66;
    // The digits may also stand without a dash: 00000001 is 01h. The edit took the third line
    // behind the heading, hence index 2.
    expected[g80[0].registers[2].value] = 0x01;
    EXPECT_EQ(importChanges(expected, after), Changes{});
}

// Parameter entry bytes: COLUMNS 0, ROWS 1, CHAR_HEIGHT 2, PAGE_SIZE 3-4, SR01-04 5-8, MISC 9,
// CR00-18 10-34, AR00-13 35-54, GR00-08 55-63.
TEST(ImportEdits, ParameterValues) {
    const BuiltBios bios = buildBios(fullSpec());
    const Bytes after = importEdited(bios.bytes, [](DataText& d) {
        d.after("STANDARD_PARM_CONFIG_TABLE:")
            .after("REM\tmode 3 standard parameter\n")
            .set("\tCOLUMNS=", "\tCOLUMNS=[150]")
            .set("\tPAGE_SIZE=", "\tPAGE_SIZE=[1000]")
            .set("\tCR09=", "\tCR09=[c3]")
            .after("EXTENDED_PARM_CONFIG_TABLE:")
            .set("\tGR08=", "\tGR08=[7f]", 2);
    });
    Bytes expected = bios.bytes;
    // Entries are 64 bytes long and mode 3 is the fourth one, 192 bytes behind the start of the
    // table.
    const std::size_t mode3 = bios.standardParm + 3 * 64u;
    // Parameter values are hexadecimal, COLUMNS too: 150 is 150h, of which the byte keeps 50h.
    // PAGE_SIZE 1000 is stored as 00h, 10h, low byte first.
    expected[mode3] = 0x50;
    expected[mode3 + 3] = 0x00;
    expected[mode3 + 4] = 0x10;
    // CR00 stands at byte 10 of an entry, so CR09 is byte 19.
    expected[mode3 + 19] = 0xC3;
    // The second GR08 line belongs to the second extended entry, and GR08 is the last of its 64
    // bytes.
    expected[bios.extendedParm + 64u + 63u] = 0x7F;
    EXPECT_EQ(importChanges(expected, after), Changes{});
}

TEST(ImportEdits, GlyphRowsAndSupplementCodes) {
    const BuiltBios bios = buildBios(fullSpec());
    const Bytes after = importEdited(bios.bytes, [](DataText& d) {
        d.after("FONT_8X8H:")
            .after("REM\tASCII Code 80h\n")
            .set("\t\t\t[", "\t\t\t[11110000]")
            .after("FONT_8X14S:")
            .set("\t\t\t[", "\t\t\t[1FF]")
            .set("\t\t\t[", "\t\t\t[00000001]")
            .after("FONT_8X16N:")
            .after("REM\tASCII Code 41h\n")
            .set("\t\t\t[", "\t\t\t[1x1x1x1x]", 3)
            .after("FONT_8X19B:")
            .after("REM\tASCII Code ffh\n")
            .set("\t\t\t[", "\t\t\t[10000001]", 19);
    });
    const auto& f = bios.fonts;
    Bytes expected = bios.bytes;
    // This font begins with character 80h, so the first row of 80h is the first byte of the font
    // and not the one at 80h * 8.
    expected[f[test::f8x8h]] = 0xF0;
    // In a supplement font each record starts with its character code. The first bracketed line is
    // that code and the second is the record's first row, which is why the two edits land on
    // neighbouring bytes.
    expected[f[test::f8x14s]] = 0xFF;  // 1FF: the low byte
    expected[f[test::f8x14s] + 1u] = 0x01;
    // The third row of 41h lies at 41h * 16 + 2. Of 1x1x1x1x only the ones set a bit, which leaves
    // 10101010, or AAh.
    expected[f[test::f8x16n] + 0x41u * 16 + 2] = 0xAA;
    // The last row of the last character: 255 * 19 + 18 = 4863, the final byte of a full 8x19
    // font.
    expected[f[test::f8x19b] + 255u * 19 + 18] = 0x81;
    EXPECT_EQ(importChanges(expected, after), Changes{});
}

// ---------------------------------------------------------------- errors

struct ErrorCase {
    std::string name;
    // A function and not a finished specification, so that a case can adjust the small one, and
    // each of the two tests that use the table builds its image afresh.
    std::function<BiosSpec()> bios;
    // The whole data file. Most cases end it at the refused line, which shows that the import
    // reports the fault there and not at some later line.
    std::string data;
    ErrorCode code;
    std::string report;  // the console after the last progress figure
};

// A data file that fails at its last line, `bad`, with the line report.
ErrorCase failsAt(std::string name, std::function<BiosSpec()> bios, const std::string& before,
                  const std::string& bad, ErrorCode code, std::string_view message) {
    return {std::move(name), std::move(bios), before + bad, code,
            "Error: " + std::string(message) + "\a\nLine #" + std::to_string(lines(before) + 1) + ": " + bad +
                "\n"};
}

// One record of a supplement font as the export writes it: a comment, the character code and the
// glyph rows. The default of 14 rows fits FONT_8X14S; with another number the line after the
// record would be taken as part of it.
std::string record(std::string_view code, int rows = 14) {
    std::string out = "REM\tASCII Code " + std::string(code) + "h\n\t\t\t[" + std::string(code) + "]\n";
    for (int r = 0; r < rows; ++r) out += "\t\t\t[01010101]\n";
    return out;
}

std::vector<ErrorCase> errorCases() {
    // A lambda is needed because the default argument of smallSpec() is lost when the function
    // itself is stored in a std::function.
    const auto small = [] { return smallSpec(); };
    // Holds as many values as smallSpec() has HEX_BYTE items. The section is complete after the
    // sixth, so the next line must be a heading, a comment or empty.
    const std::string hexSection =
        "%%%\tHEX_BYTE \nUSER_OPTION_1=[01]\nUSER_OPTION_2=[02]\nUSER_OPTION_3=[03]\n"
        "USER_OPTION_4=[04]\nUSER_OPTION_5=[05]\nUSER_OPTION_6=[06]\n";
    // PANEL's five named fields. Cases go on from here either with the line for the other byte or,
    // through panelRegisters, with the register lines.
    const std::string panelFields =
        "%%%\tPANEL \nPANEL_TYPE=[01]\nPANEL_FEATURE1=[00]\nPANEL_FEATURE2=[00]\n"
        "PANEL_MAX_HORIZONTAL_RES=[640]\nPANEL_VERTICAL_RES=[480]\n";
    const std::string panelRegisters = panelFields + "PANEL_OTHER_BYTE_01=[00]\nPANEL_CONFIG_TABLE:\n";
    const std::string fontStart = "%%%\tFONT \nREM\t\nFONT_CONFIG_TABLE:\n\nFONT_8X14S:\n\n";
    // Three records are what the small image's FONT_8X14S holds, so the next bracketed line has to
    // be the closing [00].
    const std::string threeRecords = fontStart + record("1d") + record("30") + record("43");
    // Closes the first font and adds the 8x16 supplement with no record, which makes a complete
    // FONT section; the case that uses it then opens a second one.
    const std::string fonts = threeRecords + "\t\t\t[00]\n\nFONT_8X16S:\n\t\t\t[00]\n\n";
    // Opens the message block; whatever a case adds is text until a line begins with END.
    const std::string signOn = "%%%\tSTRING \nCUSTOMER_SIGN_ON_MSG:\nBEGIN\n";
    const std::string standard =
        "%%%\tPARM \nSTANDARD_PARM_CONFIG_TABLE:\n\nREM\tmode 0 standard parameter\n\n";

    constexpr std::string_view unrecognizedToken = "Unrecognized token";
    constexpr std::string_view invalidInput = "Invalid input data.";
    constexpr std::string_view fontBits = "Invalid font bits pattern";
    constexpr std::string_view fontName = "Unrecognized font name";
    constexpr std::string_view supplementEnd =
        "'[00]' expected here to indicate the end of a supplement font";
    constexpr std::string_view noEnd = "No 'END_OEM_DATA' detected at the end of data file";

    std::string nineLines;
    // Nine short lines of 2 characters, each stored with CR LF, take 36 of the 80 bytes. The tenth
    // is therefore refused for the number of lines and not for lack of room.
    for (int i = 1; i <= 9; ++i) nineLines += "L" + std::to_string(i) + "\n";

    return {
        failsAt("KeywordBinBytes", small, "", "%%%\tBIN_BYTES \n", err::unrecognizedToken, unrecognizedToken),
        failsAt("MarkerAlone", small, "REM\tfirst\n\n", "%%%\n", err::unrecognizedToken, unrecognizedToken),
        failsAt("GroupTheBiosDoesNotList", small, "", "%%%\tHW \n", err::unrecognizedToken, unrecognizedToken),
        // 199 characters are read at once: the rest of the line is a line of its own.
        {"LongLineCountsTwice", small, "REM" + std::string(196, ' ') + "%%%\tBIN_BYTES \n", err::unrecognizedToken,
         "Error: " + std::string(unrecognizedToken) + "\a\nLine #2: %%%\tBIN_BYTES \n\n"},
        failsAt("ItemNameOutOfOrder", small, "%%%\tHEX_BYTE \n", "USER_OPTION_2=[00]\n", err::unrecognizedDataHeading,
                "Unrecognized data heading"),
        failsAt(
            "ValueOutsideTheLoadedBytes",
            [] {
                BiosSpec s = smallSpec();
                // Only the place of the values is wrong, their heading and name are right, so the
                // fault shows when the first value is to be stored.
                s.items[2].offset = 0x9000;  // the file holds 8000h bytes
                return s;
            },
            "%%%\tHEX_BYTE \n", "USER_OPTION_1=[01]\n", err::invalidDataFormat, "Invalid data format"),
        failsAt("StandardParmHeading", small, "%%%\tPARM \n", "STANDARD\n", err::parameterHeading,
                "Unrecognized parameter heading"),
        failsAt("ParameterName", small, standard, "\tROWS=[18]\n", err::parameterData, "Unrecognized parameter data"),
        failsAt("GlyphRowOfSeven", small, fontStart + "\t\t\t[1d]\n", "\t\t\t[0000000]\n", err::fontBits, fontBits),
        failsAt("GlyphRowOfNine", small, fontStart + record("1d") + "\t\t\t[30]\n", "\t\t\t[000000000]\n",
                err::fontBits, fontBits),
        failsAt("GlyphRowWithBlank", small, fontStart + "\t\t\t[1d]\n\t\t\t[00000000]\n",
                "\t\t\t[0000 0000]\n", err::fontBits, fontBits),
        failsAt("FontsOutOfOrder", small, "%%%\tFONT \nFONT_CONFIG_TABLE:\n", "FONT_8X16S:\n", err::fontName, fontName),
        failsAt("SecondFontSectionWithConfigLine", small, fonts + "%%%\tFONT \n", "FONT_CONFIG_TABLE:\n", err::fontName,
                fontName),
        failsAt("SecondStringHeading", small, signOn + "HI\nEND\n%%%\tSTRING \n", "CUSTOMER_SIGN_ON_MSG:\n",
                err::stringName, "Unrecognized string name"),
        failsAt("BeginMisspelt", small, "%%%\tSTRING \nCUSTOMER_SIGN_ON_MSG:\n", "BEGN\n", err::beginExpected,
                "'BEGIN' expected here"),
        failsAt("TenthTextLine", small, signOn + nineLines, "L10\n", err::endExpected,
                "'END' expected here or too many lines between BEGIN and END"),
        failsAt("TenTokens", small, "%%%\tHEX_BYTE \n", "USER_OPTION_1=[01] A B C D E F G H\n", err::invalidInput,
                invalidInput),
        failsAt("StrayLineBetweenSections", small, hexSection, "USER_OPTION_6=[06]\n", err::invalidInput, invalidInput),
        failsAt("FurtherStringBeforeAnyString", small, hexSection, "OTHER_STRING_01:\n", err::invalidInput, invalidInput),
        failsAt("FurtherStringTheBiosLacks", small, signOn + "HI\nEND\n" + hexSection, "OTHER_STRING_01:\n",
                err::stringName, "Unrecognized string name"),
        failsAt("MarkerJoinedToKeyword", small, "", "%%%BIN_BYTE \n", err::invalidInput, invalidInput),
        failsAt("MissingValue", small, "%%%\tHEX_BYTE \n", "USER_OPTION_1=[]\n", err::invalidInput, invalidInput),
        failsAt("RemarkIsNoComment", small, "REM\tcomment\n", "REMARK\tnot a comment\n", err::invalidInput, invalidInput),
        {"LongCommentSecondPiece", small, "REM " + std::string(246, 'A') + "\n", err::invalidInput,
         "Error: " + std::string(invalidInput) + "\a\nLine #2: " + std::string(51, 'A') + "\n\n"},
        failsAt(
            "HelloInAnEntryOfSeven", [] { return smallSpec(7); }, signOn, "HELLO\n", err::tooManyStringChars,
            "Too many STRING characters"),
        failsAt("HexDigit", small, "%%%\tHEX_BYTE \n", "USER_OPTION_1=[G1]\n", err::badHex,
                "Invalid hexadecimal data value"),
        failsAt("SupplementCode", small, fontStart, "\t\t\t[1d5g]\n", err::badHex, "Invalid hexadecimal data value"),
        failsAt("YesOrNo", small, "%%%\tY_OR_N \n", "MOVARA_SIGN_ON_YN=[X]\n", err::yesOrNoExpected, "'Y' or 'N' expected"),
        failsAt("FontConfigTable", small, "%%%\tFONT \n", "CONFIG_TABLE:\n", err::fontConfigExpected,
                "'FONT_CONFIG_TABLE' expected here"),
        failsAt("SupplementEndZero", small, threeRecords, "\t\t\t[0]\n", err::supplementEndExpected, supplementEnd),
        failsAt("SupplementEndThreeZeros", small, threeRecords, "\t\t\t[000]\n", err::supplementEndExpected, supplementEnd),
        failsAt("FourthSupplementRecord", small, threeRecords + "REM\tASCII Code 84h\n", "\t\t\t[84]\n", err::supplementEndExpected,
                supplementEnd),
        {"EmptyFile", small, "", err::noEndOfData, "Error: " + std::string(noEnd) + "\a\nLine #1: \n"},
        {"CommentsOnly", small, "REM\n\nREM\tonly\n", err::noEndOfData,
         "Error: " + std::string(noEnd) + "\a\nLine #4: REM\tonly\n\n"},
        {"EndInsideSection", small, "%%%\tHEX_BYTE \nUSER_OPTION_1=[01]\n", err::noEndOfData,
         "Error: " + std::string(noEnd) + "\a\nLine #3: USER_OPTION_1=[01]\n\n"},
        {"EndInsideStringBlock", small, signOn + "HI\n", err::noEndOfData,
         "Error: " + std::string(noEnd) + "\a\nLine #4: HI\n\n"},
        failsAt("BinaryDigits", small, "%%%\tBIN_BYTE \n", "READ_DIP_SWITCH=[0000-001]\n", err::binaryDigits,
                "Invalid input data: 8 or 16 bits."),
        failsAt("OtherByteNumberOfOneDigit", small, panelFields, "PANEL_OTHER_BYTE_1=[00]\n", err::tableSubheading,
                "Invalid input data: table subheading."),
        failsAt("ErxxOneRegisterEarly", small, panelRegisters + "\tCR01=[0000-0001]\n",
                "\tERXX=[---------]\n", err::missingRegister, "Missing register."),
        failsAt("RegisterWhereErxxIsDue", small, panelRegisters + "\tCR01=[0000-0001]\n\tCR02=[0000-0001]\n",
                "\tCR03=[0000-0001]\n", err::erxxExpected, "'ERXX' expected to end the register data."),
        {"StringEntryOf200", [] { return smallSpec(200); }, signOn, err::stringTooLongForBios,
         "Error: BIOS is not supported: maximum length of STRING type.\a\n"},
        {"HeaderBytesBelowFieldBytes",
         [] {
             BiosSpec s = smallSpec();
             s.groups[1].headerBytes = 4;  // PANEL's named fields take 10
             return s;
         },
         panelFields + "PANEL_OTHER_BYTE_01=[00]\n", err::badConfigTable,
         "Error: Invalid BIOS data format: configuration table.\a\n"},
    };
}

// Prints the case by name; the structure holds a function and long texts that would make a failure
// message hard to read.
void PrintTo(const ErrorCase& c, std::ostream* out) { *out << c.name; }

class ImportErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(ImportErrors, ReportTheLineAndLeaveTheBiosAsItWas) {
    const ErrorCase& c = GetParam();
    const BuiltBios bios = buildBios(c.bios());
    Workspace w(bios.bytes);
    w.setData(c.data);
    const Outcome r = w.import();
    EXPECT_EQ(r.status, c.code);
    // Compares the whole report, bell character and closing empty line included. The banner and
    // the progress figures are cut off first, so the cases need not say how far the import had
    // come.
    EXPECT_EQ(afterProgress(r.console), c.report);
    // Plain equality and not importChanges(), which would let the configured mark and the checksum
    // through. A refused data file must leave both alone.
    EXPECT_EQ(w.biosBytes(), bios.bytes);
    // The import must also clear away whatever it made on the way; only the two files of the
    // workspace may remain.
    EXPECT_EQ(w.files(), (std::vector<std::string>{"bios.bin", "data.txt"}));
}

// What kesta-info says of a data file that kesta -i refuses: the same code at the same line
// where the file alone shows the fault, another refusal where only the BIOS decides which code
// comes first, and a file it lets pass, naming the full check, where only the BIOS can tell.
const std::map<std::string, int, std::less<>> kInfoDiffers = {
    {"GroupTheBiosDoesNotList", 0}, {"ValueOutsideTheLoadedBytes", 0}, {"EndInsideSection", 0},
    {"ErxxOneRegisterEarly", 0},
    // Fonts present, their records, the strings' room, the header bytes are the BIOS's; the
    // file is refused either way, for what it shows when read on.
    {"FontsOutOfOrder", 156}, {"FurtherStringTheBiosLacks", 154}, {"HelloInAnEntryOfSeven", 161},
    {"FourthSupplementRecord", 149}, {"StringEntryOf200", 161}, {"HeaderBytesBelowFieldBytes", 256},
    {"RegisterWhereErxxIsDue", 258},
};

// The program's standard output and its exit status.
std::pair<std::string, int> runProgram(const std::string& command) {
    // Collects what the command prints on its standard output. The command goes through a shell,
    // so a caller that wants the error output as well adds 2>&1 to it.
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    // -1 is no exit status a program can give, so a command that could not be started cannot be
    // taken for one that ended with 0 or 1.
    if (pipe == nullptr) return {out, -1};
    char buffer[4096];
    // Reads to the end before the pipe is closed; otherwise a program with much output could be
    // cut off in the middle of writing, and its exit status would mean nothing.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    const int status = ::pclose(pipe);
    // A program ended by a signal has no exit status and is reported as -1, so a crash fails both
    // comparisons made with the result.
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// kesta-info and kesta -i on the same file: each refusal of the table, ended by the end line
// so that only the fault itself counts.
TEST_P(ImportErrors, KestaInfoRefusesWhatTheFileAloneShows) {
    const ErrorCase& c = GetParam();
    const BuiltBios bios = buildBios(c.bios());
    Workspace w(bios.bytes);
    // With the end line added, cases whose only fault was the missing end may now be imported,
    // such as CommentsOnly. That is why the import is run here again and its own status decides
    // what is expected.
    w.setData(c.data + "%%%\tEND_OEM_DATA \n");
    const Outcome kesta = w.import();
    const auto [info, status] = runProgram(KESTA_BINARY_DIR "/kesta-info " + w.dataFile() + " 2>&1");
    const auto differs = kInfoDiffers.find(c.name);
    // Two reasons to let the file pass: the import accepts it as well, or the table holds 0, which
    // marks a fault that cannot be seen without the BIOS. In both, kesta-info must end with 0 and
    // point to the full check.
    if (kesta.status == err::ok || (differs != kInfoDiffers.end() && differs->second == 0)) {
        EXPECT_EQ(status, 0) << info;
        EXPECT_NE(info.find("only the BIOS can tell: kesta-diff BIOS DATA"), std::string::npos) << info;
        return;
    }
    EXPECT_EQ(status, 1) << info;
    // A number other than 0 in the table is the code kesta-info gives in place of the import's.
    // The line is not compared, as the two programs may stop at different ones.
    if (differs != kInfoDiffers.end()) {
        EXPECT_NE(info.find("kesta -i gives " + std::to_string(differs->second) + ": "), std::string::npos) << info;
        return;
    }
    // From here on both must agree on code and line. The cases whose report has no line number are
    // in the table above and have returned already.
    const std::size_t at = kesta.console.find("Line #");
    ASSERT_NE(at, std::string::npos) << kesta.console;
    // "Line #" has 6 characters, and the number runs from there to the next colon: "Line #12: "
    // gives 12.
    const std::string line = kesta.console.substr(at + 6, kesta.console.find(':', at) - at - 6);
    EXPECT_NE(info.find("kesta -i gives " + std::to_string(codeNumber(kesta.status)) + ": "), std::string::npos)
        << info;
    EXPECT_NE(info.find(", line " + line + ": "), std::string::npos) << info << kesta.console;
}

INSTANTIATE_TEST_SUITE_P(ImportDataFiles, ImportErrors, testing::ValuesIn(errorCases()),
                         [](const testing::TestParamInfo<ErrorCase>& param) { return param.param.name; });

// ---------------------------------------------------------------- tolerances

// Rewrites the lines of a data file that the reader splits into words; the lines it takes as
// they stand (a string's text up to its END line, the bracketed line after a further string's
// name) are kept. `edit` gets a line and whether such text follows it.
std::string rewriteLines(const std::string& text,
                         const std::function<std::vector<std::string>(const std::string&, bool)>& edit) {
    std::string out;
    // inBlock lasts from BEGIN to the END line, rawNext for a single line only. Both describe the
    // line about to be read.
    bool inBlock = false, rawNext = false;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        // A last line without a line feed is still processed, and gets one in the result.
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        if (inBlock || rawNext) {
            out += line + "\n";
            // The END line itself is copied unchanged and closes the block. The condition keeps
            // inBlock false when the line was raw only because it followed the name of a further
            // string.
            inBlock = inBlock && !line.starts_with("END");
            rawNext = false;
            continue;
        }
        // Both states are taken from the line as exported, before `edit` sees it, so a change such
        // as lower case cannot hide the start of a block.
        inBlock = line == "BEGIN";
        rawNext = line.starts_with("OTHER_STRING");
        // `edit` may give back no line, one or several, which lets the same walk remove, change
        // and add lines. It also gets the BEGIN line and the name lines, with true as its second
        // argument.
        for (const std::string& l : edit(line, inBlock || rawNext)) out += l + "\n";
    }
    return out;
}

// Imports the export of the full image after `change` and expects what the unchanged file gives.
void expectPlainRoundTrip(const std::function<std::string(const std::string&)>& change) {
    const BuiltBios bios = buildBios(fullSpec());
    Workspace w(bios.bytes);
    ASSERT_EQ(w.exportAll().status, err::ok);
    const std::string changed = change(test::unixText(w.dataText()));
    // Guards against a change that did nothing, for example because the export is now worded
    // differently. The import would succeed and the tolerance would never have been tried.
    ASSERT_NE(changed, test::unixText(w.dataText()));
    // The text is written with bare line feeds, so each of these tests also shows that the reader
    // does not need CR LF.
    w.setData(changed);
    const Outcome r = w.import();
    ASSERT_EQ(r.status, err::ok) << r.console;
    EXPECT_EQ(importChanges(bios.bytes, w.biosBytes()), Changes{});
}

TEST(ImportTolerance, LowerCaseKeywordsNamesAndValues) {
    expectPlainRoundTrip([](const std::string& text) {
        return rewriteLines(text, [](const std::string& line, bool) {
            std::string lower = line;
            // The cast matters for characters above 7Fh: tolower() is undefined for the negative
            // values a signed char would give.
            for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return std::vector<std::string>{lower};
        });
    });
}

TEST(ImportTolerance, BlanksInPlaceOfTabs) {
    expectPlainRoundTrip([](const std::string& text) {
        return rewriteLines(text, [](std::string line, bool) {
            // Covers the tab behind the %%% marker as well as those in front of register and
            // parameter names.
            std::replace(line.begin(), line.end(), '\t', ' ');
            return std::vector<std::string>{line};
        });
    });
}

TEST(ImportTolerance, CommentAndEmptyLinesRemoved) {
    expectPlainRoundTrip([](const std::string& text) {
        return rewriteLines(text, [](const std::string& line, bool) {
            // Lines of a string block do not come through here, so an empty line or one that
            // begins with REM inside a message would be kept.
            if (line.empty() || line.starts_with("REM")) return std::vector<std::string>{};
            return std::vector<std::string>{line};
        });
    });
}

TEST(ImportTolerance, CommentAndEmptyLinesAdded) {
    expectPlainRoundTrip([](const std::string& text) {
        return rewriteLines(text, [](const std::string& line, bool textFollows) {
            // Inside a string block every line is text; before a further string's
            // bracketed line comments may stand like anywhere else.
            if (textFollows && !line.starts_with("OTHER_STRING")) return std::vector<std::string>{line};
            // Adds five lines behind each one: an empty line and comments written in different
            // ways. The last has a section marker and more words than an ordinary line may hold,
            // both of which a comment must be allowed to contain.
            return std::vector<std::string>{line,         "",    "REM: colon",
                                            "REM=equals", "rem", "Rem\t%%%\tPARM a b c d e f g h i j k"};
        });
    });
}

TEST(ImportTolerance, LineOfMoreThan199CharactersIsReadInPieces) {
    expectPlainRoundTrip([](std::string text) {
        // The heading is searched with the line feed in front, so that it is found as a whole
        // line.
        const std::string heading = "\n%%%\tPARM \n";
        // REM and 196 blanks are exactly 199 characters, one full piece. The heading then begins
        // the next piece and must count as a line of its own; if the whole were one comment, the
        // lines of the section would be refused.
        return text.replace(text.find(heading), heading.size(),
                            "\nREM" + std::string(196, ' ') + "%%%\tPARM \n");
    });
}

TEST(ImportTolerance, NineTokensOnALine) {
    expectPlainRoundTrip([](std::string text) {
        const std::string line = "\nUSER_OPTION_2=[";
        // The needle begins with a line feed, so the search for the end of the line starts one
        // character later. The words are put in at the end of that line.
        std::size_t at = text.find('\n', text.find(line) + 1);
        return text.insert(at, " A B C D E F G");  // the name, the value and seven words more
    });
}

TEST(ImportTolerance, AByteOrderMarkAtTheStart) {
    expectPlainRoundTrip([](const std::string& text) { return "\xEF\xBB\xBF" + text; });
}

TEST(ImportTolerance, AByteOrderMarkKeepsTheLineNumbers) {
    const BuiltBios bios = buildBios(fullSpec());
    Workspace w(bios.bytes);
    ASSERT_EQ(w.exportAll().status, err::ok);
    const std::string plain = test::unixText(w.dataText());
    const std::size_t second = plain.find('\n') + 1;
    // Stands in front of any section, so it is refused as a stray line and not for the digits zz,
    // which would give another code.
    const std::string bad = "USER_OPTION_1=[zz]\n";
    struct Case {
        const char* what;
        std::string text;
        ErrorCode status;
        std::string report;
    } cases[] = {
        {"a refused line", plain.substr(0, second) + bad + plain.substr(second), err::invalidInput,
         "Line #2: " + bad},
        {"the same with a mark at the start",
         "\xEF\xBB\xBF" + plain.substr(0, second) + bad + plain.substr(second), err::invalidInput,
         "Line #2: " + bad},
        // Only the mark before the file's first byte is skipped.
        {"a mark at the start of line 2",
         plain.substr(0, second) + "\xEF\xBB\xBF" + plain.substr(second), err::invalidInput,
         "Line #2: \xEF\xBB\xBF" + plain.substr(second, plain.find('\n', second) + 1 - second)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w.setData(c.text);
        const Outcome r = w.import();
        EXPECT_EQ(r.status, c.status);
        // Searches for the line report only, since the message in front of it and the progress
        // figures are not the point here.
        EXPECT_NE(r.console.find(c.report), std::string::npos) << r.console;
    }
}

TEST(ImportTolerance, TextAfterTheEndLineIsIgnored) {
    expectPlainRoundTrip([](const std::string& text) {
        // Adds what would be refused anywhere else: an unknown keyword, a line of too many words
        // and a bare marker. The import must stop reading at the end line.
        return text + "%%%\tBIN_BYTES \nnot = [a] line : of the file a b c d e f g h i j\n%%%\n";
    });
}

// ---------------------------------------------------------------- console

std::string successLine(const Workspace& w) {
    // The program shows the path in capitals, so the temporary directory's name is raised as well
    // as the file's.
    return upperCase(w.bios()) + " has been successfully imported.\n";
}

TEST(ImportProgress, PipedOutputOfAnImport) {
    const BuiltBios bios = buildBios(smallSpec());
    Workspace w(bios.bytes);
    w.setData(
        "%%%\tHEX_BYTE \nUSER_OPTION_1=[01]\nUSER_OPTION_2=[02]\nUSER_OPTION_3=[03]\n"
        "USER_OPTION_4=[04]\nUSER_OPTION_5=[05]\nUSER_OPTION_6=[06]\n%%%\tEND_OEM_DATA \n");
    const Outcome r = w.import();
    EXPECT_EQ(r.status, err::ok);
    // After an item section the progress catches up to 35 (no PARM) and 60 (no FONT).
    EXPECT_EQ(r.console, banner() + progress({10, 12, 35, 60, 90, 100}) + successLine(w));
}

TEST(ImportProgress, EveryKindOfSection) {
    const BuiltBios bios = buildBios(fullSpec());
    Workspace w(bios.bytes);
    ASSERT_EQ(w.exportAll().status, err::ok);
    const Outcome r = w.import();
    EXPECT_EQ(r.status, err::ok);
    // Eight item type sections and sixteen register groups add 2 each; PARM goes to 35 and 44,
    // FONT to 60 and 4 for each of the nine fonts.
    std::string expected = progress({10});
    // The 24 sections take the figure from 10 to 58 in steps of 2. The figures of PARM and FONT
    // are fixed values that do not depend on how many sections came before.
    for (int i = 1; i <= 8 + 16; ++i) expected += progress({10 + 2 * i});
    expected += progress({35, 44, 60});
    for (int i = 1; i <= 9; ++i) expected += progress({60 + 4 * i});
    expected += progress({90, 100});
    EXPECT_EQ(r.console, banner() + expected + successLine(w));
}

TEST(ImportProgress, OnlyTheEndLineStillMarksAndRepairsTheBios) {
    BuiltBios bios = buildBios(smallSpec());
    // 12h has bit 7 clear, so the import has to set it, and changing the byte breaks the sum that
    // the built image had.
    bios.bytes[56] = 0x12;  // and the checksum no longer holds
    Workspace w(bios.bytes);
    w.setData("REM\tnothing but\n\n%%%\tEND_OEM_DATA \n");
    const Outcome r = w.import();
    EXPECT_EQ(r.status, err::ok);
    // Without any section the step to 35 is absent here, unlike after an item section.
    EXPECT_EQ(r.console, banner() + progress({10, 60, 90, 100}) + successLine(w));
    const Bytes after = w.biosBytes();
    EXPECT_EQ(after[56], 0x92);
    // With the mark and the checksum left aside nothing may differ: an empty data file must not
    // touch any value.
    EXPECT_EQ(importChanges(bios.bytes, after), Changes{});
}


// ---------------------------------------------------------------- warnings

struct WarningCase {
    // One slip and the warning it must give. Texts are compared exactly, so a new wording in the
    // program needs the same change here.
    std::string name;
    std::function<void(DataText&)> edit;
    // Must first occur in the edited text at the place meant, because the test takes the first
    // match to work out the line number.
    std::string needle;  // where the warned line is: the line holding its first character ...
    // For a warning that belongs to a later line than the one the needle can find: the empty
    // sign-on message is found by its heading and warned about at END, two lines below.
    std::size_t below = 0;  // ... and so many lines below
    std::string warning;
    std::string next {};  // a warning of the line after it
};
void PrintTo(const WarningCase& c, std::ostream* out) { *out << c.name; }

// The line of a data file line `prefix` after `anchor`, with its value replaced.
void setValue(DataText& d, std::string_view prefix, std::string_view value, int nth = 1) {
    // Reads the line first to keep its label, which depends on the built image, and puts only a
    // new value in the brackets. The count goes to line() alone, since the cursor then stands in
    // front of that very line.
    const std::string line = d.line(prefix, nth);
    d.set(prefix, line.substr(0, line.find("=[")) + "=[" + std::string(value) + "]");
}

std::vector<WarningCase> warningCases() {
    // For slips in an item's value, where the edited line serves both as the edit and as the
    // needle. The inner lambda copies its captures, because it runs long after this function has
    // returned.
    const auto item = [](std::string name, std::string prefix, std::string value, std::string warning) {
        return WarningCase {std::move(name),
                            [=](DataText& d) { d.set(prefix, prefix + "[" + value + "]"); },
                            prefix + "[" + value + "]", 0, std::move(warning)};
    };
    // The stored values follow from cutting to size: 300 - 256 = 44 and 70000 - 65536 = 4464. The
    // texts outside ASCII show each byte as its code page 437 character, so the two UTF-8 bytes of
    // one letter appear as two glyphs. RegisterRelabelled has an empty needle and warning, because
    // both depend on the label in the export; the test fills them in and makes that edit itself.
    return {
        item("HexDigitsInADecimalField", "MOVARA_SIGN_ON_ROW=", "2a", "[2a] in a decimal field is stored as 02"),
        item("NegativeDecimalByte", "AFTER_POST_ROW=", "-1", "[-1] in a decimal byte is stored as ff"),
        item("DecimalByteBeyond255", "AFTER_POST_COL=", "300", "[300] in a decimal byte is stored as 44"),
        item("DecimalWordBeyond16Bits", "OTHER_DEC_WORD_01=", "70000",
             "[70000] in a decimal word is stored as 4464"),
        item("FfInADecimalWord", "OTHER_DEC_WORD_02=", "ff", "[ff] in a decimal word is stored as 255"),
        item("FfffInADecimalByte", "OTHER_DEC_BYTE_01=", "FFFF", "[FFFF] in a decimal byte is stored as ff"),
        item("HexByteOfThreeDigits", "USER_OPTION_4=", "1ff", "[1ff] in a hexadecimal byte is stored as ff"),
        item("SixteenDigitsForABinaryByte", "OTHER_BIN_BYTE_02=", "1111000011110000",
             "[1111000011110000] in a binary byte is stored as 1111-0000"),
        item("XInAnItemBit", "READ_DIP_SWITCH=", "0101-xxxx",
             "[0101-xxxx]: an x keeps the BIOS's bit only where the export wrote one; stored as 0101-0000"),
        item("StrayCharactersInABinaryByte", "READ_DIP_SWITCH=", "a0101-0011",
             "[a0101-0011]: characters other than 0, 1 and x are passed over; stored as 0101-0011"),
        item("TwoBlanksInABinaryWord", "OTHER_BIN_WORD_01=", "0001-0001  0000-0000",
             "[0001-0001  0000-0000]: characters other than 0, 1 and x are passed over; stored as 0001-0001 0000-0000"),
        item("YesOrNoByItsFirstLetter", "MOVARA_SIGN_ON_YN=", "yellow", "[yellow] in a Y or N field is stored as Y"),
        {"FurtherItemRenumbered",
         [](DataText& d) { d.set("OTHER_HEX_BYTE_01=", "OTHER_HEX_BYTE_07=[00]"); }, "OTHER_HEX_BYTE_07=[00]", 0,
         "OTHER_HEX_BYTE_07: the value goes to OTHER_HEX_BYTE_01: lines are read by position"},
        {"XInARegisterBitWithoutMask",
         [](DataText& d) { setValue(d.after("%%%\tPOST \n").after("POST_CONFIG_TABLE:"), "\t", "1111-111x"); },
         "=[1111-111x]", 0,
         "[1111-111x]: an x keeps the BIOS's bit only where the export wrote one; stored as 1111-1110"},
        {"StrayCharacterInARegister",
         [](DataText& d) { setValue(d.after("%%%\tPOST \n").after("POST_CONFIG_TABLE:"), "\t", "1111-0o111"); },
         "=[1111-0o111]", 0, "[1111-0o111]: characters other than 0, 1 and x are passed over; stored as 1111-0111"},
        {"BitTypedWhereTheMaskKeepsTheBios",
         [](DataText& d) { setValue(d.after("%%%\tPANEL \n").after("PANEL_CONFIG_TABLE:"), "\t", "0000-0011"); },
         "=[0000-0011]", 0,
         "[0000-0011]: the register's mask keeps the BIOS's bits where the export wrote x; stored as 0100-0011"},
        {"ParameterLinesSwapped",
         [](DataText& d) {
             // The first set() turns the CR0A line into one labelled CR0B. The second starts
             // behind it, so it finds the original CR0B line and not the one just made. Each of
             // the two lines then gives its own warning, the second through `next`.
             d.after("REM\tmode 3 standard parameter\n").set("\tCR0A=", "\tCR0B=[a1]").set("\tCR0B=", "\tCR0A=[b2]");
         },
         "\tCR0B=[a1]", 0, "CR0B: the value goes to CR0A: lines are read by position",
         "CR0A: the value goes to CR0B: lines are read by position"},
        {"RegisterRelabelled",
         [](DataText& d) { setValue(d.after("%%%\tUNLOCK \n").after("UNLOCK_CONFIG_TABLE:\n"), "\t", "0000-0000"); },
         "", 0, ""},
        {"EmptySignOnMessage",
         [](DataText& d) { d.after("CUSTOMER_SIGN_ON_MSG:\nBEGIN\n").replaceUntil("END\n", ""); },
         "CUSTOMER_SIGN_ON_MSG:\nBEGIN\nEND", 2,
         "CUSTOMER_SIGN_ON_MSG has no text between BEGIN and END: the old message is kept"},
        {"SignOnMessageInUtf8",
         [](DataText& d) { d.after("CUSTOMER_SIGN_ON_MSG:\nBEGIN\n").replaceUntil("END\n", "Hello\nM\xC3\xBCller \xC2\xA9\n"); },
         "M\xC3\xBCller", 0,
         "CUSTOMER_SIGN_ON_MSG holds characters outside ASCII: the VGA text screen shows "
         "\"M\xE2\x94\x9C\xE2\x95\x9Dller \xE2\x94\xAC\xE2\x8C\x90\""},
        {"TabInTheSignOnMessage",
         [](DataText& d) { d.after("CUSTOMER_SIGN_ON_MSG:\nBEGIN\n").replaceUntil("END\n", "Hello\nModel\t100\n"); },
         "Model\t100", 0,
         "CUSTOMER_SIGN_ON_MSG holds a tab: the VGA text screen shows it as a glyph (code 09h), not as a tab; "
         "type blanks"},
        {"FurtherStringInLatin1",
         [](DataText& d) { d.after("OTHER_STRING_01:\n").set("\t=[", "\t=[R\xE9vision]"); },
         "R\xE9vision", 0,
         "OTHER_STRING_01 holds characters outside ASCII: the VGA text screen shows \"R\xCE\x98vision\""},
        {"GlyphRowOfOtherCharacters",
         [](DataText& d) { d.after("FONT_8X16N:").after("REM\tASCII Code 41h\n").set("\t\t\t[", "\t\t\t[1x1x1x1x]", 3); },
         "[1x1x1x1x]", 0,
         "a row of 41h in FONT_8X16N holds characters other than 0 and 1: each is stored as a clear bit"},
        {"SupplementCodeOfThreeDigits",
         [](DataText& d) { d.after("FONT_8X14S:").set("\t\t\t[", "\t\t\t[1FF]"); },
         "[1FF]", 0, "[1FF] in a character code is stored as ff"},
    };
}

// A built image whose standard parameter entries each hold the 640x480 timing of mode 12h:
// their random bytes would hold timings that no monitor shows, each with a warning of its own
// beside the slips.
BuiltBios withWorkingStandardModes(BuiltBios bios) {
    // One whole parameter entry; the array's size is tied to the entry size, so each copy below
    // fills an entry exactly.
    constexpr std::array<std::uint8_t, kParameterEntryBytes> kMode12 = {
        0x50, 0x1D, 0x10, 0x00, 0xA0, 0x01, 0x0F, 0x00, 0x06, 0xE3, 0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80,
        0x0B, 0x3E, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xEA, 0x8C, 0xDF, 0x28, 0x00, 0xE7,
        0x04, 0xE3, 0xFF, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B, 0x3C,
        0x3D, 0x3E, 0x3F, 0x01, 0x00, 0x0F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x0F, 0xFF};
    // Overwrites the standard entries one behind the other, entry e at e * kParameterEntryBytes,
    // and leaves the extended entries as they were built. The checksum is not renewed here; an
    // import sets it anyway.
    for (std::size_t e = 0; e < kStandardModeCount; ++e)
        std::copy(kMode12.begin(), kMode12.end(),
                  bios.bytes.begin() + bios.standardParm + static_cast<std::ptrdiff_t>(e * kParameterEntryBytes));
    return bios;
}

class ImportWarnings : public testing::TestWithParam<WarningCase> {};

// Each slip gives its one warning, naming its line; the import's console and status stay those
// of the unedited file.
TEST_P(ImportWarnings, NameTheLineAndKeepTheImportAsItWas) {
    const WarningCase& c = GetParam();
    const BuiltBios bios = withWorkingStandardModes(buildBios(fullSpec()));
    Workspace w(bios.bytes);
    ASSERT_EQ(w.exportAll().status, err::ok);
    const std::string exported = w.dataText();
    // The import of the unedited file is the reference for the console. It must also give no
    // warning at all, or the exact comparison at the end would blame the slip for it.
    const Outcome plain = w.import();
    ASSERT_EQ(plain.status, err::ok);
    EXPECT_EQ(plain.errors, "");

    DataText d(exported);
    std::string needle = c.needle, warning = c.warning;
    if (c.name == "RegisterRelabelled") {
        // Whatever the export calls the register, the line now calls it ER3F.
        DataText probe(exported);
        // A second DataText reads the label, because line() would otherwise move the cursor of the
        // one to be edited.
        const std::string line = probe.after("%%%\tUNLOCK \n").after("UNLOCK_CONFIG_TABLE:\n").line("\t");
        // The label lies between the leading tab and the equals sign, hence the start at 1 and the
        // length one less than the sign's position.
        const std::string label = line.substr(1, line.find('=') - 1);
        // Changes the name and keeps the value, so the only thing to warn about is the label.
        d.after("%%%\tUNLOCK \n").after("UNLOCK_CONFIG_TABLE:\n").set("\t", "\tER3F" + line.substr(line.find('=')));
        needle = "\tER3F=";
        warning = "ER3F: the value goes to " + label + ": lines are read by position";
    } else {
        c.edit(d);
    }
    const std::string edited = d.dos();
    w.setData(edited);
    // The reference import has already written to the BIOS file; the second import has to start
    // from the same bytes.
    w.restore(bios.bytes);
    const Outcome r = w.import();
    EXPECT_EQ(r.status, err::ok);
    // Warnings must not show on the console or change the progress figures; they belong to
    // standard error alone.
    EXPECT_EQ(r.console, plain.console);
    // Line numbers are counted in the LF form, in which the needles are written; both forms have
    // the same number of lines.
    const std::string unix = test::unixText(edited);
    const std::size_t at = unix.find(needle);
    ASSERT_NE(at, std::string::npos) << needle;
    // The line feeds in front of the needle plus 1 give its line, and `below` moves on to the line
    // that is warned about.
    const std::size_t line = lines(std::string_view(unix).substr(0, at)) + 1 + c.below;
    const auto warned = [&](std::size_t n, const std::string& text) {
        return "kesta: " + w.dataFile() + ":" + std::to_string(n) + ": warning: " + text + "\n";
    };
    // Exact equality also rules out any further warning. A second one is expected only where the
    // case names it, on the line right after the first.
    EXPECT_EQ(r.errors, warned(line, warning) + (c.next.empty() ? "" : warned(line + 1, c.next)));
}

INSTANTIATE_TEST_SUITE_P(Slips, ImportWarnings, testing::ValuesIn(warningCases()),
                         [](const testing::TestParamInfo<WarningCase>& param) { return param.param.name; });

}  // namespace
}  // namespace kesta

namespace kesta {
namespace {

// A data file of thousands of slips: the first thousand warnings are shown, the rest counted,
// so the import holds a bounded text while the progress line runs.
TEST(ImportWarningsBound, TheFirstThousandShownTheRestCounted) {
    BiosSpec spec;
    spec.fileSize = 65536;
    // 1500 values give well over the thousand warnings that are shown in full.
    spec.items = {{3, 1500, "", 0x4000}};  // DEC_BYTE
    const BuiltBios bios = withWorkingStandardModes(buildBios(spec));
    Workspace w(bios.bytes);
    ASSERT_EQ(w.exportAll().status, err::ok);
    std::string text = w.dataText();
    std::size_t slips = 0;
    // Each pass looks from just behind the last match, so replacing the value in the brackets,
    // even by a longer one, does not make it lose its place.
    for (std::size_t at = text.find("OTHER_DEC_BYTE_"); at != std::string::npos;
         at = text.find("OTHER_DEC_BYTE_", at + 1)) {
        // The value starts behind the two characters "=[" and reaches to the closing bracket. 2a
        // is a slip that the import accepts and warns about, so all lines are read to the end.
        const std::size_t open = text.find("=[", at) + 2;
        text.replace(open, text.find(']', open) - open, "2a");
        ++slips;
    }
    // Makes sure that there are clearly more slips than the limit. Six of the values have names of
    // their own and are not edited.
    ASSERT_GE(slips, 1400u);
    w.setData(text);
    const Outcome r = w.import();
    EXPECT_EQ(r.status, err::ok);
    const std::size_t lines = static_cast<std::size_t>(std::count(r.errors.begin(), r.errors.end(), '\n'));
    // A thousand warnings and one line for the rest.
    EXPECT_EQ(lines, 1001u);
    // The remainder is worked out from the slips really made: 1494 of them would leave 494 counted
    // and not shown.
    EXPECT_NE(r.errors.find(": warning: " + std::to_string(slips - 1000) + " more warnings not shown"),
              std::string::npos);
}

}  // namespace
}  // namespace kesta
