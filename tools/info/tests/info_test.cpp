// kesta-info on the sample image, on refused images and on data files; the
// room it gives a STRING is checked against what kesta -i accepts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "bios/image.h"
#include "core/line_source.h"
#include "datafile/reader.h"
#include "info_report.h"
#include "info_tool.h"
#include "support/files.h"

namespace kesta::info {
namespace {

using test::FakePlatform;
using test::TempDir;

std::vector<std::uint8_t> sampleBios() { return test::readBytes(KESTA_SAMPLE_BIOS); }

// Takes the tool's path for a BIOS file, but from bytes in memory, so that the report's fields can
// be checked without going through the console text.
InfoReport describe(const std::vector<std::uint8_t>& bytes) {
    InfoReport report;
    BiosImage image;
    const ErrorCode loaded = loadImageBytes(bytes, image);
    describeBios(image, loaded, report);
    return report;
}

// The program name goes in front because the option scan starts at argv[1]. argv points into args,
// so args must not change once the pointers are taken.
int runInfo(FakePlatform& platform, std::vector<std::string> args) {
    args.insert(args.begin(), "kesta-info");
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    CauseLog causes = standardErrorLog(platform, "kesta-info");
    return runInfoTool(platform, causes, static_cast<int>(argv.size()), argv.data());
}

TEST(InfoBios, SampleImage) {
    const InfoReport r = describe(sampleBios());
    ASSERT_TRUE(r.readable);
    EXPECT_TRUE(r.refusals.empty());
    const BiosInfo& b = r.bios;
    EXPECT_EQ(b.imageSize, 32768u);
    EXPECT_TRUE(b.checksumGood);
    EXPECT_FALSE(b.configured);
    EXPECT_EQ(b.versionText, "MV-RX2210 VGA BIOS Version 2.20");
    EXPECT_EQ(b.chipList, "RX2210,RX22XX");
    ASSERT_EQ(b.strings.size(), 2u);
    EXPECT_EQ(b.strings[0].name, "CUSTOMER_SIGN_ON_MSG");
    // From a count of 80, less one byte for the NUL and two for each line's CR LF: 80 - 1 - 2 = 77
    // on one line, down to 80 - 1 - 18 = 61 on nine.
    EXPECT_EQ(b.strings[0].charsForLines,
              (std::vector<int> {77, 75, 73, 71, 69, 67, 65, 63, 61}));
    EXPECT_EQ(b.strings[1].name, "OTHER_STRING_01");
    EXPECT_EQ(b.strings[1].charsForLines, std::vector<int> {31});
    ASSERT_EQ(b.groups.size(), 6u);
    EXPECT_EQ(b.groups[1].name, "XMODE");
    EXPECT_EQ(b.groups[1].entries, 4);
    EXPECT_EQ(b.groups[1].registers, 6);
    EXPECT_EQ(b.extendedEntries, 4);
    ASSERT_EQ(b.fonts.size(), 6u);
    EXPECT_EQ(b.fonts[3].keyword, "FONT_8X14S");
    EXPECT_EQ(b.fonts[3].characters, 4);

    FakePlatform platform;
    TempDir dir;
    test::writeBytes(dir.file("S.BIN"), sampleBios());
    EXPECT_EQ(runInfo(platform, {dir.file("S.BIN")}), kDescribed);
    EXPECT_NE(platform.console.find("CUSTOMER_SIGN_ON_MSG    count 80 at 1030h: room for 77 characters on one line"),
              std::string::npos)
        << platform.console;
}

// The room shown is the room kesta -i gives: one character more is refused.
TEST(InfoBios, StringRoomIsWhatTheImportAccepts) {
    TempDir dir;
    test::writeBytes(dir.file("S.BIN"), sampleBios());
    FakePlatform exporter;
    ASSERT_EQ(test::runKesta(exporter, {"-ba", dir.file("S.TXT"), dir.file("S.BIN")}), err::ok);
    const std::string data = test::unixText(test::readFile(dir.file("S.TXT")));
    // The 6 steps over BEGIN and its line end, so the span up to END is the text alone. It is the
    // first string in the file, the one whose room is strings[0].
    const std::size_t begin = data.find("BEGIN\n") + 6;
    const std::size_t end = data.find("END\n", begin);
    // Puts the text into a copy of the exported file and imports that. E.BIN is written afresh
    // each time, because an accepted import changes the image and would carry over into the next
    // call.
    auto importWith = [&](const std::string& text) {
        std::string edited = data;
        edited.replace(begin, end - begin, text);
        test::writeFile(dir.file("E.TXT"), test::dosText(edited));
        test::writeBytes(dir.file("E.BIN"), sampleBios());
        FakePlatform platform;
        return test::runKesta(platform, {"-i", dir.file("E.TXT"), dir.file("E.BIN")});
    };
    const std::vector<int> room = describe(sampleBios()).bios.strings[0].charsForLines;
    // One line, two lines and the most lines the report lists, each tried at its full room and at
    // one character over.
    for (std::size_t lines : {1u, 2u, 9u}) {
        SCOPED_TRACE(lines);
        const int chars = room[lines - 1];
        auto text = [&](int total) {
            std::string t;
            for (std::size_t k = 0; k < lines; ++k) {
                // Spreads the characters evenly and gives the remainder to the first line: 75 on
                // two lines become 38 and 37, and 61 on nine become 13 and eight times 6. Line
                // ends are not part of the total.
                const int n = total / static_cast<int>(lines) + (k == 0 ? total % static_cast<int>(lines) : 0);
                t += std::string(static_cast<std::size_t>(n), 'A') + "\n";
            }
            return t;
        };
        EXPECT_EQ(importWith(text(chars)), err::ok);
        // On two lines, 75 characters with 4 bytes of line ends and the NUL fill the count of 80
        // exactly; the 76th makes 81.
        EXPECT_EQ(importWith(text(chars + 1)), err::tooManyStringChars);
    }
}

TEST(InfoBios, RefusedImagesSayWhyAndGiveKestasCode) {
    std::vector<std::uint8_t> unsigned_ = sampleBios();
    const std::string maker = "Movara";
    auto at = std::search(unsigned_.begin(), unsigned_.end(), maker.begin(), maker.end());
    ASSERT_NE(at, unsigned_.end());
    *at = 'N';
    const std::vector<std::uint8_t> sample = sampleBios();
    // Keeps the 55h AAh at its start but is 24 bytes short of one block, so its size is what gets
    // it refused.
    std::vector<std::uint8_t> tooShort(sample.begin(), sample.begin() + 1000);
    std::vector<std::uint8_t> oversized = sampleBios();
    oversized[2] = 0x7F;  // declares 65024 bytes in a 32 KB file: an export works, an import does not
    std::vector<std::uint8_t> unsignedStart = sampleBios();
    unsignedStart[0] = unsignedStart[1] = 0x00;  // still told apart as a BIOS by the NUL bytes it holds

    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        ErrorCode code;
        std::vector<std::string> kestaArgs;
        const char* reason;
    };
    // Each case pairs an image with a kesta command that refuses it, so the code in the report can
    // be held against kesta's own. The first three fail in an export already; the last needs an
    // import.
    const std::vector<Case> cases = {
        {"no maker signature", unsigned_, err::notMovaraBios, {"-bo", "OUT.TXT"},
         "no maker signature in the image: bytes 0000h to 7fffh were searched"},
        {"damaged image signature", unsignedStart, err::notBiosBinary, {"-bo", "OUT.TXT"},
         "the image does not begin with the signature 55h AAh: bytes 0000h and 0001h hold 00h 00h"},
        {"no whole block", tooShort, err::biosFileRead, {"-bo", "OUT.TXT"},
         "the file holds no whole 1024-byte block (1000 bytes)"},
        {"image larger than the file", oversized, err::biosFileSize, {"-i", "IN.TXT"},
         "the declared image size (65024 bytes) runs past the 32768 bytes loaded"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const InfoReport r = describe(c.bytes);
        ASSERT_EQ(r.refusals.size(), 1u);
        EXPECT_EQ(r.refusals[0].code, c.code);
        EXPECT_TRUE(r.refusals[0].reason.starts_with(c.reason)) << r.refusals[0].reason;

        TempDir dir;
        test::writeBytes(dir.file("X.BIN"), c.bytes);
        // Holds nothing but the end marker, so an import finds no value to object to and the code
        // has to come from the image.
        test::writeFile(dir.file("IN.TXT"), "%%%\tEND_OEM_DATA \r\n");
        FakePlatform kesta;
        EXPECT_EQ(test::runKesta(kesta, {c.kestaArgs[0], dir.file(c.kestaArgs[1]), dir.file("X.BIN")}), c.code);
        FakePlatform platform;
        EXPECT_EQ(runInfo(platform, {dir.file("X.BIN")}), kRefused);
        EXPECT_NE(platform.console.find("gives " + std::to_string(codeNumber(c.code)) + ": " + c.reason),
                  std::string::npos)
            << platform.console;
    }
}

TEST(InfoData, SectionsStringsAndAMissingEnd) {
    TempDir dir;
    test::writeBytes(dir.file("S.BIN"), sampleBios());
    FakePlatform exporter;
    ASSERT_EQ(test::runKesta(exporter, {"-ba", dir.file("S.TXT"), dir.file("S.BIN")}), err::ok);
    const std::string data = test::readFile(dir.file("S.TXT"));
    {
        StringSource values(data), head(data);
        DataFileReader reader(values);
        DosLineReader headLines(head);
        InfoReport r;
        ASSERT_EQ(describeData(reader, headLines, r), err::ok);
        EXPECT_TRUE(r.refusals.empty());
        ASSERT_EQ(r.data.identification.size(), 5u);
        EXPECT_TRUE(r.data.identification[0].starts_with("BIOS TYPE/VERSION\t: MV-RX2210"));
        ASSERT_EQ(r.data.strings.size(), 2u);
        EXPECT_EQ(r.data.strings[0].maxLines, 2);
        // An unknown name gives a section with zero counts, so a missing section fails the
        // comparisons below.
        auto section = [&](std::string_view name) {
            for (const DataSection& s : r.data.sections)
                if (s.keyword == name) return s;
            return DataSection {};
        };
        // The same 4 that the BIOS description gives for the XMODE entries, here counted from the
        // exported text.
        EXPECT_EQ(section("XMODE").entries, 4);
        EXPECT_EQ(section("PARM").entries, 33);
        EXPECT_EQ(section("FONT_8X14S").values, 4);
    }
    // Cutting just before the end marker leaves the sections whole, so the missing marker is the
    // one thing left to refuse.
    const std::string cut = data.substr(0, data.find("%%%\tEND_OEM_DATA"));
    test::writeFile(dir.file("CUT.TXT"), cut);
    FakePlatform platform;
    EXPECT_EQ(runInfo(platform, {dir.file("CUT.TXT")}), kRefused);
    EXPECT_NE(platform.console.find("kesta -i gives 161"), std::string::npos) << platform.console;
    FakePlatform none;
    EXPECT_EQ(runInfo(none, {dir.file("NONE.TXT")}), kTrouble);
    // A file that cannot be opened is trouble, not a refusal, and the error message has to be the
    // first thing on the console.
    EXPECT_EQ(none.console.find("Error: "), 0u);
}

// The data file `data` with the value `name` of the parameter entry titled `title` set to `value`.
std::string withParameter(std::string data, std::string_view title, std::string_view name, std::string_view value) {
    const std::size_t entry = data.find(title);
    const std::size_t line = data.find("\t" + std::string(name) + "=[", entry);
    const std::size_t open = line + name.size() + 3;
    data.replace(open, data.find(']', open) - open, value);
    return data;
}

TEST(InfoModes, TheSampleModesTimings) {
    TempDir dir;
    test::writeBytes(dir.file("S.BIN"), sampleBios());
    FakePlatform exporter;
    ASSERT_EQ(test::runKesta(exporter, {"-ba", dir.file("S.TXT"), dir.file("S.BIN")}), err::ok);
    FakePlatform bios, data;
    EXPECT_EQ(runInfo(bios, {"--modes", dir.file("S.BIN")}), kDescribed);
    EXPECT_EQ(runInfo(data, {"--modes", dir.file("S.TXT")}), kDescribed);
    for (const std::string& out : {bios.console, data.console}) {
        for (const char* line : {
                 "mode 12: graphics, 8x16 cell, 640x480 on 640x480 dots\n"
                 "  dot clock 25.175 MHz, line rate 31.47 kHz, refresh 59.94 Hz, -hsync -vsync\n"
                 "  horizontal dots: total 800, display 640, blanking 640 to 784, retrace 672 to 768\n"
                 "  vertical lines: total 525, display 480, blanking 487 to 516, retrace 490 to 492\n"
                 "  standard timing 640x480 at 59.94 Hz\n",
                 "mode 2/3+: text, 9x16 cell, 720x400 on 720x400 dots\n"
                 "  dot clock 28.322 MHz, line rate 31.47 kHz, refresh 70.09 Hz, -hsync +vsync\n",
                 "mode 13: graphics, 8x8 cell, 320x200 on 640x400 dots (a pixel is two dots), each line shown 2 times\n",
                 "mode 8: unused\n",
             })
            EXPECT_NE(out.find(line), std::string::npos) << line << out;
        EXPECT_EQ(out.find("warning"), std::string::npos) << out;
    }
    // A BIOS names its extended modes by their XMODE numbers; a data file alone by their places.
    EXPECT_NE(bios.console.find("mode 5c: graphics, 8x16 cell, 400x600 on 800x600 dots (a pixel is two dots)\n"
                                "  extended mode: the chip's own registers also take part in its timing"),
              std::string::npos);
    EXPECT_NE(bios.console.find("  clock select 3: an extended clock, which no public reference describes; rates "
                                "unknown, -hsync -vsync\n"),
              std::string::npos);
    EXPECT_NE(data.console.find("extended 2: graphics, 8x16 cell, 400x600 on 800x600 dots"), std::string::npos);
    FakePlatform json;
    EXPECT_EQ(runInfo(json, {"--modes", "--json", dir.file("S.BIN")}), kDescribed);
    EXPECT_NE(json.console.find("\"label\":\"mode 12\""), std::string::npos) << json.console;
    EXPECT_NE(json.console.find("\"refresh_hz\":59.940"), std::string::npos) << json.console;
    EXPECT_NE(json.console.find("\"standard\":\"640x480 at 59.94 Hz\""), std::string::npos);
}

// A standard mode whose retrace lies past its total: kesta-info and kesta -i warn, at the line of
// the register; kesta -i's standard output and status stay those of any import.
TEST(InfoModes, ATimingThatCannotWork) {
    TempDir dir;
    test::writeBytes(dir.file("S.BIN"), sampleBios());
    FakePlatform exporter;
    ASSERT_EQ(test::runKesta(exporter, {"-ba", dir.file("S.TXT"), dir.file("S.BIN")}), err::ok);
    const std::string data = test::unixText(test::readFile(dir.file("S.TXT")));
    // CR07's retrace start bit 9 in place of bit 8, and CR10 12h: line 530.
    std::string edited = withParameter(data, "REM\tmode 12 standard parameter", "CR07", "ba");
    edited = withParameter(edited, "REM\tmode 12 standard parameter", "CR10", "12");
    test::writeFile(dir.file("E.TXT"), test::dosText(edited));
    const std::size_t at = edited.find("\tCR10=[12]");
    const auto line = 1 + std::count(edited.begin(), edited.begin() + static_cast<std::ptrdiff_t>(at), '\n');
    const std::string warning = "mode 12: the vertical retrace starts at line 530, after the total of 525: no picture";

    FakePlatform info;
    EXPECT_EQ(runInfo(info, {"--modes", dir.file("E.TXT")}), kDescribed);
    EXPECT_NE(info.console.find("  warning: the vertical retrace starts at line 530"), std::string::npos) << info.console;

    test::writeBytes(dir.file("E.BIN"), sampleBios());
    test::writeBytes(dir.file("U.BIN"), sampleBios());
    FakePlatform edit, plain;
    EXPECT_EQ(test::runKesta(edit, {"-i", dir.file("E.TXT"), dir.file("E.BIN")}), err::ok);
    EXPECT_EQ(test::runKesta(plain, {"-i", dir.file("S.TXT"), dir.file("U.BIN")}), err::ok);
    EXPECT_EQ(edit.errors, "kesta: " + dir.file("E.TXT") + ":" + std::to_string(line) + ": warning: " + warning + "\n");
    EXPECT_EQ(plain.errors, "");
    // The console names the BIOS binary file in upper case.
    auto upper = [](std::string t) {
        for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return t;
    };
    std::string console = edit.console;
    const std::size_t name = console.find(upper(dir.file("E.BIN")));
    ASSERT_NE(name, std::string::npos) << console;
    EXPECT_EQ(console.replace(name, dir.file("E.BIN").size(), upper(dir.file("U.BIN"))), plain.console);
}

}  // namespace
}  // namespace kesta::info
