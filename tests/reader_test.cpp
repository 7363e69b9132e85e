// The data file's reader takes the lines that stand whole in its chunk by quicker routes
// (16 bytes at a time, glyph rows by their shape) than the lines it must put together across
// chunks. Fed one byte at a time, every line takes the slow route: the two readings of one
// text must give the same words, rows, codes, line numbers and last lines read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/line_source.h"
#include "datafile/grammar.h"
#include "datafile/reader.h"

namespace kesta {
namespace {

using namespace std::string_literals;

// What the reader gives for the text: a line per data line read, or per run of glyph rows
// asked for where a line starts with "ROWS n". After a line "VALUE name" the next line is
// read as the value line of that name ("-": a supplement font's code line).
std::vector<std::string> readAll(std::string_view text, std::size_t piece) {
    StringSource source(text, StringSource::EndOfTextMark::endsText, piece);
    DataFileReader reader(source);
    std::vector<std::string> seen;
    std::string valueName;
    for (int guard = 0; guard < 1000; ++guard) {
        const ErrorCode rc = valueName.empty() ? reader.readDataLine()
                             : valueName == "-" ? reader.readCodeLine()
                                                : reader.readValueLine(grammar::ValueLineOpening(valueName));
        valueName.clear();
        std::string line = "code " + std::to_string(static_cast<int>(rc)) + " line " +
                           std::to_string(reader.importLineNumber()) + " raw [" +
                           std::string(reader.importRawLine()) + "]";
        for (std::size_t i = 0; i < reader.tokenCount(); ++i)
            line += " <" + std::string(reader.token(i)) + "|" + std::string(reader.typedToken(i)) + ">";
        seen.push_back(line);
        if (rc != err::ok && rc != err::invalidInput) break;
        if (reader.token(0) == "VALUE" && reader.hasToken(1)) valueName = reader.token(1);
        if (reader.token(0) == "ROWS" && reader.hasToken(1)) {
            std::vector<std::uint8_t> rows(std::stoul(std::string(reader.token(1))));
            const ErrorCode rowsRc = reader.readGlyphRows(rows);
            std::string r = "rows code " + std::to_string(static_cast<int>(rowsRc)) + " line " +
                            std::to_string(reader.importLineNumber()) + " raw [" +
                            std::string(reader.importRawLine()) + "] odd line " +
                            std::to_string(reader.oddRows().line) + " mask " +
                            std::to_string(reader.oddRows().rows) + ":";
            for (std::uint8_t v : rows) r += " " + std::to_string(v);
            reader.clearOddRows();
            seen.push_back(r);
            if (rowsRc != err::ok) break;
        }
    }
    return seen;
}

std::string rowsOf(int count, const char* end) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += "\t\t\t[";
        for (int b = 7; b >= 0; --b) text += ((i * 37 + 11) >> b & 1) != 0 ? '1' : '0';
        text += "]";
        text += end;
    }
    return text;
}

TEST(DataFileReader, LinesReadWholeFromTheChunkReadAsLinesPutTogether) {
    const std::string longName(70, 'n');
    const std::string texts[] = {
        // Value lines, headings, blank lines and comments as the export writes them.
        "%%%\tITEM \r\n\r\nREM\tA comment\r\n\tCR00=[4f]\r\nPANEL_MAX_HORIZONTAL_RES=[17511]\r\n"
        "\tER30=[xxxx-0110]\r\nSTANDARD_PARM_CONFIG_TABLE:\r\n",
        // Letter case, blanks, every separator, and words at the edges of 16-byte blocks.
        "  cr00 = [ 4f ]\nabcdefghijklmno=[p]\r\nabcdefghijklmnop:qrstuvwxyz012345[6789]\n"
        "a b c d e f g h i j\n\t=:[]\t \n",
        // Lines whose end lies past 64 bytes, or near 199, and one longer than the room.
        "\t" + longName + "=[1]\r\n" + std::string(62, 'x') + " y\r\n" + std::string(198, 'z') +
            "\r\n" + std::string(250, 'w') + "\r\n",
        // A lone CR, an end-of-text mark inside a line, NULs and bytes above 7Fh in words.
        "A\rB=[1]\r\nC\r\rD\r\n\xE1\xFF=[\x00\x01]\r\nE=[2]\x1A" "F=[3]\r\n"s,
        // REM as a word of its own, REM run together, and REM as a name.
        "REM\r\nrem x\r\nREMARK=[1]\r\nREM=[2]\r\nREM\t\r\n",
        // Glyph rows: with CR LF, with LF, cut short, not binary, with comments between.
        "ROWS 20\r\n" + rowsOf(4, "\r\n") + "REM\tASCII Code 41h\r\n" + rowsOf(4, "\n") + "\r\n" +
            rowsOf(3, "\r\n") + "\t\t\t[10x01011]\r\n" + rowsOf(8, "\r\n") + "ROWS 3\r\n" +
            rowsOf(2, "\r\n") + "\t\t\t[0101]\r\n",
        // Value lines of a given name: as the export writes them, after empty lines and a
        // comment, typed otherwise, of another name, and not value lines at all.
        "VALUE CR00\r\n\tCR00=[4f]\r\nVALUE PAGE_SIZE\r\n\r\n\r\n\tPAGE_SIZE=[2bf5]\r\n"
        "VALUE SR01\r\nREM\tx\r\n\tSR01=[65]\r\nVALUE AR00\r\n\tar00=[1]\r\nVALUE AR01\r\n\tAR01=[1]\n"
        "VALUE GR00\r\n\tGR01=[1]\r\nVALUE GR02\r\n\tGR02=[]\r\nVALUE GR03\r\n\tGR03=[1 2]\r\n"
        "VALUE GR04\r\n\tGR04=[1]x\r\nVALUE GR05\r\n\tGR05=[1]\rx\r\nVALUE GR06\r\n\tGR06=[xx11-0011]\r\n"
        "VALUE GR07\r\n\tGR07=[1\r\nVALUE REM\r\n\tREM=[1]\r\n\tX=[2]\r\nVALUE AB\r\n\tAB=[" +
            std::string(190, '1') + "]\r\nVALUE ER30\r\n\tER30=[1]\x1A",
        // Supplement codes, after their comments, and lines that only look like them.
        "VALUE -\r\nREM\tASCII Code 01h\r\n\t\t\t[01]\r\nVALUE -\r\n\t\t\t[RE]\r\n\t\t\t[0a]\r\n"
        "VALUE -\r\n\t\t\t[1]2]\r\nVALUE -\r\n\t\t[0b]\r\nVALUE -\r\n\t\t\t[0c]\n"
        "VALUE -\r\n\t\t\t[0d]\r\r\nVALUE -\r\n\t\t\t[0 e]\r\nVALUE -\r\n\t\t\t[\x1A\x01]\r\n",
        // A value line asked for where only empty lines are left.
        "VALUE CR00\r\n\r\n\r\n",
        // Rows at the very end of the text, with and without a line end.
        "ROWS 3\r\n" + rowsOf(2, "\r\n") + "\t\t\t[11110000]",
    };
    // Each text alone, and with comment lines after it, so that its lines stand whole in a chunk
    // with bytes to spare.
    std::string after;
    for (int i = 0; i < 8; ++i) after += "REM\tafter\r\n";
    for (const std::string& shown : texts) {
        for (const std::string& text : {shown, shown + after}) {
            SCOPED_TRACE(text);
            const std::vector<std::string> slow = readAll(text, 1);
            for (std::size_t piece : {std::size_t {7}, std::size_t {16}, std::size_t {64}, text.size()}) {
                SCOPED_TRACE(piece);
                EXPECT_EQ(readAll(text, piece), slow);
            }
        }
    }
}

}  // namespace
}  // namespace kesta
