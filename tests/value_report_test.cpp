// The export's report of values by name: every value it writes, where it stands in the
// data file and where its bytes live in the image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "bios/directory.h"
#include "bios/image.h"
#include "core/progress.h"
#include "core/line_source.h"
#include "core/text_sink.h"
#include "datafile/reader.h"
#include "datafile/value_report.h"
#include "export/export.h"
#include "import/import.h"
#include "support/files.h"

namespace kesta {
namespace {

const std::string kSample = KESTA_BINARY_DIR "/VGABIOS.BIN";

// Holds its own strings and bytes, so a record stays readable after the observer call has returned
// and the export's or import's local objects are gone.
struct Kept {
    std::string section, entry, name, label, text;
    std::vector<std::uint8_t> bytes;
    std::uint16_t offset = 0;
    std::uint32_t line = 0, lineCount = 0;
};

class Keeper final : public ValueObserver {
public:
    void value(const ReportedValue& v) override {
        // The initializer goes by position and must follow the order of Kept's fields. The first
        // five are all strings, so two of them swapped would still compile.
        kept.push_back({std::string(v.section), std::string(v.entry), std::string(v.name),
                        std::string(v.label), std::string(v.text),
                        std::vector<std::uint8_t>(v.bytes.begin(), v.bytes.end()), v.offset,
                        v.line, v.lineCount});
    }
    // In the order of the calls; the import test pairs two such lists index by index.
    std::vector<Kept> kept;
};

struct Exported {
    BiosImage image;
    Directory dir;
    std::string text;
};

// Hands its result out through `e` because the ASSERT macros need a function that returns void. A
// null `observer` exports without a report.
void exportSample(Exported& e, ValueObserver* observer, ExportBits selection = ExportBits::all) {
    ASSERT_EQ(loadImageBytes(test::readBytes(kSample), e.image), err::ok);
    ASSERT_EQ(readImageDirectory(e.image, e.dir, ImageUse::exportData), err::ok);
    StringSink sink;
    NoProgress progress;
    // Made of constants only, so two exports with the same selection can be compared as whole
    // texts.
    ExportRequest request {selection, "VGABIOS.BIN", {1, 11, 7, 10, 46, 0, 1992}};
    request.observer = observer;
    ASSERT_EQ(runExport(e.image, e.dir, request, sink, progress), err::ok);
    e.text = sink.text();
}

// Each piece keeps its LF, and line number n stands at index n - 1. "A\nB" gives "A\n" and "B";
// "A\n" gives one piece, with no empty one after it.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start + 1));
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// Checks each report against both the image bytes at its offset and the data file's text at its
// line, then checks totals for values that were never reported.
TEST(ExportReport, EveryValueNamesItsLineAndItsBytes) {
    Exported plain, observed;
    exportSample(plain, nullptr);
    Keeper keeper;
    exportSample(observed, &keeper);
    // The observer changes nothing of what is written.
    EXPECT_EQ(observed.text, plain.text);

    const std::vector<std::string> lines = splitLines(observed.text);
    std::map<std::string, int> perSection;
    for (const Kept& v : keeper.kept) {
        SCOPED_TRACE(v.section + "/" + v.entry + "/" + v.name + " at line " + std::to_string(v.line));
        ++perSection[v.section];
        EXPECT_EQ(v.label, v.name);
        ASSERT_GE(v.line, 1u);
        ASSERT_LE(v.line - 1 + std::max(v.lineCount, 1u), lines.size());
        // A value's bytes lie one after another in the image, starting at its offset.
        for (std::size_t i = 0; i < v.bytes.size(); ++i)
            EXPECT_EQ(v.bytes[i], observed.image.readByte(static_cast<std::uint16_t>(v.offset + i)));
        const std::string& first = lines[v.line - 1];
        if (v.section == "FONT") {
            std::string rows;
            for (std::uint32_t r = 0; r < v.lineCount; ++r) {
                const std::string& row = lines[v.line - 1 + r];
                // Three tabs, a bracket, eight pattern characters, a bracket and the LF make 14.
                // The eight characters start at index 4, and the rows joined by single spaces must
                // give the reported text.
                ASSERT_EQ(row.size(), 14u);
                EXPECT_EQ(row.substr(0, 4), "\t\t\t[");
                rows += (r == 0 ? "" : " ") + row.substr(4, 8);
            }
            EXPECT_EQ(rows, v.text);
            // One stored byte for each row of eight dots.
            EXPECT_EQ(v.bytes.size(), v.lineCount);
            // A supplement character's code line, else the character's comment, comes before.
            const std::string code = v.name.substr(0, v.name.size() - 1);
            // For the name 41h, the line above is either three tabs and [41], or the REM line
            // ending in 41h.
            EXPECT_TRUE(lines[v.line - 2] == "\t\t\t[" + code + "]\n" ||
                        lines[v.line - 2] == "REM\tASCII Code " + v.name + "\n")
                << lines[v.line - 2];
        } else if (v.section == "STRING" && v.name == "CUSTOMER_SIGN_ON_MSG") {
            EXPECT_EQ(lines[v.line - 2], "BEGIN\n");
            // The 6 is the length of BEGIN and its LF, so `at` is where the message text starts.
            const std::size_t at = observed.text.find("BEGIN\n") + 6;
            // Each stored CR LF stands in the file as one line end.
            std::string inFile = v.text;
            for (std::size_t cr; (cr = inFile.find("\r\n")) != std::string::npos;) inFile.erase(cr, 1);
            // The 3 further characters take in END, which must follow the text directly. A line
            // end before END therefore has to be part of the reported text: A CR LF B CR LF stands
            // in the file as A LF B LF END.
            EXPECT_EQ(observed.text.substr(at, inFile.size() + 3), inFile + "END");
            EXPECT_EQ(std::string(v.bytes.begin(), v.bytes.end()), v.text);
        } else if (v.section == "STRING") {
            // The reported line is the one that holds the value; the name stands on the line above
            // it.
            EXPECT_EQ(first, "\t=[" + v.text + "]\n");
            EXPECT_EQ(lines[v.line - 2], v.name + ":\n");
        } else {
            const std::string written = v.name + "=[" + v.text + "]\n";
            // The whole line is compared, so nothing may follow the closing bracket; only a
            // leading tab is optional.
            EXPECT_TRUE(first == written || first == "\t" + written) << first;
            EXPECT_EQ(v.lineCount, 1u);
        }
    }
    // Every glyph of the sample's fonts, one record each, and all 63 values of each parameter entry.
    std::size_t glyphRows = 0;
    // The length keeps out a supplement character's code line, which starts the same way but has 8
    // characters with its LF, as in [41].
    for (const std::string& line : lines) glyphRows += line.size() == 14 && line.starts_with("\t\t\t[") ? 1 : 0;
    std::size_t reportedRows = 0;
    for (const Kept& v : keeper.kept) reportedRows += v.section == "FONT" ? v.lineCount : 0;
    // The loop above visits only what was reported; this total shows up a glyph that was left out.
    EXPECT_EQ(reportedRows, glyphRows);
    // Whole entries only. As 0 % 63 is 0 too, the next check is needed as well: at least 29
    // entries, or 1827 values.
    EXPECT_EQ(perSection["PARM"] % 63, 0);
    EXPECT_GE(perSection["PARM"], 29 * 63);
    for (const char* section : {"BIN_BYTE", "BIN_WORD", "DEC_BYTE", "DEC_WORD", "HEX_BYTE", "HEX_WORD",
                                "Y_OR_N", "STRING", "PANEL", "XMODE"})
        EXPECT_GT(perSection[section], 0) << section;
}

TEST(ExportReport, NamesFollowTheDataFile) {
    Exported e;
    Keeper keeper;
    exportSample(e, &keeper);
    // Returns the first match, or null. The pointer leads into keeper.kept and holds only while
    // nothing more is added there. The cast on the null gives both returns the same type, which
    // the lambda needs.
    auto find = [&](std::string_view section, std::string_view entry, std::string_view name) {
        for (const Kept& v : keeper.kept)
            if (v.section == section && v.entry == entry && v.name == name) return &v;
        return static_cast<const Kept*>(nullptr);
    };
    const Kept* option = find("HEX_BYTE", "1", "USER_OPTION_1");
    ASSERT_NE(option, nullptr);
    EXPECT_EQ(option->bytes.size(), 1u);
    const Kept* word = find("BIN_WORD", "1", "OTHER_BIN_WORD_02");
    ASSERT_NE(word, nullptr);
    // The text follows the order of the stored bytes: A5h is 1010-0101 and comes first, 12h is
    // 0001-0010.
    EXPECT_EQ(word->text, "1010-0101 0001-0010");
    EXPECT_EQ(word->bytes, (std::vector<std::uint8_t> {0xA5, 0x12}));
    EXPECT_NE(find("PANEL", "2", "PANEL_OTHER_BYTE_01"), nullptr);
    EXPECT_NE(find("XMODE", "1", "XMODE_NUMBER"), nullptr);
    EXPECT_NE(find("PARM", "standard mode 3", "CR0A"), nullptr);
    EXPECT_NE(find("PARM", "standard mode f*", "PAGE_SIZE"), nullptr);
    EXPECT_NE(find("PARM", "extended 1", "COLUMNS"), nullptr);
    const Kept* glyph = find("FONT", "FONT_8X16N", "41h");
    ASSERT_NE(glyph, nullptr);
    EXPECT_EQ(glyph->lineCount, 16u);
    // Glyphs are counted from code 0 at 16 bytes each, so 41h starts 65 * 16 = 1040 bytes after
    // the font.
    EXPECT_EQ(glyph->offset, e.dir.fontOffsets[4] + 0x41 * 16);
    EXPECT_NE(find("STRING", "1", "OTHER_STRING_01"), nullptr);
}

TEST(ExportReport, OnlyTheSelectedSectionsAreReported) {
    Exported e;
    Keeper keeper;
    exportSample(e, &keeper, ExportBits::parameters);
    // Without this, an empty report would pass the loop below unnoticed.
    ASSERT_FALSE(keeper.kept.empty());
    for (const Kept& v : keeper.kept) EXPECT_EQ(v.section, "PARM");
}

// One reader of each section: the sample's data file read alone reports every value the import
// stores from it, with the same names, texts, stored bytes and lines; only the offsets, which
// need the BIOS, are left out.
TEST(ImportReport, TheFileReadAloneReportsWhatTheImportStores) {
    Exported e;
    exportSample(e, nullptr);
    // Each call makes its own source and reader, so both passes start at the first line of the
    // same text.
    const auto read = [&](bool alone) {
        StringSource source(e.text, StringSource::EndOfTextMark::endsText);
        DataFileReader in(source);
        Keeper keeper;
        if (alone) {
            DataFileLine where;
            EXPECT_EQ(checkDataFileAlone(in, &keeper, where), err::ok) << where.number << ": " << where.text;
        } else {
            // The import stores into the image it is given; a copy keeps the exported one
            // unchanged.
            BiosImage copy = e.image.copy();
            NoProgress quiet;
            EXPECT_EQ(runImport(in, e.dir, copy, quiet, &keeper), err::ok);
        }
        return keeper.kept;
    };
    const std::vector<Kept> imported = read(false), alone = read(true);
    // Has to hold before the loop, which uses one index for both lists.
    ASSERT_EQ(alone.size(), imported.size());
    std::size_t offsets = 0;
    for (std::size_t i = 0; i < alone.size(); ++i) {
        const Kept& a = alone[i];
        const Kept& b = imported[i];
        SCOPED_TRACE(b.section + "/" + b.entry + "/" + b.name);
        EXPECT_EQ(a.section, b.section);
        EXPECT_EQ(a.entry, b.entry);
        // A register is named by its label as the file gives it, the BIOS's in any letter case.
        EXPECT_TRUE(std::equal(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
                               [](char x, char y) { return std::toupper(x) == std::toupper(y); }));
        EXPECT_EQ(a.label, b.label);
        EXPECT_EQ(a.text, b.text);
        EXPECT_EQ(a.bytes, b.bytes);
        EXPECT_EQ(a.line, b.line);
        EXPECT_EQ(a.lineCount, b.lineCount);
        EXPECT_EQ(a.offset, 0);
        offsets += b.offset != 0 ? 1 : 0;
    }
    // Without this, an import that reported offset 0 throughout would pass. The division rounds
    // down: of 101 values, at least 51 need an offset other than 0.
    EXPECT_GT(offsets, imported.size() / 2);  // the import's report does say where
}

}  // namespace
}  // namespace kesta
