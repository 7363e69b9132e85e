// kesta-set on the sample image: each kind of setting written as kesta -i writes the same edit
// of the exported data file, the dry run, refusals that write nothing, lists from kesta-get,
// and many BIOS files in one run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "diff_tool.h"
#include "set_tool.h"
#include "get_tool.h"
#include "support/files.h"

namespace kesta::set {
namespace {

using test::FakePlatform;
using test::TempDir;
using Bytes = std::vector<std::uint8_t>;

// Runs kesta-set in process against copies of one sample image in temporary folders and checks
// four things: exit status, console text, error text and the bytes left on disk. The central test
// sends each edit down two routes, kesta-set on one copy and kesta's export, hand edit and import
// on another, and wants identical images. The other tests cover refusals, unreadable files, lists,
// many files and JSON, often reading results back through kesta-get. Helpers build argument
// vectors and edit the export; a fresh FakePlatform for a run keeps its output apart from that of
// other runs.
Bytes sampleBios() { return test::readBytes(KESTA_SAMPLE_BIOS); }

// `args` is taken by value and outlives the call, so the pointers collected in `argv` stay valid
// while the tool runs. It must not be empty, because args[0] names the log that prefixes the
// messages. No null pointer ends `argv`; argc alone bounds it.
int runWith(int (*tool)(Platform&, CauseSink&, int, const char* const*), FakePlatform& platform,
            std::vector<std::string> args) {
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    CauseLog causes = standardErrorLog(platform, args[0]);
    return tool(platform, causes, static_cast<int>(argv.size()), argv.data());
}
// Puts the program name in front, so a test lists only what a user types after it.
int runSet(FakePlatform& platform, std::vector<std::string> args) {
    args.insert(args.begin(), "kesta-set");
    return runWith(runSetTool, platform, std::move(args));
}
// Lists on a platform of its own, so the returned text is this listing and nothing printed
// earlier. A failed listing is recorded with EXPECT, since ASSERT cannot be used in a function
// that returns a value, and the caller goes on with whatever was printed.
std::string settingsOf(const std::string& bios) {
    FakePlatform platform;
    EXPECT_EQ(runWith(get::runGetTool, platform, {"kesta-get", bios}), get::kPrinted) << platform.errors;
    return platform.console;
}

// The edit of an exported data file that a setting stands for: from `anchor` on, `old` becomes
// `now` (LF line ends).
struct Edit {
    // The name as typed for kesta-set. It may differ from the anchor: movara_sign_on_row in small
    // letters has to reach MOVARA_SIGN_ON_ROW.
    std::string setting;
    std::string value;
    // The first match in the export is taken, so the text must lead to the right table entry or
    // font before `old` is looked for.
    std::string anchor;
    // Empty where editedExport finds the place by counting rows or by the END of the message
    // instead of by the old text.
    std::string old;
    std::string now;
};

// A glyph of 16 rows: row 3 and the last row set, the others clear.
std::vector<std::string> glyphRows() {
    // The two marked rows differ from each other and from the clear ones, so rows stored in
    // reverse or shifted by one would show in the comparison.
    std::vector<std::string> rows(16, "00000000");
    rows[3] = "01111110";
    rows[15] = "11111111";
    return rows;
}
// The value is empty only on the first pass, which therefore adds the bracket; later passes add a
// comma. The result is [00000000,00000000,00000000,01111110, and so on to 11111111].
std::string glyphValue() {
    std::string value;
    for (const std::string& row : glyphRows()) value += (value.empty() ? "[" : ",") + row;
    return value + "]";
}
// The same rows in the data file's form. A line is three tabs, a bracket, eight bits, a bracket
// and a line end, 14 characters, which must agree with kRowLine in editedExport; the glyph is 16 *
// 14 = 224 characters.
std::string glyphLines() {
    std::string lines;
    for (const std::string& row : glyphRows()) lines += "\t\t\t[" + row + "]\n";
    return lines;
}

// Built once, on the first call. The rows depend on the sample image: `old` has to be the value it
// exports, and the new value has to differ, or the test's last check fails. Values appear both
// with brackets, [03], and without, 0b or -2, so both spellings are tried.
const std::vector<Edit>& edits() {
    static const std::vector<Edit> table = {
        {"READ_DIP_SWITCH", "[0000-0000]", "READ_DIP", "=[0000-0001]", "=[0000-0000]"},
        {"OTHER_BIN_WORD_01", "[0001-0010 0000-0001]", "OTHER_BIN_WORD_01", "[0001-0001 0000-0000]",
         "[0001-0010 0000-0001]"},
        {"movara_sign_on_row", "[03]", "MOVARA_SIGN_ON_ROW", "[02]", "[03]"},
        {"OTHER_DEC_WORD_01", "-2", "OTHER_DEC_WORD_01", "[480]", "[-2]"},
        {"USER_OPTION_1", "0b", "USER_OPTION_1", "[0a]", "[0b]"},
        {"OTHER_HEX_WORD_01", "[1234]", "OTHER_HEX_WORD_01", "[abc]", "[1234]"},
        {"CUSTOMER_SIGN_ON_YN", "[Y]", "CUSTOMER_SIGN_ON_YN", "[N]", "[Y]"},
        {"PANEL/2/PANEL_TYPE", "[07]", "PANEL table entry 2", "PANEL_TYPE=[02]", "PANEL_TYPE=[07]"},
        {"PANEL/1/PANEL_OTHER_BYTE_01", "[7f]", "PANEL table entry 1", "PANEL_OTHER_BYTE_01=[00]",
         "PANEL_OTHER_BYTE_01=[7f]"},
        {"PANEL/2/ER30", "[xxxx-0110]", "PANEL table entry 2", "ER30=[xxxx-0011]", "ER30=[xxxx-0110]"},
        {"POST/1/XX01", "[1111-0000]", "%%%\tPOST", "XX01=[0010-0011]", "XX01=[1111-0000]"},
        {"PARM/mode3/CR0A", "[1f]", "mode 3 standard", "CR0A=[", "CR0A=[1f]\n"},
        {"CUSTOMER_SIGN_ON_MSG", "ACME\\nNotebook VGA\\n", "CUSTOMER_SIGN_ON_MSG:\nBEGIN\n", "",
         "ACME\nNotebook VGA\n"},
        {"FONT_8X16N/41h", glyphValue(), "FONT_8X16N:", "REM\tASCII Code 41h\n", glyphLines()},
        // A supplement font's character: its last row.
        {"FONT_8X14S/1dh", "[00000000,00000000,00000000,00000000,00000000,00100100,01100110,11111111,"
                           "01100110,00100100,00000000,00000000,00000000,10000001]",
         "REM\tASCII Code 1dh\n\t\t\t[1d]\n", "", "\t\t\t[10000001]\n"},
    };
    return table;
}

// The exported data file with the edit made by hand, as a user makes it.
std::string editedExport(const std::string& text, const Edit& e) {
    // Works on a copy, so the export passed in stays as it was. The branches differ in how they
    // find the end of the text to replace.
    std::string out = text;
    const std::size_t from = out.find(e.anchor);
    EXPECT_NE(from, std::string::npos) << e.anchor;
    constexpr std::size_t kRowLine = 14;  // "\t\t\t[", eight bits, "]\n"
    if (e.setting == "FONT_8X16N/41h") {
        // Steps past the heading line to the glyph's first row. The 16 rows replaced and the new
        // ones are both 224 characters, so the rest of the export does not move.
        const std::size_t at = out.find(e.old, from) + e.old.size();
        out.replace(at, 16 * kRowLine, e.now);
    } else if (e.setting == "FONT_8X14S/1dh") {
        // The anchor ends where the first row begins; 13 rows of 14 characters, 182 in all, are
        // skipped to reach the 14th. Only that row is edited by hand, so the first 13 rows of the
        // setting's value must repeat what the sample already holds.
        out.replace(from + e.anchor.size() + 13 * kRowLine, kRowLine, e.now);
    } else if (e.setting == "CUSTOMER_SIGN_ON_MSG") {
        // The message runs from after BEGIN to the next END, whatever its length, so the old text
        // need not be known. The sample's message must not contain END itself, or the cut would
        // come too early.
        const std::size_t at = from + e.anchor.size();
        out.replace(at, out.find("END", at) - at, e.now);
    } else if (e.setting == "PARM/mode3/CR0A") {
        // `old` is just the start of the value, so the replacement runs through the line end,
        // which the +1 includes. That is why `now` carries a line end of its own.
        const std::size_t at = out.find(e.old, from);
        out.replace(at, out.find('\n', at) + 1 - at, e.now);
    } else {
        // Searching from the anchor picks the right entry: PANEL_TYPE=[02] is looked for only
        // after the heading of entry 2. If it is not there, the replace below throws
        // std::out_of_range, which also fails the test.
        const std::size_t at = out.find(e.old, from);
        EXPECT_NE(at, std::string::npos) << e.old;
        out.replace(at, e.old.size(), e.now);
    }
    return out;
}

// A new folder and two new copies for each edit keep one edit from hiding or helping the next.
TEST(SetTool, EachKindOfSettingIsWrittenAsKestaIWritesTheSameEdit) {
    for (const Edit& e : edits()) {
        SCOPED_TRACE(e.setting);
        TempDir dir;
        const std::string bySet = dir.file("SET.BIN"), byImport = dir.file("IMPORT.BIN");
        test::writeBytes(bySet, sampleBios());
        test::writeBytes(byImport, sampleBios());

        // The dry run says what --write does and writes nothing.
        FakePlatform dry;
        // The same change gives status 1 in a dry run and 0 once written, so a script can tell
        // pending changes from finished work.
        EXPECT_EQ(runSet(dry, {bySet, e.setting + "=" + e.value}), kChanges) << dry.errors;
        EXPECT_EQ(test::readBytes(bySet), sampleBios());
        EXPECT_NE(dry.console.find("SET.BIN  1 setting would change"), std::string::npos) << dry.console;

        FakePlatform write;
        EXPECT_EQ(runSet(write, {"--write", bySet, e.setting + "=" + e.value}), kSame) << write.errors;
        EXPECT_NE(write.console.find("SET.BIN  1 setting written"), std::string::npos) << write.console;
        // The dry run's changes are the ones written: the same text but for its note.
        const std::string shown = dry.console.substr(dry.console.find('\n', dry.console.find("+++")));
        const std::string done = write.console.substr(write.console.find('\n', write.console.find("+++")));
        // Both texts start after the line with +++, which carries the note, and stop before
        // SUMMARY, where the wording differs: "would change" against "written".
        EXPECT_EQ(shown.substr(0, shown.find("SUMMARY")), done.substr(0, done.find("SUMMARY")));

        FakePlatform kesta;
        // ASSERT, because without the exported file the steps after it have nothing to work on.
        ASSERT_EQ(test::runKesta(kesta, {"-ba", dir.file("A.TXT"), byImport}), err::ok);
        // The strings in the edit table use LF alone, so the export is converted for the search
        // and converted back before kesta reads it.
        const std::string text = editedExport(test::unixText(test::readFile(dir.file("A.TXT"))), e);
        test::writeFile(dir.file("A.TXT"), test::dosText(text));
        ASSERT_EQ(test::runKesta(kesta, {"-i", dir.file("A.TXT"), byImport}), err::ok) << kesta.console;

        EXPECT_EQ(test::readBytes(bySet), test::readBytes(byImport));
        // Equal images would also result if both routes had written nothing; this rules that out.
        EXPECT_NE(test::readBytes(bySet), sampleBios());
    }
}

// Each refused setting travels with a good one, USER_OPTION_2=01, under --write. The file must
// come out byte for byte as it went in, which shows that settings are applied to a BIOS together
// or not at all.
TEST(SetTool, RefusalsWriteNothing) {
    struct Case {
        std::string setting;
        std::string reason;
    };
    // `reason` is a piece of the message, not the whole. Neighbouring cases separate similar
    // mistakes: 300 is a number out of range, while 2a is no decimal number. A doubled backslash
    // puts a backslash and a letter into the argument, as a user types it.
    const std::vector<Case> cases = {
        {"MOVARA_SIGN_ON_ROW=300", "a decimal byte holds 0 to 255"},
        {"MOVARA_SIGN_ON_ROW=2a", "a decimal byte is a number from 0 to 255"},
        {"USER_OPTION_1=1ff", "a hexadecimal byte is two hexadecimal digits, such as 0b"},
        {"PANEL/1/ER31=[0001-110x]", "bit 0 is typed x, which keeps the BIOS's bit only where the register's mask keeps it"},
        {"CUSTOMER_SIGN_ON_MSG=" + std::string(120, 'a'), "Too many STRING characters (kesta's code 155)"},
        {"CUSTOMER_SIGN_ON_MSG=1\\n2\\n3\\n4\\n5\\n6\\n7\\n8\\n9\\n10", "(kesta's code 153)"},
        {"CUSTOMER_SIGN_ON_MSG=END of it", "may not begin with END"},
        {"CUSTOMER_SIGN_ON_MSG=M\xC3\xBCller", "code page 437"},
        {"CUSTOMER_SIGN_ON_MSG=a\\rb", "CR and LF only together, as the line end"},
        {"CUSTOMER_SIGN_ON_MSG=\\q", "a backslash begins"},
        {"FONT_8X16N/41h=[00000000,00000000]", "this glyph has 16 rows; 2 given"},
        {"FONT_8X16N/41h=[0000000x,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]", "is not eight characters 0 or 1"},
        {"USER_OPTON_1=0b", "did you mean USER_OPTION_1"},
        {"PANEL/3/ER31=[0001-1100]", "did you mean PANEL/1/ER31 or PANEL/2/ER31"},
        {"USER_OPTION_1=[0a 0b]", "a value holds no blank"},
        {"USER_OPTION_1=", "no value given"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        TempDir dir;
        const std::string bios = dir.file("A.BIN");
        test::writeBytes(bios, sampleBios());
        FakePlatform platform;
        // A setting that applies does not make a refused BIOS written.
        EXPECT_EQ(runSet(platform, {"--write", bios, "USER_OPTION_2=01", c.setting}), kTrouble);
        EXPECT_EQ(test::readBytes(bios), sampleBios());
        // The message repeats the setting in full, even the one with 120 letters; shortening is
        // tested below with far longer ones.
        EXPECT_NE(platform.errors.find("kesta-set: A.BIN: " + c.setting + ": "), std::string::npos)
            << platform.errors;
        EXPECT_NE(platform.errors.find(c.reason), std::string::npos) << platform.errors;
        // The count covers refused settings only: two were given, and one is reported.
        EXPECT_NE(platform.console.find("A.BIN  refused (1 setting): not written"), std::string::npos)
            << platform.console;
    }
    // A name or value of any length is echoed by its start and its length.
    TempDir dir;
    const std::string bios = dir.file("A.BIN");
    test::writeBytes(bios, sampleBios());
    // The expected length is that of the overlong part alone: 20u << 20 is 20,971,520 letters of
    // value without the name, and 300 letters of name without "=1".
    for (const auto& [setting, length] : {std::pair {"CUSTOMER_SIGN_ON_MSG=" + std::string(20u << 20, 'a'), 20u << 20},
                                          std::pair {std::string(300, 'N') + "=1", 300u}}) {
        FakePlatform platform;
        EXPECT_EQ(runSet(platform, {bios, setting}), kTrouble);
        // Bounds the whole error text, so a value of 20 million characters cannot flood the
        // terminal.
        EXPECT_LT(platform.errors.size(), 1000u);
        // The last character tells the two cases apart: the long name ends in "=1" and echoes N,
        // the long value ends in a and echoes that.
        EXPECT_NE(platform.errors.find(std::string(64, setting.back() == '1' ? 'N' : 'a') + "... (" +
                                       std::to_string(length) + " characters)"),
                  std::string::npos)
            << platform.errors.substr(0, 1000);
    }
}

// The good BIOS stands between a data file and a missing file, so the run has to carry on after
// the first trouble and still return the worst status, 2.
TEST(SetTool, BadFilesGetKestasMessageAndTheOthersAreStillWritten) {
    TempDir dir;
    const std::string good = dir.file("GOOD.BIN"), text = dir.file("DATA.TXT"), missing = dir.file("NONE.BIN");
    test::writeBytes(good, sampleBios());
    const std::string data = "REM a data file, longer than a block of the image\r\n" + std::string(2000, '-') + "\r\n";
    test::writeFile(text, data);
    FakePlatform platform;
    EXPECT_EQ(runSet(platform, {"--write", text, good, missing, "USER_OPTION_1=0b"}), kTrouble);
    EXPECT_NE(test::readBytes(good), sampleBios());
    // A file that is not a BIOS must be left untouched even under --write.
    EXPECT_EQ(test::readFile(text), data);
    EXPECT_NE(platform.errors.find("kesta-set: " + text + ": "), std::string::npos) << platform.errors;
    EXPECT_NE(platform.errors.find("(kesta's code 1)"), std::string::npos) << platform.errors;
    EXPECT_NE(platform.errors.find("(kesta's code 12)"), std::string::npos) << platform.errors;
    EXPECT_NE(platform.errors.find("kesta-set: " + text +
                                   ": it is a data file, named where the BIOS binary file goes; the order is "
                                   "kesta-set [options] BIOS... SETTING=VALUE ...\n"),
              std::string::npos)
        << platform.errors;
    // A missing BIOS binary file is not said to be a data file.
    EXPECT_EQ(platform.errors.find(missing + ": it is a data file"), std::string::npos) << platform.errors;
    EXPECT_NE(platform.console.find("GOOD.BIN  1 setting written"), std::string::npos) << platform.console;
    EXPECT_NE(platform.console.find("DATA.TXT  trouble: not written"), std::string::npos) << platform.console;
}

TEST(SetTool, ASpaceForTheEqualsSignIsToldWithTheSettingMeant) {
    TempDir dir;
    const std::string bios = dir.file("A.BIN");
    test::writeBytes(bios, sampleBios());
    FakePlatform platform;
    // Neither USER_OPTION_1 nor 0b holds an equals sign, so both are taken as file names. The hint
    // joins the two neighbours into the setting that was probably meant.
    EXPECT_EQ(runSet(platform, {bios, "USER_OPTION_1", "0b"}), kTrouble);
    EXPECT_NE(platform.errors.find("kesta-set: USER_OPTION_1 0b: no such files; a setting takes its value after "
                                   "'=': did you mean USER_OPTION_1=0b?\n"),
              std::string::npos)
        << platform.errors;
    EXPECT_EQ(test::readBytes(bios), sampleBios());
    // Two BIOS files that are there are no such slip.
    const std::string other = dir.file("B.BIN");
    test::writeBytes(other, sampleBios());
    FakePlatform two;
    (void)runSet(two, {bios, other, "USER_OPTION_1=0b"});
    // Only the absence of the hint matters here, so the status of the run is dropped.
    EXPECT_EQ(two.errors.find("did you mean"), std::string::npos) << two.errors;
}

TEST(SetTool, ListsFromKestaGetChangeNothingOnTheSameBiosAndRestoreAnEditedCopy) {
    TempDir dir;
    const std::string a = dir.file("A.BIN"), b = dir.file("B.BIN"), list = dir.file("A.SET");
    test::writeBytes(a, sampleBios());
    test::writeBytes(b, sampleBios());
    const std::string settings = settingsOf(a);
    // The comment line and the blank line in front must be skipped when the list is read.
    test::writeFile(list, "# every setting of A\n\n" + settings);

    FakePlatform same;
    EXPECT_EQ(runSet(same, {"--write", "--from", list, a}), kSame) << same.errors;
    EXPECT_EQ(test::readBytes(a), sampleBios());
    // Empty errors also show that no setting of the list was left out as not held by this BIOS.
    EXPECT_EQ(same.errors, "");

    FakePlatform edit;
    ASSERT_EQ(runSet(edit, {"--write", b, "USER_OPTION_1=0b", "PANEL/2/ER31=[1111-0000]", "PARM/modefstar/CR0A=[1f]",
                            "CUSTOMER_SIGN_ON_MSG=Other\\n", "FONT_8X8/41h=[11111111,00000000,00000000,00000000,00000000,00000000,00000000,11111111]",
                            "OTHER_STRING_01=REV B"}),
              kSame)
        << edit.errors;
    // Makes sure the edits show in the listing; otherwise the restore further down would pass
    // without doing anything.
    ASSERT_NE(settingsOf(b), settings);

    // What kesta-diff finds between two images makes a third like the second.
    FakePlatform differ;
    // The diff tool takes a colour setting as a fifth argument, so runWith cannot call it and the
    // argument vector is built here. The 4 passed below must match the number of strings in this
    // list.
    std::vector<std::string> diffArgs = {"kesta-diff", "--json", a, b};
    std::vector<const char*> argv;
    for (const std::string& arg : diffArgs) argv.push_back(arg.c_str());
    CauseLog causes = standardErrorLog(differ, "kesta-diff");
    ASSERT_EQ(diff::runDiffTool(differ, causes, 4, argv.data(), tools::colorSettingOf(false, nullptr, nullptr)),
              diff::kDiffers);
    test::writeFile(dir.file("AB.JSON"), differ.console);
    const std::string c = dir.file("C.BIN");
    test::writeBytes(c, sampleBios());
    FakePlatform fromDiff;
    // C starts out equal to A, so applying the differences from A to B must bring it to B: the
    // list takes the values of the second image.
    EXPECT_EQ(runSet(fromDiff, {"--write", "--from", dir.file("AB.JSON"), c}), kSame) << fromDiff.errors;
    EXPECT_EQ(settingsOf(c), settingsOf(b));

    FakePlatform restore;
    EXPECT_EQ(runSet(restore, {"--write", "--from", list, b}), kSame) << restore.errors;
    // The list names each setting of A, yet only the six edited above differ in B, and only those
    // are counted as written.
    EXPECT_NE(restore.console.find("B.BIN  6 settings written"), std::string::npos) << restore.console;
    EXPECT_EQ(settingsOf(b), settings);

    // kesta-get's JSON is a list as well, and so is what kesta-diff finds between two images.
    FakePlatform json;
    ASSERT_EQ(runWith(get::runGetTool, json, {"kesta-get", "--json", a}), get::kPrinted);
    test::writeFile(dir.file("A.JSON"), json.console);
    FakePlatform fromJson;
    EXPECT_EQ(runSet(fromJson, {"--from", dir.file("A.JSON"), a}), kSame) << fromJson.errors;
}

TEST(SetTool, NamesFromTheBiosAndAByteOrderMarkComeBackThroughAList) {
    // A register group whose name holds '#', '=' and a byte above 7Fh, as a BIOS may name it.
    Bytes bytes = sampleBios();
    // CLOCK and its replacement are both five bytes, since \xE9 is one, so the name is overwritten
    // in place and nothing after it in the image moves.
    const std::string clock = "CLOCK";
    const auto at = std::search(bytes.begin(), bytes.end(), clock.begin(), clock.end());
    // Must stop the test here: with no match, the copy below would write past the end of the
    // vector.
    ASSERT_NE(at, bytes.end());
    const std::string odd = "#L=K\xE9";
    std::copy(odd.begin(), odd.end(), at);
    TempDir dir;
    const std::string bios = dir.file("A.BIN"), list = dir.file("A.SET");
    test::writeBytes(bios, bytes);
    const std::string listing = settingsOf(bios);
    // The name is quoted and its high byte spelled \xe9. It holds an equals sign itself, so a
    // reader of the list has to split at the one after the closing quote.
    const std::string line = "\"#L=K\\xe9/1/XX02\"=[0100-0001]\n";
    ASSERT_NE(listing.find(line), std::string::npos) << listing.substr(0, 2000);

    // The listing itself changes nothing; with one of those values edited, behind a byte order
    // mark, that value is written.
    test::writeFile(list, "\xEF\xBB\xBF" + listing);
    FakePlatform same;
    EXPECT_EQ(runSet(same, {"--write", "--from", list, bios}), kSame) << same.errors;
    EXPECT_EQ(same.errors, "");
    EXPECT_EQ(test::readBytes(bios), bytes);
    test::writeFile(list, "\xEF\xBB\xBF\"#L=K\\xe9/1/XX02\"=[0100-0011]\n\"#L=K\\xe9/1/XX03\"=[0001-1101]\n");
    FakePlatform edit;
    EXPECT_EQ(runSet(edit, {"--write", "--from", list, bios}), kSame) << edit.errors;
    EXPECT_NE(edit.console.find("A.BIN  2 settings written"), std::string::npos) << edit.console << edit.errors;
    // Reads the values back through kesta-get, which shows that they landed in the renamed group
    // and not merely that something was written.
    const std::string after = settingsOf(bios);
    EXPECT_NE(after.find("\"#L=K\\xe9/1/XX02\"=[0100-0011]\n"), std::string::npos);
    EXPECT_NE(after.find("\"#L=K\\xe9/1/XX03\"=[0001-1101]\n"), std::string::npos);
}

TEST(SetTool, ListsLeaveOutWhatABiosDoesNotHold) {
    TempDir dir;
    const std::string a = dir.file("A.BIN"), list = dir.file("L.SET");
    test::writeBytes(a, sampleBios());
    // One setting that applies, one for a panel entry the sample lacks, and a comment behind
    // blanks.
    test::writeFile(list, "USER_OPTION_1=[0c]\nPANEL/9/ER31=[0000-0000]\n  # indented comment\n");
    FakePlatform platform;
    // A setting the BIOS does not hold is only noted when it comes from a list, and the status
    // stays 1. Typed on the command line, PANEL/3/ER31 is refused with status 2 in
    // RefusalsWriteNothing.
    EXPECT_EQ(runSet(platform, {"--from", list, a}), kChanges) << platform.errors;
    EXPECT_NE(platform.errors.find("1 setting of the list not held by this BIOS, left out (PANEL/9/ER31)"),
              std::string::npos)
        << platform.errors;
    // A line without an equals sign is trouble for the run, not something to leave out.
    test::writeFile(list, "USER_OPTION_1\n");
    FakePlatform bad;
    EXPECT_EQ(runSet(bad, {"--from", list, a}), kTrouble);
    EXPECT_NE(bad.errors.find("line 1 is not SETTING=VALUE"), std::string::npos) << bad.errors;
}

TEST(SetTool, ManyBiosFilesInOneRun) {
    TempDir dir;
    // The option takes index 0, so BIOS number i is at index i + 1; the loop that reads the files
    // back relies on this.
    std::vector<std::string> args = {"--write"};
    for (int i = 0; i < 5; ++i) {
        args.push_back(dir.file("B" + std::to_string(i) + ".BIN"));
        test::writeBytes(args.back(), sampleBios());
    }
    args.push_back("CUSTOMER_SIGN_ON_MSG=ACME\\n");
    FakePlatform platform;
    EXPECT_EQ(runSet(platform, args), kSame) << platform.errors;
    for (int i = 0; i < 5; ++i) {
        EXPECT_NE(platform.console.find("B" + std::to_string(i) + ".BIN  1 setting written"), std::string::npos);
        // The listing shows the message's line end as a backslash and n, followed by the real end
        // of the line.
        EXPECT_NE(settingsOf(args[static_cast<std::size_t>(i) + 1]).find("CUSTOMER_SIGN_ON_MSG=ACME\\n\n"),
                  std::string::npos);
    }
    // Written once, each file needs nothing more.
    FakePlatform again;
    // The same arguments a second time give status 0 again, so repeating a run does no harm.
    EXPECT_EQ(runSet(again, args), kSame);
    EXPECT_NE(again.console.find("B4.BIN  nothing to change"), std::string::npos) << again.console;

    // Two files of one name in two folders are told apart by their paths.
    std::filesystem::create_directories(dir.file("d1"));
    std::filesystem::create_directories(dir.file("d2"));
    const std::string one = dir.file("d1/X.BIN"), two = dir.file("d2/X.BIN"), lone = dir.file("Y.BIN");
    for (const std::string& f : {one, two, lone}) test::writeBytes(f, sampleBios());
    FakePlatform twins;
    EXPECT_EQ(runSet(twins, {one, two, lone, "USER_OPTION_1=0b"}), kChanges) << twins.errors;
    // Cuts off the changes shown earlier, so that the names are looked for in the summary alone.
    const std::string summary = twins.console.substr(twins.console.find("SUMMARY\n"));
    EXPECT_NE(summary.find("  " + one + "  1 setting would change\n"), std::string::npos) << summary;
    EXPECT_NE(summary.find("  " + two + "  1 setting would change\n"), std::string::npos) << summary;
    // Y.BIN is the only file of its name, so it keeps the short form; the line end and blanks in
    // front ensure that no folder precedes it.
    EXPECT_NE(summary.find("\n  Y.BIN "), std::string::npos) << summary;
}

TEST(SetTool, JsonOutput) {
    TempDir dir;
    const std::string a = dir.file("A.BIN");
    test::writeBytes(a, sampleBios());
    FakePlatform platform;
    // One good and one misspelt setting: the BIOS counts as refused, and the status is 2 in JSON
    // output too.
    EXPECT_EQ(runSet(platform, {"--json", a, "USER_OPTION_1=0b", "USER_OPTON_2=1"}), kTrouble);
    EXPECT_NE(platform.console.find("\"bios\": \"A.BIN\", \"outcome\": \"refused\""), std::string::npos)
        << platform.console;
    // The match includes the spacing: this pair has no blank after the colon, while the bios and
    // outcome pairs above have one.
    EXPECT_NE(platform.console.find("\"setting\":\"USER_OPTON_2\""), std::string::npos) << platform.console;
}

}  // namespace
}  // namespace kesta::set
