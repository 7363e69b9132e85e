// kesta-diff on the sample image: the dry run of edited data files against
// what kesta -i then writes, two BIOS images, two data files, refusals and
// the text output.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "bios/write_back.h"
#include "core/line_source.h"
#include "core/progress.h"
#include "datafile/reader.h"
#include "diff_output.h"
#include "diff_tool.h"
#include "hex_text.h"
#include "import/import.h"
#include "support/files.h"
#include "support/import_bios.h"
#include "tool_files.h"

namespace kesta::diff {
namespace {

using test::FakePlatform;
using test::TempDir;

// Each call reads the sample afresh and returns its own copy, so a test may flip bytes in one copy
// and still compare against an untouched second one.
std::vector<std::uint8_t> sampleBios() { return test::readBytes(KESTA_SAMPLE_BIOS); }

// The sample's data file as kesta -ba writes it, with LF line ends.
std::string sampleExport() {
    // The export runs through kesta itself on a copy in a temporary directory, so the text the
    // tests edit is what the program really writes. A failure is recorded with EXPECT and not
    // ASSERT because gtest's ASSERT macros can't be used in a function that returns a value.
    TempDir dir;
    test::writeBytes(dir.file("S.BIN"), sampleBios());
    FakePlatform platform;
    EXPECT_EQ(test::runKesta(platform, {"-ba", dir.file("S.TXT"), dir.file("S.BIN")}), err::ok);
    return test::unixText(test::readFile(dir.file("S.TXT")));
}

// Runs the whole tool in process and returns its exit status; what it prints is left in the
// platform's `console` and `errors` for the caller to check. `terminal` stands in for the terminal
// check that the real program makes in main.
int runDiff(FakePlatform& platform, std::vector<std::string> args, bool terminal = false) {
    args.insert(args.begin(), "kesta-diff");
    // These pointers point into the strings of `args`, which must not change from here until the
    // call returns. No null pointer closes the array, so the argument count is what bounds it.
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    CauseLog causes = standardErrorLog(platform, "kesta-diff");
    // The two null pointers stand where main passes NO_COLOR and TERM, so the colour tests don't
    // depend on the environment they are run in.
    return runDiffTool(platform, causes, static_cast<int>(argv.size()), argv.data(),
                       tools::colorSettingOf(terminal, nullptr, nullptr));
}

// What one dry run leaves behind: its error code, the report of differences, the image as the
// import would have made it, and the reader's line number. With an error code other than `err::ok`
// the report isn't meaningful, so tests assert `rc` before they look at the differences.
struct DryRun {
    ErrorCode rc = err::ok;
    DiffReport report;
    BiosImage patched;
    std::uint16_t line = 0;
};

// Calls the dry run directly, without files or the command line. The bytes and the data file go in
// as values, and the result carries the report and the patched image, which the printed output
// alone would not give.
DryRun dryRunOf(const std::vector<std::uint8_t>& bios, const std::string& data) {
    DryRun out;
    tools::LoadedBios loaded;
    EXPECT_EQ(tools::loadBiosBytes(bios, ImageUse::importData, loaded), err::ok);
    std::string bytes = data;
    StringSource importSource(bytes);
    DataFileReader reader(importSource);
    out.rc = dryRun(loaded, reader, out.patched, out.report);
    // Taken after the dry run, since the number belongs to the reader's state and moves on as
    // lines are read.
    out.line = reader.importLineNumber();
    return out;
}

// One difference as a line: section/entry/name old -> new, and what was typed;
// a glyph by the rows that differ.
std::string describe(const Difference& d) {
    std::string text = d.section + "/" + d.entry + "/" + d.name + " ";
    if (d.form == ValueForm::glyph) {
        // A glyph's value is a text of rows, each of eight digits and one separator, so row r
        // starts at character r * 9: row 2 at character 18. Only the rows listed in `rows` are
        // shown.
        for (int r : d.rows) {
            const std::size_t at = static_cast<std::size_t>(r) * 9;
            text += "row " + std::to_string(r) + " " + d.oldValue.substr(at, 8) + " -> " +
                    d.newValue.substr(at, 8) + " ";
        }
        // Only the first eight characters typed are shown, one row's worth. A glyph whose stored
        // rows are unchanged has no row part at all and reads "FONT/FONT_8X16N/00h typed
        // 20000000"; one with nothing typed keeps the space after its last row.
        if (d.hasTyped) text += "typed " + d.typed.substr(0, 8);
        return text;
    }
    // A value that one side lacks reads "(none)", which keeps it apart from a value that is there
    // but empty.
    text += (d.hasOld ? d.oldValue : "(none)") + " -> " + (d.hasNew ? d.newValue : "(none)");
    if (d.hasTyped) text += " typed " + d.typed;
    return text;
}

// Keeps the report's order, so a comparison with an expected list checks the order of the
// differences as well as their text.
std::vector<std::string> describeAll(const DiffReport& r) {
    std::vector<std::string> lines;
    for (const Difference& d : r.differences) lines.push_back(describe(d));
    return lines;
}

// The same data file without its comments, with every line outside the
// string blocks in lower case (the END of a block must stay upper case) and
// followed by an empty line and a comment.
std::string restyled(const std::string& original) {
    // Expects LF line ends and a line feed after the last line: lines are cut at the line feed,
    // and BEGIN and END are recognised only as the whole line, which a carriage return would
    // spoil.
    std::string changed;
    bool inString = false;
    for (std::size_t at = 0; at < original.size();) {
        std::size_t end = original.find('\n', at);
        std::string line = original.substr(at, end - at);
        at = end + 1;
        // The state changes before the line is handled. END therefore already counts as outside
        // the block and goes on to the code below, while BEGIN counts as inside and needs the
        // exception in the next test.
        if (line == "BEGIN" || line == "END") inString = line == "BEGIN";
        if (inString && line != "BEGIN") {
            changed += line + "\n";
            continue;
        }
        // Comes after the copying of string lines, so a message line that happens to begin with
        // REM is kept as text and not dropped as a comment.
        if (line.starts_with("REM")) continue;
        // The OEM REVISION line holds a string value on the line itself, outside a BEGIN block;
        // lower case there would be a real change of value. The cast to unsigned char is needed
        // because tolower is undefined for negative character values.
        if (line.find("OEM REVISION") == std::string::npos && line != "BEGIN" && line != "END")
            for (char& c : line) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Nothing may be added after BEGIN, because an empty line or a REM there would become part
        // of the message.
        changed += line + (line == "BEGIN" ? "\n" : "\n\nREM\tadded\n");
    }
    return changed;
}

// Replaces the first line `from` at or after the line `anchor`.
std::string edited(std::string text, const std::string& anchor, const std::string& from,
                   const std::string& to) {
    // Both searches include the line feeds around the text, so only whole lines match: "CR00=[5f]"
    // can't match inside a longer line. The text must have LF line ends, which is why callers
    // convert to DOS line ends after editing. An empty anchor means searching from the start.
    std::size_t at = anchor.empty() ? 0 : text.find("\n" + anchor + "\n");
    EXPECT_NE(at, std::string::npos) << anchor;
    // Starts at the line feed before the anchor. If the anchor wasn't found the search begins at
    // npos and fails too, so the text comes back unedited with the failures recorded.
    at = text.find("\n" + from + "\n", at);
    EXPECT_NE(at, std::string::npos) << from;
    if (at == std::string::npos) return text;
    // The found position is that of the line feed before the line, hence the + 1. Neither line
    // feed is replaced, so `to` is given without one.
    return text.replace(at + 1, from.size(), to);
}

TEST(FileKinds, ToldApartByContent) {
    using tools::FileKind;
    // Takes a string_view so that a NUL can be part of the text. The cases with a NUL give the
    // length by hand, 7 and 5, since a plain literal would end at the NUL.
    auto bytes = [](std::string_view text) { return std::vector<std::uint8_t>(text.begin(), text.end()); };
    struct Case {
        const char* what;
        std::vector<std::uint8_t> head;
        FileKind kind;
    };
    // Fills the probe length exactly with text and puts the NUL one byte after it, so this case
    // fails if the check reads even one byte too many.
    std::vector<std::uint8_t> nulPastProbe(tools::kKindProbeBytes, 'A');
    nulPastProbe.push_back(0);
    const std::vector<Case> cases = {
        {"image signature", {0x55, 0xAA, 0x40}, FileKind::bios},
        {"damaged signature, NUL bytes", {0x00, 0x00, 0x40, 0xE9}, FileKind::bios},
        {"text", bytes("REM data file\r\n"), FileKind::data},
        {"empty", {}, FileKind::data},
        {"NUL after the end-of-text byte", bytes(std::string_view("END\r\n\x1A\0", 7)), FileKind::data},
        {"NUL in the text", bytes(std::string_view("REM \0", 5)), FileKind::bios},
        {"NUL past the bytes looked at", nulPastProbe, FileKind::data},
    };
    // The kind follows from the bytes alone: no file name is passed. A NUL makes the file a BIOS
    // unless it follows the end-of-text byte 1Ah or lies beyond the probe.
    for (const Case& c : cases) EXPECT_EQ(tools::kindOfBytes(c.head), c.kind) << c.what;
}

// Run twice on the same input: through the command line for the status and the message, then
// directly for the facts in the report.
TEST(DryRun, UneditedExportShowsNoDifference) {
    TempDir dir;
    test::writeBytes(dir.file("S.BIN"), sampleBios());
    test::writeFile(dir.file("S.TXT"), test::dosText(sampleExport()));
    FakePlatform platform;
    EXPECT_EQ(runDiff(platform, {dir.file("S.BIN"), dir.file("S.TXT")}), kSame);
    EXPECT_NE(platform.console.find("no difference by name\n"), std::string::npos) << platform.console;
    // Only the configured mark and the checksum change, as the import writes them.
    DryRun run = dryRunOf(sampleBios(), sampleExport());
    // Two bytes do change, yet the run above returned `kSame`: the configured mark and the
    // checksum don't count as a difference.
    EXPECT_EQ(run.report.bytes.count, 2u);
    EXPECT_FALSE(run.report.oldFacts.configured);
    EXPECT_TRUE(run.report.newFacts.configured);
    EXPECT_TRUE(run.report.newFacts.checksumGood);

    // Nor does the same file restyled: its sections are found and read by name all the same.
    DryRun restyledRun = dryRunOf(sampleBios(), restyled(sampleExport()));
    ASSERT_EQ(restyledRun.rc, err::ok);
    EXPECT_EQ(describeAll(restyledRun.report), std::vector<std::string> {});
    // This name hides the function `edited` for the rest of the test, so the two edits below are
    // made with `replace`. Their search texts are in lower case because the restyled file is.
    const std::string edited = restyled(sampleExport());
    std::string wrapped = edited;
    wrapped.replace(wrapped.find("user_option_1=[0a]"), 18, "user_option_1=[1ff]");
    // The search starts at the font's own heading and so finds the first row of its first glyph,
    // 00h.
    wrapped.replace(wrapped.find("\t\t\t[00000000]", wrapped.find("font_8x16n:")), 13, "\t\t\t[20000000]");
    DryRun wrappedRun = dryRunOf(sampleBios(), wrapped);
    ASSERT_EQ(wrappedRun.rc, err::ok);
    // Both values were typed in a form the import doesn't store as such. 1ff keeps its low byte,
    // ff. The 2 in 20000000 is stored as 0, so the row is the same as before and no row is listed,
    // but the difference is still reported through what was typed.
    EXPECT_EQ(describeAll(wrappedRun.report),
              (std::vector<std::string> {"HEX_BYTE/1/USER_OPTION_1 0a -> ff typed 1ff",
                                         "FONT/FONT_8X16N/00h typed 20000000"}));
}

TEST(DryRun, BytesTheImportStillChangesAreADifference) {
    // The byte of MOVARA_SIGN_ON_YN, found as the one byte that an edit of it changes.
    std::string edited = sampleExport();
    // 21 is the length of the replaced text, MOVARA_SIGN_ON_YN=[Y]; the N version is as long.
    edited.replace(edited.find("MOVARA_SIGN_ON_YN=[Y]"), 21, "MOVARA_SIGN_ON_YN=[N]");
    DryRun probe = dryRunOf(sampleBios(), edited);
    ASSERT_EQ(probe.rc, err::ok);
    tools::LoadedBios sample;
    ASSERT_EQ(tools::loadBiosBytes(sampleBios(), ImageUse::importData, sample), err::ok);
    // The import also writes the configured mark and the checksum, but this comparison leaves them
    // out, so the one change left must be the edited byte. That gives the test its offset without
    // a fixed number that depends on the sample's layout.
    const UnnamedChanges found = changesBeyondSeal(sample.image, probe.patched);
    ASSERT_EQ(found.count, 1u);
    const std::uint16_t at = found.first[0].offset;
    EXPECT_EQ(found.first[0].after, 0x00);

    // 59h reads as Y, which the import stores as 01h: no value differs, a byte does.
    std::vector<std::uint8_t> bios = sampleBios();
    // 59h is the ASCII letter Y. The image's checksum isn't repaired after this change; the load
    // accepts the image all the same, and the checksum byte isn't among the unnamed changes.
    bios[at] = 0x59;
    DryRun run = dryRunOf(bios, sampleExport());
    ASSERT_EQ(run.rc, err::ok);
    EXPECT_EQ(describeAll(run.report), std::vector<std::string> {});
    ASSERT_EQ(run.report.unnamed.count, 1u);
    EXPECT_EQ(run.report.unnamed.first[0].offset, at);
    EXPECT_EQ(run.report.unnamed.first[0].before, 0x59);
    EXPECT_EQ(run.report.unnamed.first[0].after, 0x01);

    // The same case through the command line: a byte that no value shows is enough for status 1,
    // and it is printed with its offset and both contents.
    TempDir dir;
    test::writeBytes(dir.file("S.BIN"), bios);
    test::writeFile(dir.file("S.TXT"), test::dosText(sampleExport()));
    FakePlatform platform;
    EXPECT_EQ(runDiff(platform, {dir.file("S.BIN"), dir.file("S.TXT")}), kDiffers);
    EXPECT_NE(platform.console.find("changed, though no value shows it:\n    " + tools::offsetText(at) +
                                    "  59h -> 01h\n"),
              std::string::npos)
        << platform.console;
}

// One edit of the sample's data file and the lines it must give. `from` and `to` are whole lines
// without line ends; `anchor` is a whole line to start searching from, or empty where `from` is
// unique or its first occurrence is meant; `expected` is in the form that `describe` writes.
struct Edit {
    const char* what;
    const char* anchor;
    const char* from;
    const char* to;
    std::vector<std::string> expected;
};

// The typed part appears where the text typed isn't simply another spelling the tool overlooks:
// 300 in a byte is 300 - 256 = 44, so both are shown, while -2 in a word reads back as -2 and a
// missing binary separator is passed over. USER_OPTION_6 shows that a wrapped value is reported
// even when the stored byte stays ff. Register names such as ER31 occur in several entries, so
// those rows need an anchor, and the anchors that are REM lines need the comments kesta -ba
// writes.
const std::vector<Edit> kEdits = {
    {"binary byte without separator", "", "READ_DIP_SWITCH=[0000-0001]", "READ_DIP_SWITCH=[00000011]",
     {"BIN_BYTE/1/READ_DIP_SWITCH 0000-0001 -> 0000-0011"}},
    {"binary word with its low byte only", "", "OTHER_BIN_WORD_02=[1010-0101 0001-0010]",
     "OTHER_BIN_WORD_02=[1010-0101]",
     {"BIN_WORD/1/OTHER_BIN_WORD_02 1010-0101 0001-0010 -> 1010-0101 0000-0000 typed 1010-0101"}},
    {"decimal byte that wraps", "", "MOVARA_SIGN_ON_ROW=[02]", "MOVARA_SIGN_ON_ROW=[300]",
     {"DEC_BYTE/1/MOVARA_SIGN_ON_ROW 02 -> 44 typed 300"}},
    {"decimal that is not a number", "", "OTHER_DEC_BYTE_01=[07]", "OTHER_DEC_BYTE_01=[abc]",
     {"DEC_BYTE/1/OTHER_DEC_BYTE_01 07 -> 00 typed abc"}},
    {"negative decimal word", "", "OTHER_DEC_WORD_01=[480]", "OTHER_DEC_WORD_01=[-2]",
     {"DEC_WORD/1/OTHER_DEC_WORD_01 480 -> -2"}},
    {"hexadecimal byte that wraps", "", "USER_OPTION_1=[0a]", "USER_OPTION_1=[1ff]",
     {"HEX_BYTE/1/USER_OPTION_1 0a -> ff typed 1ff"}},
    {"hexadecimal word with a leading zero, upper case", "", "OTHER_HEX_WORD_01=[abc]",
     "OTHER_HEX_WORD_01=[0ABD]", {"HEX_WORD/1/OTHER_HEX_WORD_01 abc -> abd typed 0ABD"}},
    {"a wrapped value that stores what was there", "", "USER_OPTION_6=[ff]", "USER_OPTION_6=[1FF]",
     {"HEX_BYTE/1/USER_OPTION_6 ff -> ff typed 1FF"}},
    {"Y_OR_N word", "", "CUSTOMER_SIGN_ON_YN=[N]", "CUSTOMER_SIGN_ON_YN=[yes]",
     {"Y_OR_N/1/CUSTOMER_SIGN_ON_YN N -> Y typed yes"}},
    {"sign-on message", "", "Display BIOS for OEM evaluation", "Display BIOS, edited",
     {"STRING/1/CUSTOMER_SIGN_ON_MSG Example Computer Model 100 Notebook VGA\nDisplay BIOS for OEM "
      "evaluation\n -> Example Computer Model 100 Notebook VGA\nDisplay BIOS, edited\n"}},
    {"further string", "", "\t=[OEM REVISION A1 1993-06]", "\t=[OEM Revision B2]",
     {"STRING/1/OTHER_STRING_01 OEM REVISION A1 1993-06 -> OEM Revision B2"}},
    {"register of a second entry", "REM\tPANEL table entry 2", "\tER31=[0010-0100]",
     "\tER31=[0010-0101]", {"PANEL/2/ER31 0010-0100 -> 0010-0101"}},
    {"masked register bits keep the image's", "", "\tER30=[xxxx-0010]", "\tER30=[1111-1111]",
     {"PANEL/1/ER30 xxxx-0010 -> xxxx-1111 typed 1111-1111"}},
    {"parameter", "REM\tmode 3 standard parameter", "\tCR00=[5f]", "\tCR00=[60]",
     {"PARM/standard mode 3/CR00 5f -> 60"}},
    {"glyph row with a digit other than 0 or 1", "FONT_8X16N:", "\t\t\t[00000000]",
     "\t\t\t[11112111]", {"FONT/FONT_8X16N/00h row 0 00000000 -> 11110111 typed 11112111"}},
};

// Each edit shows exactly its lines; kesta -i then writes exactly the image
// that the dry run computed, and its export holds the announced new values.
TEST(DryRun, EditsShowWhatTheImportStores) {
    // Image and export are fetched once and never changed in the loop; each edit starts from the
    // original, so the edits can't add up.
    const std::vector<std::uint8_t> bios = sampleBios();
    const std::string original = sampleExport();
    for (const Edit& e : kEdits) {
        SCOPED_TRACE(e.what);
        const std::string data = edited(original, e.anchor, e.from, e.to);
        DryRun run = dryRunOf(bios, data);
        ASSERT_EQ(run.rc, err::ok);
        EXPECT_EQ(describeAll(run.report), e.expected);

        // The same data now goes through the real import, which rewrites V.BIN in place. The dry
        // run was given LF line ends and the file has DOS ones, so equal images also show that
        // line ends don't matter.
        TempDir dir;
        test::writeBytes(dir.file("V.BIN"), bios);
        test::writeFile(dir.file("V.TXT"), test::dosText(data));
        FakePlatform platform;
        ASSERT_EQ(test::runKesta(platform, {"-i", dir.file("V.TXT"), dir.file("V.BIN")}), err::ok);
        const std::vector<std::uint8_t> written = test::readBytes(dir.file("V.BIN"));
        ASSERT_EQ(written.size(), bios.size());
        EXPECT_TRUE(std::ranges::equal(written, run.patched.loadedBytes()));

        // Third check: the written image is loaded again and exported as named values. It proves
        // that the new value announced in the report is what a later export shows, and not merely
        // what the dry run believed.
        tools::LoadedBios imported;
        ASSERT_EQ(tools::loadBiosBytes(written, ImageUse::exportData, imported), err::ok);
        std::vector<NamedValue> values;
        ASSERT_EQ(exportValues(imported.image, imported.dir, values), err::ok);
        for (const Difference& d : run.report.differences) {
            // All three parts are needed to find a value, because names repeat: ER31 stands in
            // more than one PANEL entry.
            auto it = std::find_if(values.begin(), values.end(), [&](const NamedValue& v) {
                return v.section == d.section && v.entry == d.entry && v.name == d.name;
            });
            ASSERT_NE(it, values.end()) << d.name;
            EXPECT_EQ(it->value, d.newValue) << d.name;
        }
    }
}

// The dry run gives the import's warnings, from the same report: the lines of kesta -i under
// kesta-diff's name.
TEST(DryRun, WarnsAsKestaDoes) {
    // Two values that the import accepts with a warning: one too large for its byte, and one with
    // a letter in a decimal field. 2a is stored as 02, the value already there.
    std::string data = edited(sampleExport(), "", "USER_OPTION_2=[00]", "USER_OPTION_2=[1ff]");
    data = edited(data, "", "MOVARA_SIGN_ON_ROW=[02]", "MOVARA_SIGN_ON_ROW=[2a]");
    TempDir dir;
    test::writeBytes(dir.file("V.BIN"), sampleBios());
    test::writeFile(dir.file("V.TXT"), test::dosText(data));
    FakePlatform diff;
    // kesta-diff must run first: kesta -i rewrites V.BIN, and a dry run after it would start from
    // the imported image.
    EXPECT_EQ(runDiff(diff, {dir.file("V.BIN"), dir.file("V.TXT")}), kDiffers);
    FakePlatform kesta;
    ASSERT_EQ(test::runKesta(kesta, {"-i", dir.file("V.TXT"), dir.file("V.BIN")}), err::ok);
    // Makes sure there is a warning to compare, as two empty outputs would be equal too.
    EXPECT_NE(kesta.errors.find("warning: [2a] in a decimal field is stored as 02\n"), std::string::npos)
        << kesta.errors;
    std::string expected = kesta.errors;
    // Rewrites the program name at each place it occurs. "kesta: " has 7 characters and its
    // replacement 12, so the search goes on 12 further, just past the new text.
    for (std::size_t at = 0; (at = expected.find("kesta: ", at)) != std::string::npos; at += 12)
        expected.replace(at, 7, "kesta-diff: ");
    EXPECT_EQ(diff.errors, expected);
}

// A refused import prints exactly what kesta -i prints for it, and nothing else.
TEST(DryRun, RefusedImportReportsAsKestaDoes) {
    // g is no hexadecimal digit. Unlike 1ff, which is wrapped and stored, this makes the import
    // refuse the file.
    const std::string data = edited(sampleExport(), "", "USER_OPTION_2=[00]", "USER_OPTION_2=[0g]");
    TempDir dir;
    test::writeBytes(dir.file("V.BIN"), sampleBios());
    test::writeFile(dir.file("V.TXT"), test::dosText(data));
    FakePlatform diffConsole;
    EXPECT_EQ(runDiff(diffConsole, {dir.file("V.BIN"), dir.file("V.TXT")}), kTrouble);
    // The whole output is compared, so a report printed before or after the error would fail here.
    // The line number is that of the edited line in the sample's export and moves if lines are
    // added above it.
    EXPECT_EQ(diffConsole.console,
              "Error: Invalid hexadecimal data value\a\nLine #85: USER_OPTION_2=[0g]\n\n");
    FakePlatform kestaConsole;
    EXPECT_EQ(test::runKesta(kestaConsole, {"-i", dir.file("V.TXT"), dir.file("V.BIN")}), err::badHex);
    // kesta may print other text before the error, so only the end of its output must match. The
    // check after it makes sure that the refused import left the BIOS file as it was.
    EXPECT_TRUE(kestaConsole.console.ends_with(diffConsole.console)) << kestaConsole.console;
    EXPECT_EQ(test::readBytes(dir.file("V.BIN")), sampleBios());

    // Named the other way round, and with the end line missing.
    std::string cut = sampleExport();
    // Cuts the text just before its end line, so the values are all there and only the end is
    // missing.
    cut.resize(cut.find("%%%\tEND_OEM_DATA"));
    test::writeFile(dir.file("CUT.TXT"), cut);
    FakePlatform reversed;
    EXPECT_EQ(runDiff(reversed, {dir.file("CUT.TXT"), dir.file("V.BIN")}), kTrouble);
    EXPECT_TRUE(reversed.console.starts_with("Error: ")) << reversed.console;
    FakePlatform missing;
    // NONE.TXT is never created: a file that can't be read is also trouble, status 2, and not a
    // difference.
    EXPECT_EQ(runDiff(missing, {dir.file("NONE.TXT"), dir.file("V.BIN")}), kTrouble);
    EXPECT_EQ(missing.console.find("Error: "), 0u);
}

// The image after importing an edited data file, without its configured mark.
std::vector<std::uint8_t> importedBytes(const std::vector<std::uint8_t>& bios, const std::string& data) {
    // Does what kesta -i does to an image, but in memory. Unlike the dry run it returns plain
    // bytes, which the tests then change further and load as a second BIOS.
    tools::LoadedBios loaded;
    EXPECT_EQ(tools::loadBiosBytes(bios, ImageUse::importData, loaded), err::ok);
    StringSource source(data);
    DataFileReader reader(source);
    NoProgress quiet;
    EXPECT_EQ(runImport(reader, loaded.dir, loaded.image, quiet), err::ok);
    // The checksum covers the bytes the import has just changed, so it is repaired last. A caller
    // that changes a byte afterwards gets an image whose checksum is wrong.
    fixChecksum(loaded.image);
    // The bytes are copied into the returned vector, as the image they come from ends with this
    // function.
    return {loaded.image.loadedBytes().begin(), loaded.image.loadedBytes().end()};
}

// Two images are compared through their settings maps: every value the map gives reads as the
// export writes it, under the export's names, in its order; on the sample, on images with bits
// of their OEM data flipped, and on an image of 80,000 items.
TEST(BiosFiles, TheMapGivesEveryValueAsTheExportWritesIt) {
    // Puts all that must agree into one string, the form included, so a mismatch prints both
    // values in readable form.
    auto key = [](const NamedValue& v) {
        return v.section + "/" + v.entry + "/" + v.name + "=" + v.value + "#" +
               std::to_string(static_cast<int>(v.form));
    };
    std::vector<std::vector<std::uint8_t>> images {sampleBios()};
    for (unsigned seed = 1; seed <= 12; ++seed) {
        std::vector<std::uint8_t> flipped = sampleBios();
        // A fixed generator with unsigned arithmetic, which wraps by definition, gives the same
        // images on each run; a failure can be repeated from the index in the trace.
        unsigned state = seed * 2654435761u;
        for (int k = 0; k < 40; ++k) {
            state = state * 1103515245u + 12345u;
            // The offset runs from 40h to the last byte but one, so the header and the final byte
            // are never flipped. The bit to flip comes from bits 4 to 6 of the state, as the shift
            // binds tighter than the mask.
            const std::size_t at = 0x40 + (state >> 8) % (flipped.size() - 0x41);
            flipped[at] ^= static_cast<std::uint8_t>(1u << (state >> 4 & 7));
        }
        images.push_back(std::move(flipped));
    }
    test::BiosSpec spec;
    // The first item's 40,000 bytes run from 1000h to AC3Fh, so the second item at 2000h lies
    // inside them: the same bytes are shown by two sections, and the map must give them for both.
    spec.fileSize = 65536;
    spec.items = {{5, 40000, "", 0x1000}, {1, 20, "", 0x2000}};  // HEX_BYTE, BIN_BYTE
    images.push_back(test::buildBios(spec).bytes);
    int compared = 0;
    for (std::size_t i = 0; i < images.size(); ++i) {
        SCOPED_TRACE(i);
        tools::LoadedBios bios;
        // Flipped bits can make an image that can't be loaded or exported; such an image has
        // nothing to compare and is passed over. Once the export works, though, the map must work
        // too, which is why the next step is an assertion.
        if (tools::loadBiosBytes(images[i], ImageUse::exportData, bios) != err::ok) continue;
        std::vector<NamedValue> exported, mapped;
        if (exportValues(bios.image, bios.dir, exported) != err::ok) continue;
        ASSERT_EQ(imageValues(bios, mapped), err::ok);
        // Checked before the loop, which indexes both lists with the same k.
        ASSERT_EQ(mapped.size(), exported.size());
        for (std::size_t k = 0; k < mapped.size(); ++k) ASSERT_EQ(key(mapped[k]), key(exported[k])) << k;
        ++compared;
    }
    // Keeps the test from passing with nearly all images skipped: at least 4 of the 14 must have
    // been compared.
    EXPECT_GE(compared, 4);
}

TEST(BiosFiles, OneRegisterAndOneCodeByte) {
    const std::vector<std::uint8_t> before = sampleBios();
    // ER0F has no anchor, so its first occurrence in the export is the one edited.
    const std::string data = edited(sampleExport(), "", "\tER0F=[0000-0000]", "\tER0F=[1000-0000]");
    std::vector<std::uint8_t> after = importedBytes(before, data);
    after[3] ^= 0x5A;  // a code byte, which no data file shows
    tools::LoadedBios oldBios, newBios;
    ASSERT_EQ(tools::loadBiosBytes(before, ImageUse::exportData, oldBios), err::ok);
    ASSERT_EQ(tools::loadBiosBytes(after, ImageUse::exportData, newBios), err::ok);
    DiffReport report;
    ASSERT_EQ(compareImages(oldBios, newBios, report), err::ok);
    // The code byte doesn't appear here, since no name stands for it; it is counted in `bytes`
    // below. The register's byte is the other way round: named here, and not counted there.
    EXPECT_EQ(describeAll(report), std::vector<std::string> {"XMODE/1/ER0F 0000-0000 -> 1000-0000"});
    // The code byte and the checksum byte, which the data file does not cover either.
    EXPECT_EQ(report.bytes.count, 2u);
    EXPECT_EQ(report.bytes.first, 3u);
    EXPECT_EQ(report.bytes.last, report.newFacts.checksumOffset);
    EXPECT_FALSE(report.layoutsDiffer);
    EXPECT_TRUE(report.oldFacts.checksumGood);
    EXPECT_FALSE(report.newFacts.checksumGood);  // the code byte changed after the repair
    EXPECT_TRUE(report.differs());

    // The same image twice: nothing differs, status 0.
    TempDir dir;
    // A.BIN is given as both files, then against the changed image, which checks both exit
    // statuses through the command line.
    test::writeBytes(dir.file("A.BIN"), before);
    test::writeBytes(dir.file("B.BIN"), after);
    FakePlatform same, other;
    EXPECT_EQ(runDiff(same, {dir.file("A.BIN"), dir.file("A.BIN")}), kSame);
    EXPECT_EQ(runDiff(other, {dir.file("A.BIN"), dir.file("B.BIN")}), kDiffers);
    EXPECT_NE(other.console.find("bytes that differ outside the data file: 2, first at 0003h"),
              std::string::npos)
        << other.console;
}

// A byte that both images hold alike is never a byte that differs outside the data file, though
// kesta -i would store it otherwise (a Y_OR_N byte of 59h, which it stores as 01h).
TEST(BiosFiles, BytesHeldAlikeAreNotCounted) {
    // Finds the offset of the Y_OR_N byte by the same probe as in
    // `BytesTheImportStillChangesAreADifference`.
    std::string no = sampleExport();
    no.replace(no.find("MOVARA_SIGN_ON_YN=[Y]"), 21, "MOVARA_SIGN_ON_YN=[N]");
    DryRun probe = dryRunOf(sampleBios(), no);
    ASSERT_EQ(probe.rc, err::ok);
    tools::LoadedBios sample;
    ASSERT_EQ(tools::loadBiosBytes(sampleBios(), ImageUse::importData, sample), err::ok);
    const UnnamedChanges found = changesBeyondSeal(sample.image, probe.patched);
    ASSERT_EQ(found.count, 1u);
    const std::uint16_t at = found.first[0].offset;

    std::vector<std::uint8_t> before = sampleBios();
    // Set before the import, so that both images start from the same bytes.
    before[at] = 0x59;
    std::vector<std::uint8_t> after =
        importedBytes(before, edited(sampleExport(), "", "\tER0F=[0000-0000]", "\tER0F=[1000-0000]"));
    // The import has stored the Y as 01h, so 59h must be put back for the two images to hold this
    // byte alike.
    after[at] = 0x59;
    tools::LoadedBios oldBios, newBios;
    ASSERT_EQ(tools::loadBiosBytes(before, ImageUse::exportData, oldBios), err::ok);
    ASSERT_EQ(tools::loadBiosBytes(after, ImageUse::exportData, newBios), err::ok);
    DiffReport report;
    ASSERT_EQ(compareImages(oldBios, newBios, report), err::ok);
    EXPECT_EQ(describeAll(report), std::vector<std::string> {"XMODE/1/ER0F 0000-0000 -> 1000-0000"});
    // Only the checksum byte: the byte of 59h is the same in both.
    EXPECT_EQ(report.bytes.count, 1u);
    EXPECT_EQ(report.bytes.first, report.newFacts.checksumOffset);
}

TEST(DataFiles, CommentsCaseAndLineEndsDoNotCount) {
    // The old file gets DOS line ends and the new one keeps LF, on top of the changes `restyled`
    // makes in comments and case.
    const std::string original = sampleExport();
    const std::string changed = restyled(original);
    TempDir dir;
    test::writeFile(dir.file("OLD.TXT"), test::dosText(original));
    test::writeFile(dir.file("NEW.TXT"), changed);
    FakePlatform platform;
    EXPECT_EQ(runDiff(platform, {dir.file("OLD.TXT"), dir.file("NEW.TXT")}), kSame) << platform.console;

    test::writeFile(dir.file("EDIT.TXT"), edited(original, "", "USER_OPTION_3=[3c]", "USER_OPTION_3=[3d]"));
    FakePlatform edit;
    // Compared as a whole: file names without their directory, the section, one line for the
    // value, and no IMAGE part, which the dry run prints and a comparison of two data files
    // doesn't.
    EXPECT_EQ(runDiff(edit, {"--color=never", dir.file("OLD.TXT"), dir.file("EDIT.TXT")}), kDiffers);
    EXPECT_EQ(edit.console, "--- OLD.TXT\n+++ EDIT.TXT\nHEX_BYTE\n  USER_OPTION_3  3c  ->  3d\n");
}

TEST(Output, AlignedGroupsAndColour) {
    // Three differences of different widths: a short typed form that stores the same value (2 for
    // 02), a wrapped byte, and a register in a second table entry.
    std::string data = edited(sampleExport(), "", "USER_OPTION_1=[0a]", "USER_OPTION_1=[1ff]");
    data = edited(data, "", "MOVARA_SIGN_ON_ROW=[02]", "MOVARA_SIGN_ON_ROW=[2]");
    data = edited(data, "REM\tPANEL table entry 2", "\tER31=[0010-0100]", "\tER31=[0010-0101]");
    DryRun run = dryRunOf(sampleBios(), data);
    ASSERT_EQ(run.rc, err::ok);
    // `dryRunOf` works on bytes and sets no names, so the two heading lines need them filled in
    // here.
    run.report.oldName = "VGABIOS.BIN";
    run.report.newName = "VGABIOS.TXT";
    const std::string text = renderText(run.report, tools::paletteFor(false));
    // The columns are aligned over the whole report, not by section: names are padded to the 18
    // characters of MOVARA_SIGN_ON_ROW and old values to the 9 of 0010-0100.
    EXPECT_TRUE(text.starts_with("--- VGABIOS.BIN\n"
                                 "+++ VGABIOS.TXT (what kesta -i would store; nothing is written)\n"
                                 "DEC_BYTE\n"
                                 "  MOVARA_SIGN_ON_ROW  02         ->  02  (typed 2)\n"
                                 "HEX_BYTE\n"
                                 "  USER_OPTION_1       0a         ->  ff  (typed 1ff)\n"
                                 "PANEL entry 2\n"
                                 "  ER31                0010-0100  ->  0010-0101\n"
                                 "IMAGE (as the import writes it)\n"))
        << text;
    // The first entry of a table of several is named so too, as a comparison of two images or
    // two data files names it.
    const std::string first = edited(sampleExport(), "", "\tER31=[0001-1100]", "\tER31=[0001-1101]");
    DryRun firstEntry = dryRunOf(sampleBios(), first);
    ASSERT_EQ(firstEntry.rc, err::ok);
    const std::string firstText = renderText(firstEntry.report, tools::paletteFor(false));
    EXPECT_NE(firstText.find("\nPANEL entry 1\n  ER31"), std::string::npos) << firstText;
    const std::string colored = renderText(run.report, tools::paletteFor(true));
    // Old values are red (31) and new ones green (32), with the reset right after the value, so
    // the padding stays uncoloured.
    EXPECT_NE(colored.find("\x1b[31m0a\x1b[0m"), std::string::npos);
    EXPECT_NE(colored.find("\x1b[32mff\x1b[0m"), std::string::npos);

    TempDir dir;
    test::writeBytes(dir.file("S.BIN"), sampleBios());
    test::writeFile(dir.file("S.TXT"), data);
    // auto follows the terminal, while always and never are each tried against the opposite kind
    // of output, so an option that was ignored would show.
    for (auto [option, terminal, escapes] : {std::tuple {"--color=auto", true, true},
                                             std::tuple {"--color=auto", false, false},
                                             std::tuple {"--color=always", false, true},
                                             std::tuple {"--color=never", true, false}}) {
        FakePlatform platform;
        EXPECT_EQ(runDiff(platform, {option, dir.file("S.BIN"), dir.file("S.TXT")}, terminal), kDiffers);
        EXPECT_EQ(platform.console.find('\x1b') != std::string::npos, escapes) << option << terminal;
    }
    // A colour word that isn't known and a missing second file both end with status 2, which
    // scripts can tell from the 1 of a real difference.
    FakePlatform bad;
    EXPECT_EQ(runDiff(bad, {"--color=sometimes", dir.file("S.BIN"), dir.file("S.TXT")}), kTrouble);
    FakePlatform one;
    EXPECT_EQ(runDiff(one, {dir.file("S.BIN")}), kTrouble);
}

// Crafted images of many values (two entries of 40,000 further items): two images, or their data
// files, are compared value by value however many they hold, and when more differ than kesta-diff
// holds, each is written as it is found, the text and the JSON the same as those of the whole
// report. A dry run shows its few changes.
TEST(Bounds, ImagesOfManyValuesAreComparedWhole) {
    test::BiosSpec spec;
    spec.fileSize = 65536;
    // Both entries have the same 40,000 bytes at 1000h, so one changed byte shows as two
    // differences and the image holds 80,000 values without needing the room for them.
    spec.items = {{5, 40000, "", 0x1000}, {5, 40000, "", 0x1000}};  // HEX_BYTE
    std::vector<std::uint8_t> bios = test::buildBios(spec).bytes;
    TempDir dir;
    test::writeBytes(dir.file("A.BIN"), bios);
    // B.BIN differs from A.BIN in this one byte: 8Eh XOR FFh is 71h, the values expected below.
    bios[0x1000] ^= 0xFF;
    test::writeBytes(dir.file("B.BIN"), bios);
    std::vector<std::uint8_t> every = bios;
    // XOR with a value other than zero changes each byte, so each of the 40,000 differs from
    // B.BIN, and through two entries that makes at least 80,000 differences.
    for (std::size_t i = 0; i < 40000; ++i) every[0x1000 + i] ^= 0x5A;
    test::writeBytes(dir.file("C.BIN"), every);
    FakePlatform kesta;
    ASSERT_EQ(test::runKesta(kesta, {"-ba", dir.file("A.TXT"), dir.file("A.BIN")}), err::ok);
    ASSERT_EQ(test::runKesta(kesta, {"-ba", dir.file("B.TXT"), dir.file("B.BIN")}), err::ok);

    FakePlatform one;
    EXPECT_EQ(runDiff(one, {"--color=never", dir.file("A.BIN"), dir.file("B.BIN")}), kDiffers);
    EXPECT_EQ(one.errors, "");
    EXPECT_NE(one.console.find("HEX_BYTE entry 1\n  USER_OPTION_1  8e  ->  71\nHEX_BYTE entry 2\n  USER_OPTION_1  8e  ->  71\n"),
              std::string::npos)
        << one.console;

    // Over 80,000 differences (a font shares the bytes), more than are held: written as found, as the whole report renders them.
    tools::LoadedBios a, c;
    // `bios` has held the bytes of B.BIN since the flip above, so this report is of B against C,
    // as its names say.
    ASSERT_EQ(tools::loadBiosBytes(bios, ImageUse::exportData, a), err::ok);
    ASSERT_EQ(tools::loadBiosBytes(every, ImageUse::exportData, c), err::ok);
    DiffReport whole;
    whole.oldName = "B.BIN";
    whole.newName = "C.BIN";
    ASSERT_EQ(compareImages(a, c, whole), err::ok);
    // Makes sure that there really are too many differences to be held; with fewer, the
    // comparisons below would not reach the path that writes them as found.
    ASSERT_GE(whole.differences.size(), 80000u);
    FakePlatform text, json;
    EXPECT_EQ(runDiff(text, {"--color=never", dir.file("B.BIN"), dir.file("C.BIN")}), kDiffers);
    EXPECT_EQ(text.console, renderText(whole, tools::paletteFor(false)));
    FakePlatform terminal;
    EXPECT_EQ(runDiff(terminal, {"--color=always", dir.file("B.BIN"), dir.file("C.BIN")}, true), kDiffers);
    // With colour on a terminal, the output is that of `visibleReport(whole)` and not of the whole
    // report itself.
    EXPECT_EQ(terminal.console, renderText(visibleReport(whole), tools::paletteFor(true)));
    EXPECT_EQ(runDiff(json, {"--json", dir.file("B.BIN"), dir.file("C.BIN")}), kDiffers);
    EXPECT_EQ(json.console, renderJson(whole));

    // Their data files, of more values than are held at a time: compared a stretch at a time.
    ASSERT_EQ(test::runKesta(kesta, {"-ba", dir.file("C.TXT"), dir.file("C.BIN")}), err::ok);
    // A and B again, now by their exports: the one changed byte must read just as it did when the
    // images were compared.
    FakePlatform data;
    EXPECT_EQ(runDiff(data, {"--color=never", dir.file("A.TXT"), dir.file("B.TXT")}), kDiffers);
    EXPECT_EQ(data.errors, "");
    EXPECT_NE(data.console.find("HEX_BYTE entry 1\n  USER_OPTION_1  8e  ->  71\nHEX_BYTE entry 2\n  USER_OPTION_1  8e  ->  71\n"),
              std::string::npos)
        << data.console;
    const std::string bText = test::readFile(dir.file("B.TXT")), cText = test::readFile(dir.file("C.TXT"));
    TextDataFiles texts(bText, cText);
    DiffReport wholeData;
    wholeData.oldName = "B.TXT";
    wholeData.newName = "C.TXT";
    DataFileReader* failed = nullptr;
    ASSERT_EQ(compareDataFiles(texts, wholeData, failed), err::ok);
    // The same guard as for the images, so that the text and JSON checks below cover output
    // written as it is found.
    ASSERT_GE(wholeData.differences.size(), 80000u);
    FakePlatform dataText, dataJson;
    EXPECT_EQ(runDiff(dataText, {"--color=never", dir.file("B.TXT"), dir.file("C.TXT")}), kDiffers);
    EXPECT_EQ(dataText.console, renderText(wholeData, tools::paletteFor(false)));
    EXPECT_EQ(runDiff(dataJson, {"--json", dir.file("B.TXT"), dir.file("C.TXT")}), kDiffers);
    EXPECT_EQ(dataJson.console, renderJson(wholeData));

    FakePlatform dryRun;
    // The direction is turned round, B.BIN taking in the data of A.TXT, so the byte goes from 71
    // back to 8e.
    EXPECT_EQ(runDiff(dryRun, {dir.file("B.BIN"), dir.file("A.TXT")}), kDiffers);
    EXPECT_NE(dryRun.console.find("USER_OPTION_1  71  ->  8e"), std::string::npos) << dryRun.console;
}

}  // namespace
}  // namespace kesta::diff

namespace kesta::diff {
namespace {

// A mode's timing change stands under its register changes, in every mode of kesta-diff,
// and in the JSON.
TEST(Timings, BesideTheRegisterChanges) {
    // CR lines occur under each mode's parameters, so all three edits search from the comment that
    // heads mode 12.
    const std::string original = sampleExport();
    const std::string anchor = "REM\tmode 12 standard parameter";
    // The vertical total's low byte. With the high bits in CR07 it goes from 20Bh to 20Eh, and the
    // line count is 2 more: 525 becomes 528 lines. 59.94 Hz * 525 / 528 gives the 59.60 Hz
    // expected below.
    const std::string total = edited(original, anchor, "\tCR06=[0b]", "\tCR06=[0e]");
    // Moves the retrace start without touching the total. CR07 holds its bits 8 and 9 in bits 2
    // and 7: 3e with ea gives 1EAh = 490, and ba with 12 gives 212h = 530. Both registers must be
    // edited together. The end is kept as four low bits only, here Ch, so it moves from 492 (1ECh)
    // to the next match after 530, which is 540 (21Ch).
    const std::string retrace = edited(edited(original, anchor, "\tCR07=[3e]", "\tCR07=[ba]"), anchor,
                                       "\tCR10=[ea]", "\tCR10=[12]");
    TempDir dir;
    test::writeFile(dir.file("OLD.TXT"), test::dosText(original));
    test::writeFile(dir.file("TOTAL.TXT"), test::dosText(total));
    test::writeFile(dir.file("SYNC.TXT"), test::dosText(retrace));
    test::writeBytes(dir.file("S.BIN"), sampleBios());
    // T.BIN is the sample with TOTAL.TXT imported, so two data files, a dry run and two images all
    // have the same single change to show.
    test::writeBytes(dir.file("T.BIN"), importedBytes(sampleBios(), total));

    FakePlatform data, dry, bios, json, sync;
    EXPECT_EQ(runDiff(data, {dir.file("OLD.TXT"), dir.file("TOTAL.TXT")}), kDiffers);
    EXPECT_EQ(data.console, "--- OLD.TXT\n+++ TOTAL.TXT\nPARM standard mode 12\n  CR06  0b  ->  0e\n"
                            "  mode 12: 59.94 Hz -> 59.60 Hz\n");
    EXPECT_EQ(runDiff(dry, {dir.file("S.BIN"), dir.file("TOTAL.TXT")}), kDiffers);
    // Checks the place as well as the text: the timing line comes after the mode's last register
    // and before the IMAGE part.
    EXPECT_NE(dry.console.find("  CR06  0b  ->  0e\n  mode 12: 59.94 Hz -> 59.60 Hz\nIMAGE"), std::string::npos)
        << dry.console;
    EXPECT_EQ(runDiff(bios, {dir.file("S.BIN"), dir.file("T.BIN")}), kDiffers);
    EXPECT_NE(bios.console.find("  CR06  0b  ->  0e\n  mode 12: 59.94 Hz -> 59.60 Hz\n"), std::string::npos)
        << bios.console;
    EXPECT_EQ(runDiff(json, {"--json", dir.file("OLD.TXT"), dir.file("TOTAL.TXT")}), kDiffers);
    EXPECT_NE(json.console.find(
                  "\"timings\":[\n {\"entry\":\"standard mode 12\",\"mode\":\"mode 12\",\"old\":\"59.94 Hz\",\"new\":\"59.60 Hz\"}]"),
              std::string::npos)
        << json.console;
    // The same rate, the retrace moved: the facts that changed; the dry run warns as kesta -i.
    EXPECT_EQ(runDiff(sync, {dir.file("S.BIN"), dir.file("SYNC.TXT")}), kDiffers);
    EXPECT_NE(sync.console.find("  mode 12: vertical retrace 490 to 492 -> vertical retrace 530 to 540\n"),
              std::string::npos)
        << sync.console;
    EXPECT_NE(sync.errors.find("warning: mode 12: the vertical retrace starts at line 530, after the total of 525: "
                               "no picture"),
              std::string::npos)
        << sync.errors;
}

}  // namespace
}  // namespace kesta::diff
