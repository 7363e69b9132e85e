/*
 * Checks the path from the argument list to the exit status: parsing, choosing and printing error
 * messages, progress display, the disk space check and runs that end at the command line. Several
 * tests walk a table of inputs and expected results, so another case is one more row. Where
 * console, cursor or free space matter, a test sets the fields of a FakePlatform, makes the call
 * and then compares what the platform recorded. Its console text builds up from call to call, so a
 * test clears it or takes a new platform per case.
 */
#include <gtest/gtest.h>

#include "app/command_line.h"
#include "app/console_progress.h"
#include "app/disk_space.h"
#include "app/messages.h"
#include "app/run.h"
#include "export/export.h"
#include "support/files.h"

namespace kesta {
namespace {

using test::FakePlatform;
using test::runKesta;

// One command line without the program name, the code the parser must return, and the state it
// must leave in RunState. The state is compared on failure too: "-b" alone returns noFileNamed yet
// leaves run mode 1 and selection 1.
struct OptionCase {
    std::vector<std::string> args;
    ErrorCode code;
    int runMode;
    std::uint16_t selection;
    std::string dataFile;
    std::string biosFile;
    std::uint16_t segment;
};

class CommandLine : public testing::TestWithParam<OptionCase> {};

TEST_P(CommandLine, FillsTheRunState) {
    const OptionCase& c = GetParam();
    // The first element stands for the program name, so the case's own arguments start at index 1.
    // The pointers refer to strings held by the test parameter, which outlives the call.
    std::vector<const char*> argv {"kesta"};
    for (const auto& a : c.args) argv.push_back(a.c_str());
    RunState run;
    EXPECT_EQ(parseCommandLine(static_cast<int>(argv.size()), argv.data(), run), c.code);
    EXPECT_EQ(static_cast<int>(run.runMode), c.runMode);
    EXPECT_EQ(static_cast<int>(run.exportSelection), c.selection);
    EXPECT_EQ(run.dataFileName, c.dataFile);
    EXPECT_EQ(run.biosFileName, c.biosFile);
    EXPECT_EQ(run.romSegment, c.segment);
}

// Rows for the option syntax: "-" or "/", letters in either case, and a second letter that picks
// the selection. None or O gives 1, P gives 2, F gives 4 and A gives 7, which is 1 + 2 + 4; an
// unknown letter gives 0, and a third one is ignored. Import keeps selection 0 whatever follows. A
// bare "-" in front shifts the file count, so "- -b D" passes without a BIOS name while "- -c D"
// is refused.
INSTANTIATE_TEST_SUITE_P(
    Options, CommandLine,
    testing::Values(
        OptionCase {{}, err::noArguments, 0, 0, "", "", 0},
        OptionCase {{"-b", "D", "B"}, err::ok, 1, 1, "D", "B", 0},
        OptionCase {{"-B", "D", "B"}, err::ok, 1, 1, "D", "B", 0},
        OptionCase {{"/b", "D", "B"}, err::ok, 1, 1, "D", "B", 0},
        OptionCase {{"/BO", "D", "B"}, err::ok, 1, 1, "D", "B", 0},
        OptionCase {{"-BA", "D", "B"}, err::ok, 1, 7, "D", "B", 0},
        OptionCase {{"-bp", "D", "B"}, err::ok, 1, 2, "D", "B", 0},
        OptionCase {{"-bpx", "D", "B"}, err::ok, 1, 2, "D", "B", 0},
        OptionCase {{"-bF", "D", "B"}, err::ok, 1, 4, "D", "B", 0},
        OptionCase {{"-bq", "D", "B"}, err::ok, 1, 0, "D", "B", 0},
        OptionCase {{"-ia", "D", "B"}, err::ok, 2, 0, "D", "B", 0},
        OptionCase {{"-i", "D", "B", "X"}, err::ok, 2, 0, "D", "B", 0},
        OptionCase {{"-b"}, err::noFileNamed, 1, 1, "", "", 0},
        OptionCase {{"-b", "D"}, err::noBiosFileNamed, 1, 1, "D", "", 0},
        OptionCase {{"-c"}, err::noDataFileNamed, 3, 1, "", "", 0xC000},
        OptionCase {{"-c", "D", "B"}, err::oneDataFileOnly, 0, 0, "", "", 0},
        OptionCase {{"-ca", "D"}, err::ok, 3, 7, "D", "", 0xC000},
        OptionCase {{"/Ep", "D"}, err::ok, 3, 2, "D", "", 0xE000},
        OptionCase {{"-e", "D"}, err::ok, 3, 1, "D", "", 0xE000},
        OptionCase {{"-x", "D", "B"}, err::badOption, 0, 0, "", "", 0},
        OptionCase {{"D", "-b", "D", "B"}, err::badOption, 0, 0, "", "", 0},
        OptionCase {{"-", "-b", "D", "B"}, err::ok, 1, 1, "D", "B", 0},
        OptionCase {{"-", "-b", "D"}, err::ok, 1, 1, "D", "", 0},
        OptionCase {{"-", "-c", "D"}, err::oneDataFileOnly, 0, 0, "", "", 0},
        OptionCase {{"-"}, err::ok, 0, 0, "", "", 0}));

// Codes are not table positions: they lie in separate ranges that map onto one dense table. For
// example 256, 257 and 258 become 48, 49 and 50, while 464 and 496 fall outside the ranges and
// give 0, the same index as ok.
TEST(MessageIndex, FollowsTheCodeRanges) {
    struct Case {
        ErrorCode code;
        int index;
        bool lineReport;
    } cases[] = {{err::ok, 0, false},     {err::notBiosBinary, 1, false},    {err::biosFileOpen, 12, false},  {err::oneDataFileOnly, 28, false},
                 {err::unrecognizedToken, 29, true},   {err::invalidDataFormat, 31, true},  {err::binaryDigits, 47, true},  {err::tableSubheading, 48, true},
                 {err::missingRegister, 49, true},   {err::erxxExpected, 50, true},  {ErrorCode{464}, 0, false},  {err::noArguments, 0, false}};
    for (const Case& c : cases) {
        MessageIndex m = messageIndexOf(c.code);
        EXPECT_EQ(m.index, c.index) << codeNumber(c.code);
        EXPECT_EQ(m.lineReport, c.lineReport) << codeNumber(c.code);
    }
    // Ties index numbers to texts, since an entry inserted into the table would shift the messages
    // while the index checks above still passed.
    EXPECT_EQ(MessageTable[49], "Missing register.");
    EXPECT_EQ(MessageTable[41], "Invalid hexadecimal data value");
}

TEST(ReportError, PrintsTheMessageAndTheLine) {
    FakePlatform platform;
    // The text keeps its own newline, and the report adds another, hence the blank line at the end
    // of the expected output.
    const LineReport line {37, "USER_OPTION_1=[0g]\n"};
    reportError(platform, {}, err::badHex, line);
    EXPECT_EQ(platform.console,
              "Error: Invalid hexadecimal data value\a\nLine #37: USER_OPTION_1=[0g]\n\n");
    platform.console.clear();
    // The same line is passed again, but this code has no line report, so it must not show up.
    reportError(platform, {}, err::biosFileOpen, line);
    EXPECT_EQ(platform.console, "Error: BIOS binary file open failure.\a\n");
    platform.console.clear();
    reportError(platform, {}, err::noArguments, line);
    reportError(platform, {}, err::ok, line);
    EXPECT_EQ(platform.console, "");
}

// The expected forms follow cat -v: a control byte becomes ^ and the byte with bit 40h flipped, so
// 1Bh gives ^[ and 7Fh gives ^?. Bytes 80h to 9Fh get M- in front, so 9Bh gives M-^[. Tab, newline
// and valid UTF-8 text stay as they are, except that C1 controls are spelt out byte by byte and
// direction marks and line separators appear as <U+XXXX>.
TEST(ReportError, ATerminalSeesTheLinesControlBytesAsCatVShowsThem) {
    struct Case {
        const char* what;
        std::string_view line;
        std::string_view shown;
    } cases[] = {
        {"ESC, NUL, CR and DEL", std::string_view("A\x1B[2JB\0C\rD\x7F\tE\n", 14),
         "A^[[2JB^@C^MD^?\tE\n"},
        {"other C0 bytes", "\x01\x07\x08\x1A\x1F", "^A^G^H^Z^_"},
        {"UTF-8 text", "Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x98\x80",
         "Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"C1 controls in UTF-8", "\xC2\x9B" "2J\xC2\x85", "M-BM-^[2JM-BM-^E"},
        {"C1 control bytes", "\x9B" "2J\x80\x9F", "M-^[2JM-^@M-^_"},
        {"code page letters from A0h", "\xE9t\xE9 \xFC", "\xE9t\xE9 \xFC"},
        {"a lead byte without its continuation", "\xC3(\xE2\x82", "\xC3(\xE2M-^B"},
        {"overlong and surrogate forms", "\xE0\x80\x9B\xED\xA0\x80", "\xE0M-^@M-^[\xED\xA0M-^@"},
        {"a right-to-left override", "ab\xE2\x80\xAE" "cd", "ab<U+202E>cd"},
        {"every mark, embedding, isolate and separator",
         "\xD8\x9C\xE2\x80\x8E\xE2\x80\x8F\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD"
         "\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9\xE2\x80\xA8\xE2\x80\xA9",
         "<U+061C><U+200E><U+200F><U+202A><U+202B><U+202C><U+202D><U+2066><U+2067><U+2068><U+2069>"
         "<U+2028><U+2029>"},
        {"their neighbours stay letters", "\xE2\x80\x8D\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA\xD8\x9B",
         "\xE2\x80\x8D\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA\xD8\x9B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(visibleLine(c.line), c.shown);
        // Only a terminal gets the rewritten line; otherwise the bytes go out unchanged, embedded
        // NULs included, because the views carry their length.
        for (bool terminal : {false, true}) {
            FakePlatform platform;
            platform.terminal = terminal;
            reportError(platform, {}, err::badHex, {3, c.line});
            const std::string head = "Error: Invalid hexadecimal data value\a\nLine #3: ";
            EXPECT_EQ(platform.console, head + std::string(terminal ? c.shown : c.line) + "\n");
        }
    }
}

// Where only the low eight bits survive, 256 would arrive as 0 and read as success, so it is
// replaced by 255. Codes such as 257 or 464 are passed on whole, as their low bytes, 1 and 208,
// are not zero.
TEST(ExitStatus, NoFailureEndsWithAStatusThatReadsAsSuccess) {
    struct Case {
        ErrorCode code;
        int lowBitsKept;  // a POSIX system
        int wholeKept;    // Windows
    } cases[] = {
        {err::ok, 0, 0},
        {err::badOption, 10, 10},
        {err::tableSubheading, 255, 256},
        {err::missingRegister, 257, 257},
        {err::erxxExpected, 258, 258},
        {ErrorCode {464}, 464, 464},
        {err::noArguments, 496, 496},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(exitStatus(c.code, false), c.lowBitsKept) << codeNumber(c.code);
        EXPECT_EQ(exitStatus(c.code, true), c.wholeKept) << codeNumber(c.code);
    }
}

// One state runs through all the calls, so their order matters. A first argument of -1 sets the
// value, -2 adds to it, 0 completes the next stage (10, 20, 35, 60, 90, 100), and a positive one
// is a total of which the second argument is done.
TEST(Progress, ShowsEveryForm) {
    ProgressState s;
    EXPECT_EQ(progressStep(s, -2, 5), 5);  // adds to 0 before any set
    EXPECT_EQ(progressStep(s, -1, 10), 10);
    EXPECT_EQ(progressStep(s, -2, 2), 12);
    EXPECT_EQ(progressStep(s, 0, 0), 10);
    EXPECT_EQ(progressStep(s, 0, 0), 20);
    EXPECT_EQ(progressStep(s, 0, 0), 35);
    // One of two parts between 35 and 60 is 47.5, cut to 47. Likewise 4 of 9 between 60 and 90
    // gives 73.
    EXPECT_EQ(progressStep(s, 2, 1), 47);
    EXPECT_EQ(progressStep(s, 0, 0), 60);
    EXPECT_EQ(progressStep(s, 9, 4), 73);
    EXPECT_EQ(progressStep(s, 9, 9), 90);
    // Partial steps do not complete a stage, even at 9 of 9, so this call yields 90 again before
    // the next reaches 100.
    EXPECT_EQ(progressStep(s, 0, 0), 90);
    EXPECT_EQ(progressStep(s, 0, 0), 100);
    EXPECT_EQ(progressStep(s, 0, 0), 100);  // no stage beyond the last
    // The value set by -1 and -2 is kept apart from the stages, so it is still 10 + 2.
    EXPECT_EQ(s.progressValue, 12);
}

TEST(Progress, WritesAtTheCapturedPosition) {
    FakePlatform platform;
    platform.cursor = {1, 5};
    ConsoleProgress progress(platform);
    progress.showProgress(-1, 10);
    // Moves the cursor away between the two calls; a position read afresh would put {30, 9} in the
    // second move.
    platform.cursor = {30, 9};
    progress.showProgress(-2, 2);
    EXPECT_EQ(platform.console, "10% Done.   12% Done.   ");
    EXPECT_EQ(platform.moves, (std::vector<CursorPos> {{1, 5}, {1, 5}}));
}

// The general limit comes first: 15000 bytes with selection 7 reports diskForAny, not diskForAll.
// The limits themselves are refused, except for fonts, where exactly 260000 passes. Import, mode
// 2, has no limit but still fails when the free space is unknown. The last row is a size beyond 32
// bits.
TEST(DiskSpace, AppliesTheThresholdsInOrder) {
    struct Case {
        std::optional<std::uint64_t> free;
        int mode;
        std::uint16_t selection;
        ErrorCode code;
    } cases[] = {
        {20000, 1, 1, err::diskForAny},       {20001, 1, 1, err::ok},
        {20000, 3, 0, err::diskForAny},       {15000, 1, 7, err::diskForAny},
        {330000, 1, 7, err::diskForAll},      {330001, 1, 7, err::ok},
        {50000, 1, 2, err::diskForParameters}, {50001, 3, 2, err::ok},
        {259999, 1, 4, err::diskForFonts},    {260000, 1, 4, err::ok},
        {100, 2, 0, err::ok},                       {std::nullopt, 2, 0, err::diskQuery},
        {std::nullopt, 1, 1, err::diskQuery}, {5'000'000'000'000ull, 1, 7, err::ok},
    };
    for (const Case& c : cases)
        EXPECT_EQ(diskSpaceVerdict(c.free, static_cast<RunMode>(c.mode), static_cast<ExportBits>(c.selection)), c.code)
            << (c.free ? *c.free : 0) << " " << c.mode << " " << c.selection;
}

// The query must name the data file's path in all three modes, import included, though import then
// accepts any amount. Two checks per mode leave two entries in the record, which is why each mode
// takes a new platform.
TEST(DiskSpace, IsMeasuredWhereTheDataFileGoes) {
    RunState run;
    run.dataFileName = "/big/disk/X.TXT";
    run.exportSelection = ExportBits::all;
    for (RunMode mode : {RunMode::exportFromFile, RunMode::importToFile, RunMode::exportFromRom}) {
        run.runMode = mode;
        FakePlatform platform;
        platform.free = 330001;
        EXPECT_EQ(checkDiskSpace(platform, run, test::causes()), err::ok);
        platform.free = 330000;
        EXPECT_EQ(checkDiskSpace(platform, run, test::causes()), mode == RunMode::importToFile ? err::ok : err::diskForAll);
        EXPECT_EQ(platform.freeQueried,
                  (std::vector<std::string> {run.dataFileName, run.dataFileName}));
    }
}

std::string usageText() {
    std::string text;
    for (std::string_view line : UsageLines) text += line;
    return text;
}

// The second literal is split because a hex escape takes in every hex digit after it, so the 1
// would otherwise become part of the escape.
const std::string kBanner =
    "KESTA, KESTA Utility, Version 2.10 \xE1" "1\n"
    "Copyright (C) the KESTA developers. For Movara VGA BIOS images.\n\n";

// Each failure prints the banner, its error and the usage lines, in that order. Without arguments
// there is no error line, yet the code is still 496.
TEST(RunSequence, CommandLineFailures) {
    struct Case {
        // The list does not own its strings. They live as long as the array because it is
        // brace-initialized in place; copying cases into a container that outlives it would leave
        // the lists dangling.
        std::initializer_list<std::string> args;
        int status;
        std::string error;
    };
    const Case cases[] = {
        {{}, 496, ""},
        {{"-x"}, 10, "Error: Invalid command line option.\a\n"},
        {{"D", "-b"}, 10, "Error: Invalid command line option.\a\n"},
        {{"-b"}, 9, "Error: Neither BIOS binary or input data file specified.\a\n"},
        {{"-b", "D"}, 7, "Error: There is no BIOS binary file specified in command line.\a\n"},
        {{"-c"}, 8, "Error: There is no input data file specified in command line.\a\n"},
        {{"-c", "D", "B"}, 28, "Error: Need one data file only.\a\n"},
        {{"-", "-c", "D"}, 28, "Error: Need one data file only.\a\n"},
    };
    for (const Case& c : cases) {
        FakePlatform platform;
        EXPECT_EQ(codeNumber(runKesta(platform, c.args)), c.status);
        EXPECT_EQ(platform.console, kBanner + c.error + usageText());
    }
}

TEST(RunSequence, UsageLinesEndInCrLf) {
    // Stops the test on a wrong count, so the index below stays in range.
    ASSERT_EQ(UsageLines.size(), 19u);
    for (std::string_view line : UsageLines) EXPECT_TRUE(line.ends_with("\r\n")) << line;
    EXPECT_EQ(UsageLines[7], std::string(34, ' ') + "or\r\n");
}

// The parser accepts a lone "-" and leaves run mode 0, so the refusal comes later in the run, and
// no usage text follows the error.
TEST(RunSequence, BarePrefixAloneIsUnrecognized) {
    FakePlatform platform;
    EXPECT_EQ(runKesta(platform, {"-"}), err::unrecognized);
    EXPECT_EQ(platform.console, kBanner + "Error: Unrecognized error.\a\n");
}

}  // namespace
}  // namespace kesta
