#include "app/slips.h"

#include <memory>
#include <optional>
#include <string>

#include "app/command_line.h"
#include "bios/catalogue.h"
#include "core/content_kind.h"
#include "datafile/grammar.h"
#include "datafile/reader.h"
#include "import/import.h"
#include "platform/platform.h"

namespace kesta {

namespace {

enum class Holds { nothing, text, utf16Text, bios };

// What the regular file of a name holds; nothing when there is none.
Holds whatIsIn(const std::string& name) {
    const std::optional<std::vector<std::uint8_t>> head = readFileHead(name, kContentProbeBytes);
    if (!head) return Holds::nothing;
    // These two leading bytes settle the matter before contentKindOf is asked, so such a file
    // counts as a BIOS even if the rest looks like text.
    if (head->size() >= 2 && (*head)[0] == 0x55 && (*head)[1] == 0xAA) return Holds::bios;
    switch (contentKindOf(*head)) {
    case ContentKind::binary: return Holds::bios;
    case ContentKind::utf16Text: return Holds::utf16Text;
    case ContentKind::text: break;
    }
    return Holds::text;
}

std::string orderOf(std::string_view option) {
    return "; the order is kesta " + std::string(option) + " DATA-FILE BIOS-FILE";
}

void explainUtf16(const std::string& name, Holds holds, CauseSink& causes) {
    if (holds == Holds::utf16Text)
        causes.cause(name, kUtf16Advice);
}

// The BIOS binary file's name names a data file.
void explainBiosName(const RunState& cmd, CauseSink& causes) {
    const Holds holds = whatIsIn(cmd.biosFileName);
    // A missing file or a binary one gives no hint: only text in the BIOS place points to swapped
    // names.
    if (holds != Holds::text && holds != Holds::utf16Text) return;
    causes.cause(cmd.biosFileName, "a data file, named where the BIOS binary file goes" + orderOf(cmd.option));
    explainUtf16(cmd.biosFileName, holds, causes);
}

std::string warningAt(const RunState& cmd, std::uint32_t line, const std::string& text) {
    return "kesta: " + cmd.dataFileName + ":" + std::to_string(line) + ": warning: " + text + "\n";
}

std::string countOf(std::size_t n, std::string_view one) {
    return std::to_string(n) + " " + std::string(one) + (n == 1 ? "" : "s");
}

// The glyph of a FONT section whose rows are one short or one too many.
std::string explainGlyphRows(const RunState& cmd, CauseSink& causes) {
    const std::unique_ptr<TextInput> input = TextInput::open(cmd.dataFileName, causes);
    if (!input) return {};
    DataFileReader reader(*input);
    const GlyphSlip slip = findGlyphSlip(reader);
    if (slip.line == 0) return {};
    const FontInfo& font = FontInfoTable[slip.font];
    const int height = font.glyphBytes;
    const std::string glyph = std::string(font.fontKeyword) + " " + std::string(grammar::glyphName(slip.code));
    const std::string rows = glyph + " has " + countOf(static_cast<std::size_t>(slip.rows), "row") +
                             " where the font has " + std::to_string(height);
    if (slip.rows < height) return warningAt(cmd, slip.line, rows + ": put the missing row back below this line");
    return warningAt(cmd, slip.line, rows + ": delete the extra row below this line");
}

}  // namespace

std::string explainRefusedImport(const RunState& cmd, ErrorCode code, const ImportRefusal& r,
                                 RefusedImportLine line, CauseSink& causes) {
    if (!r.told) return {};
    if (r.section == grammar::kFontSection) return explainGlyphRows(cmd, causes);
    // A line taken by position in the refused section that bears another name: the lines from
    // there on stand one place off.
    if (r.mislabelLine != 0 && r.mislabelSection == r.section)
        return warningAt(cmd, r.mislabelLine,
                         r.mislabelName + " belongs here, where " + r.mislabelLabel + " stands: a line of " +
                             r.mislabelSection + " " + r.mislabelEntry +
                             " is missing here or stands twice: put it back or delete the double");
    if (code == err::tooManyStringChars && r.room != 0) {
        std::string room = r.expected + " has room for " + countOf(r.room - (r.lineEnds ? 2 : 0), "character");
        if (r.lineEnds) room += " on one line, two fewer for each further line";
        room += ": the text is " + countOf(r.over, "character") + " over at this line; shorten it";
        if (r.lineEnds) room += " (if the lines here are not its text, put back its END line)";
        return warningAt(cmd, line.number, room);
    }
    if (code == err::endExpected)
        return warningAt(cmd, line.number,
                         r.expected + " has nine lines at most, and this is a tenth: shorten the text (if the "
                                      "lines here are not its text, put back its END line)");
    if (r.expected.empty()) return {};
    const std::string_view found = grammar::firstWord(line.text);
    if (found.empty()) return {};
    return warningAt(cmd, line.number,
                     r.expected + " expected here, where " + std::string(found) + " stands: put back the " +
                         r.expected + " line above this one, or move this line to its place");
}

void explainOneFileForBoth(const RunState& cmd, CauseSink& causes) {
    const bool imported = cmd.runMode == RunMode::importToFile;
    causes.cause(cmd.dataFileName,
                 std::string("named as both the data file and the BIOS binary file: ") +
                     (imported ? "an import never reads its data from the file it rewrites"
                               : "an export never writes over the file it reads") +
                     orderOf(cmd.option));
}

void explainKeptDataFile(const RunState& cmd, CauseSink& causes) {
    causes.cause(cmd.dataFileName,
                "holds binary data, likely a BIOS image; not replaced \u2014 remove it or choose another name");
    if (cmd.runMode == RunMode::exportFromFile) explainBiosName(cmd, causes);
}

void explainFailedRun(const RunState& cmd, ErrorCode code, CauseSink& causes) {
    // An export stops at its data file before it opens the BIOS binary file.
    if (cmd.runMode == RunMode::exportFromFile && code != err::dataFileOpen) explainBiosName(cmd, causes);
    // For an import both names are checked, so a swapped pair yields two causes, one for each
    // file.
    if (cmd.runMode != RunMode::importToFile) return;
    const Holds data = whatIsIn(cmd.dataFileName);
    if (data == Holds::bios)
        causes.cause(cmd.dataFileName, "a BIOS binary file, named where the data file goes" + orderOf(cmd.option));
    explainUtf16(cmd.dataFileName, data, causes);
    explainBiosName(cmd, causes);
}

}  // namespace kesta
