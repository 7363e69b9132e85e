// The slips that kesta(1)'s TROUBLESHOOTING section explains, made in a data
// file exported from the sample image and imported by the real program: each
// must end with the status, the message and the reported line that the
// section promises, and leave the BIOS file as it was.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "image_builder.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<std::string>;

Bytes readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The data file's lines without their CR LF.
Lines readLines(const fs::path& path) {
    const Bytes bytes = readBytes(path);
    Lines lines;
    std::string text(bytes.begin(), bytes.end());
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

void writeLines(const fs::path& path, const Lines& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    writeBytes(path, Bytes(text.begin(), text.end()));
}

struct Outcome {
    int status = -1;
    std::string console;
};

// The program as a process, standard output and error into one file.
Outcome runKesta(const fs::path& dir, const std::vector<std::string>& args) {
    std::vector<std::string> storage{KESTA_PROGRAM};
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    const fs::path console = dir / "console.out";
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || ::chdir(dir.c_str()) != 0) ::_exit(126);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(out, 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    Outcome run;
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    const Bytes text = readBytes(console);
    run.console.assign(text.begin(), text.end());
    return run;
}

// What a failed import reported: "Error: MESSAGE" and "Line #N: TEXT".
struct Report {
    std::string message;
    int line = 0;
    std::string text;
};

Report reportOf(const std::string& console) {
    Report r;
    const std::size_t error = console.find("Error: ");
    const std::size_t bell = console.find('\a', error);
    const std::size_t line = console.find("Line #", bell);
    if (error == std::string::npos || bell == std::string::npos || line == std::string::npos)
        return r;
    r.message = console.substr(error + 7, bell - error - 7);
    const std::size_t colon = console.find(": ", line);
    r.line = std::atoi(console.c_str() + line + 6);
    r.text = console.substr(colon + 2, console.find('\n', colon) - colon - 2);
    return r;
}

// The 1-based number of the first line that begins with `start`, from line
// number `from` on.
int lineOf(const Lines& lines, const std::string& start, int from = 1) {
    for (std::size_t i = static_cast<std::size_t>(from - 1); i < lines.size(); ++i)
        if (lines[i].rfind(start, 0) == 0) return static_cast<int>(i) + 1;
    ADD_FAILURE() << "no line begins with " << start;
    return 0;
}

// The number of the first line from `from` on that the import reads: not
// empty and not a comment.
int significantLine(const Lines& lines, int from) {
    for (std::size_t i = static_cast<std::size_t>(from - 1); i < lines.size(); ++i)
        if (!lines[i].empty() && lines[i].rfind("REM", 0) != 0) return static_cast<int>(i) + 1;
    return 0;
}

// The number of the n-th glyph row (counting from 0) after a font's name line.
int glyphRow(const Lines& lines, const std::string& font, int n) {
    for (int at = lineOf(lines, font + ":") + 1;; ++at) {
        if (lines[static_cast<std::size_t>(at - 1)].rfind("\t\t\t[", 0) == 0 && n-- == 0) return at;
    }
}

void eraseLine(Lines& lines, int number) {
    lines.erase(lines.begin() + (number - 1));
}

class Troubleshooting : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("kesta-troubleshooting-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        const fs::path sample = KESTA_BINARY_DIR "/VGABIOS.BIN";
        if (!fs::exists(sample)) GTEST_SKIP() << "no sample image " << sample;
        fs::copy_file(sample, dir / "VGABIOS.BIN");
        const Outcome exported = runKesta(dir, {"-ba", "VGABIOS.TXT", "VGABIOS.BIN"});
        ASSERT_EQ(exported.status, 0) << exported.console;
        exported_ = readLines(dir / "VGABIOS.TXT");
    }
    void TearDown() override { fs::remove_all(dir); }

    // Imports the lines into a copy of `bios`; a failed import must leave it
    // as it was.
    Outcome import(const Lines& lines, const fs::path& bios) {
        writeLines(dir / "EDITED.TXT", lines);
        fs::copy_file(bios, dir / "TARGET.BIN", fs::copy_options::overwrite_existing);
        const Bytes before = readBytes(dir / "TARGET.BIN");
        Outcome run = runKesta(dir, {"-i", "EDITED.TXT", "TARGET.BIN"});
        if (run.status != 0) {
            EXPECT_EQ(readBytes(dir / "TARGET.BIN"), before) << "the BIOS changed";
        }
        return run;
    }
    Outcome import(const Lines& lines) { return import(lines, dir / "VGABIOS.BIN"); }

    // The import fails with `status` and `message` at line `line`, whose
    // text it shows.
    void expectReport(const Lines& lines, const Outcome& run, int status, const std::string& message,
                      int line) {
        EXPECT_EQ(run.status, status) << run.console;
        const Report r = reportOf(run.console);
        EXPECT_EQ(r.message, message) << run.console;
        EXPECT_EQ(r.line, line) << run.console;
        if (line >= 1 && static_cast<std::size_t>(line) <= lines.size()) {
            EXPECT_EQ(r.text, lines[static_cast<std::size_t>(line - 1)]);
        }
    }

    fs::path dir;
    Lines exported_;
};

TEST_F(Troubleshooting, DeletedGlyphRowIsReportedAtTheNextFont) {
    // In FONT_8X14N, the next font's name FONT_8X8 has eight characters and is
    // read as the missing row; the first row of FONT_8X8 then stands where its
    // name is due, thousands of lines below the slip.
    Lines first = exported_;
    const int slip = glyphRow(first, "FONT_8X14N", 0x41 * 14 + 5);
    eraseLine(first, slip);
    const int reported = significantLine(first, lineOf(first, "FONT_8X8:") + 1);
    EXPECT_GT(reported - slip, 1000);
    expectReport(first, import(first), 150, "Unrecognized font name", reported);

    // In any other font the next font's name line is refused as a row.
    struct Case {
        const char* font;
        const char* next;
    };
    for (const Case c : {Case{"FONT_8X8", "FONT_8X8H:"}, Case{"FONT_8X8H", "FONT_8X14S:"},
                         Case{"FONT_8X16N", "FONT_8X16S:"}}) {
        SCOPED_TRACE(c.font);
        Lines lines = exported_;
        eraseLine(lines, glyphRow(lines, c.font, 20));
        expectReport(lines, import(lines), 149, "Invalid font bits pattern", lineOf(lines, c.next));
    }

    // In a supplement font, the next record's code line is refused as a row.
    Lines supplement = exported_;
    eraseLine(supplement, glyphRow(supplement, "FONT_8X14S", 3));
    int secondCode = 0;
    for (int at = lineOf(supplement, "FONT_8X14S:"), codes = 0; codes < 2; ++at) {
        const std::string& line = supplement[static_cast<std::size_t>(at - 1)];
        if (line.size() == 7 && line.rfind("\t\t\t[", 0) == 0 && ++codes == 2) secondCode = at;
    }
    expectReport(supplement, import(supplement), 149, "Invalid font bits pattern", secondCode);
}

TEST_F(Troubleshooting, DeletedItemLineIsReportedAtTheNextValidLine) {
    struct Case {
        const char* deleted;
        const char* reported;  // the line after it: an item, or the next heading
    };
    for (const Case c : {Case{"MOVARA_SIGN_ON_COL=", "CUSTOMER_SIGN_ON_ROW="},
                         Case{"READ_DIP_SWITCH=", "OTHER_BIN_BYTE_01="},
                         Case{"OTHER_DEC_BYTE_02=", "%%%\tDEC_WORD"}}) {
        SCOPED_TRACE(c.deleted);
        Lines lines = exported_;
        eraseLine(lines, lineOf(lines, c.deleted));
        expectReport(lines, import(lines), 145, "Unrecognized data heading",
                     lineOf(lines, c.reported));
    }
}

TEST_F(Troubleshooting, DeletedParameterLineIsReportedAtTheNextEntry) {
    // An entry's lines are read by position: without CR0A, the next entry's
    // first line is read as the entry's last, some 50 lines lower.
    Lines lines = exported_;
    const int slip = lineOf(lines, "\tCR0A=", lineOf(lines, "%%%\tPARM"));
    eraseLine(lines, slip);
    const Outcome run = import(lines);
    EXPECT_EQ(run.status, 148) << run.console;
    const Report r = reportOf(run.console);
    EXPECT_EQ(r.message, "Unrecognized parameter data");
    EXPECT_GE(r.line - slip, 40);
    EXPECT_LE(r.line - slip, 80);
}

TEST_F(Troubleshooting, DeletedRegisterLineIsAMissingRegisterWithStatus1) {
    // Code 257: a shell sees its low 8 bits, 1, the status of "Not a valid BIOS binary.".
    Lines lines = exported_;
    const int table = lineOf(lines, "PANEL_CONFIG_TABLE:");
    eraseLine(lines, table + 2);
    expectReport(lines, import(lines), 1, "Missing register.", lineOf(lines, "\tERXX=", table));
}

TEST_F(Troubleshooting, BinaryTypoIsAnEightOrSixteenBitsError) {
    for (const char* typo : {"READ_DIP_SWITCH=[0000-0021]", "READ_DIP_SWITCH=[0000-001]"}) {
        SCOPED_TRACE(typo);
        Lines lines = exported_;
        const int at = lineOf(lines, "READ_DIP_SWITCH=");
        lines[static_cast<std::size_t>(at - 1)] = typo;
        expectReport(lines, import(lines), 162, "Invalid input data: 8 or 16 bits.", at);
    }
}

TEST_F(Troubleshooting, DeletedEndIsReportedAsTooManyCharacters) {
    // The lines after the text are taken for more text until the room is
    // used up; the line that no longer fits is reported.
    Lines lines = exported_;
    const int begin = lineOf(lines, "BEGIN");
    const int end = lineOf(lines, "END", begin);
    eraseLine(lines, end);
    const Outcome run = import(lines);
    EXPECT_EQ(run.status, 155) << run.console;
    const Report r = reportOf(run.console);
    EXPECT_EQ(r.message, "Too many STRING characters");
    EXPECT_GE(r.line, end);
    EXPECT_LT(r.line, lineOf(lines, "%%%", begin));
}

TEST_F(Troubleshooting, DataFileOfAnotherBiosFailsAtItsFirstSection) {
    // The first section holds the sample's three BIN_BYTE values. A BIOS with
    // four takes the next heading for the fourth; one with two finds the
    // third value where a heading is due.
    const int heading = lineOf(exported_, "%%%\tBIN_WORD");
    const int third = lineOf(exported_, "OTHER_BIN_BYTE_02=");
    struct Case {
        std::uint16_t values;
        int status;
        const char* message;
        int line;
    };
    for (const Case c : {Case{4, 145, "Unrecognized data heading", heading},
                         Case{2, 154, "Invalid input data.", third}}) {
        SCOPED_TRACE(c.values);
        kesta::build::ImageBuilder other;
        other.itemTable({{kesta::build::item::BIN_BYTE, 0x1000, c.values}});
        writeBytes(dir / "OTHER.BIN", other.build());
        expectReport(exported_, import(exported_, dir / "OTHER.BIN"), c.status, c.message, c.line);
    }
}

TEST_F(Troubleshooting, TypedValuesWrapWithoutAWord) {
    Lines lines = exported_;
    const int row = lineOf(lines, "MOVARA_SIGN_ON_ROW=");
    lines[static_cast<std::size_t>(row - 1)] = "MOVARA_SIGN_ON_ROW=[300]";
    const Outcome run = import(lines);
    ASSERT_EQ(run.status, 0) << run.console;
    ASSERT_EQ(runKesta(dir, {"-bo", "CHECK.TXT", "TARGET.BIN"}).status, 0);
    const Lines check = readLines(dir / "CHECK.TXT");
    EXPECT_EQ(check[static_cast<std::size_t>(lineOf(check, "MOVARA_SIGN_ON_ROW=") - 1)],
              "MOVARA_SIGN_ON_ROW=[44]");
}

TEST_F(Troubleshooting, SignOnMessageRoomCountsTwoCharactersPerLine) {
    // The sample's CUSTOMER_SIGN_ON_MSG has room for 77 characters on one
    // line; every further line costs the two characters of a line end.
    const int begin = lineOf(exported_, "BEGIN", lineOf(exported_, "CUSTOMER_SIGN_ON_MSG:"));
    auto withText = [&](const Lines& text) {
        Lines lines = exported_;
        const int end = lineOf(lines, "END", begin);
        lines.erase(lines.begin() + begin, lines.begin() + (end - 1));
        lines.insert(lines.begin() + begin, text.begin(), text.end());
        return lines;
    };
    const std::string a(40, 'A'), b(37, 'B');
    EXPECT_EQ(import(withText({a + b})).status, 0);                                     // 77
    EXPECT_EQ(import(withText({a, b.substr(2)})).status, 0);                            // 75
    EXPECT_EQ(import(withText({a.substr(10), a.substr(10), b.substr(24)})).status, 0);  // 73
    const Lines tooLong = withText({a + b + "C"});
    expectReport(tooLong, import(tooLong), 155, "Too many STRING characters", begin + 1);
    const Lines twoLines = withText({a, b.substr(1)});
    expectReport(twoLines, import(twoLines), 155, "Too many STRING characters", begin + 2);
}

}  // namespace
