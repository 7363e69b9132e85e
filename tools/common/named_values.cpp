/*
 * Walks a data file line by line and turns it into named values. A %%% heading sets the state, and
 * the lines after it are read by that state: as items, group lines, parameters known only by
 * position, or rows of a glyph. Outside the font section, string names are caught first and take
 * further lines from the reader. Values leave through add(), into a vector or to a callback. The
 * three entry points share this walk and differ in its starting state, output and end.
 */
#include "named_values.h"

#include <array>
#include <functional>
#include <unordered_map>

#include "bios/catalogue.h"
#include "datafile/grammar.h"
#include "datafile/reader.h"
#include "datafile/values.h"

namespace kesta::tools {

namespace {

using grammar::isSeparator;

constexpr std::string_view kEndOfData = "END_OEM_DATA";
constexpr std::string_view kStringSection = "STRING";

// The value lines of one parameter entry, which the import takes by position.
constexpr std::size_t kParameterLines = 63;

// Built once, on the first call. A field of one value keeps its bare name; one of several gets a
// name per value, ending in the index in hexadecimal. The value counts in the field table must add
// up to kParameterLines: more would write past the array, fewer would leave empty names.
const std::array<std::string, kParameterLines>& parameterLineNames() {
    static const std::array<std::string, kParameterLines> names = [] {
        std::array<std::string, kParameterLines> list;
        std::size_t at = 0;
        for (const ParameterField& field : ParameterFieldList) {
            if (field.valueCount == 1) {
                list[at++] = std::string(field.parmName);
                continue;
            }
            for (int k = 0; k < field.valueCount; ++k)
                list[at++] = std::string(field.parmName) +
                             upperCase(formatNumber(static_cast<std::uint16_t>(field.firstIndex + k), 16));
        }
        return list;
    }();
    return names;
}

enum class Kind { none, items, group, parameters, fonts };

struct Walk {
    Walk(DataFileReader& reader, StringEnd end, std::vector<NamedValue>& values)
        : in(reader), rule(end), out(values) {}

    DataFileReader& in;
    StringEnd rule;
    std::vector<NamedValue>& out;
    // Set: each value goes there as it is read, and `out` stays empty.
    const std::function<void(NamedValue&&)>* take = nullptr;

    Kind kind = Kind::none;
    std::string section;
    std::string entry;
    ValueForm itemForm = ValueForm::text;
    int groupEntry = 1;
    bool inRegisters = false;
    bool extendedTable = false;
    std::size_t parameterLine = 0;
    std::string parameterLabel;  // of the entry being read
    int font = -1;
    int glyph = 0;
    std::string glyphName;
    std::string rows;
    int rowCount = 0;
    std::unordered_map<std::string, int> sectionsSeen;
    bool piece = false;        // the end of the text ends the walk
    int pieceOccurrence = 0;   // the occurrence of a piece's section

    void add(std::string_view sectionName, std::string entryName, std::string_view name,
             std::string value, ValueForm form) {
        NamedValue one;
        // With a callback the value is built in a local and moved out at the end, otherwise in
        // place in the vector. The line number is the reader's at this moment, after a string's or
        // glyph's last line was read.
        NamedValue& v = take != nullptr ? one : out.emplace_back();
        v.section = sectionName;
        v.entry = std::move(entryName);
        v.name = name;
        v.value = std::move(value);
        v.form = form;
        v.line = in.importLineNumber();
        if (take != nullptr) (*take)(std::move(one));
    }

    // The words after the name, joined by one blank, in the letter case of
    // the line: the same words as the reader's, which are upper case.
    [[nodiscard]] std::string valueWords() const {
        std::string value;
        const std::string_view line = in.importRawLine();
        std::size_t at = 0, words = 0;
        // The reader's token count is the limit, so raw text after its last token is left out.
        // Word 0, the name, is only skipped: NAME 1f 2A, with three tokens, gives "1f 2A".
        const std::size_t size = line.size(), wanted = in.tokenCount();
        while (words < wanted) {
            while (at < size && isSeparator(line[at])) ++at;
            if (at == size) break;
            std::size_t end = at;
            while (end < size && !isSeparator(line[end])) ++end;
            if (words > 1) value.push_back(' ');
            if (words > 0) value.append(line, at, end - at);
            ++words;
            at = end;
        }
        return value;
    }

    void startSection(std::string_view keyword) {
        section = keyword;
        int row = 0;
        if (findItemTypeByKeyword(keyword, row)) {
            kind = Kind::items;
            const ItemType type = ItemTypeTable[static_cast<std::size_t>(row)].typeCode;
            itemForm = type == ItemType::BIN_BYTE || type == ItemType::BIN_WORD ? ValueForm::binary
                                                                                : ValueForm::text;
        } else if (keyword == "PARM") {
            kind = Kind::parameters;
        } else if (keyword == "FONT") {
            kind = Kind::fonts;
            font = -1;
        } else {
            kind = Kind::group;
            groupEntry = 1;
            inRegisters = false;
        }
        // A whole file counts its headings by keyword, so the second HEX_BYTE section becomes
        // entry 2. In a piece that count would start anew, so the caller's occurrence is used
        // instead.
        entry = std::to_string(pieceOccurrence > 0 ? pieceOccurrence : ++sectionsSeen[section]);
    }

    [[nodiscard]] static bool isStringName(std::string_view word) {
        const ItemTypeInfo& info = ItemTypeTable[itemTypeRow(ItemType::STRING)];
        if (word.starts_with(info.otherKeyword)) return true;
        for (std::string_view name : info.itemNames)
            if (word == name) return true;
        return false;
    }

    [[nodiscard]] ErrorCode readNamedString(std::string name) {
        if (ErrorCode rc = in.readDataLine(); rc != err::ok) return rc;
        if (in.token(0) != "BEGIN") {
            in.hold();  // not a string block: the line is read again as what it is
            return err::ok;
        }
        std::string text, line;
        bool firstLine = true;
        for (;;) {
            // For a piece, run() turns this code into success and the unfinished string is not
            // added, so a piece must not be cut inside a string block.
            if (!in.readRawLine(line)) return err::noEndOfData;
            if (line.starts_with("END")) break;
            if (!line.empty() && line.back() == '\n') line.pop_back();
            // In an export, abcEND adds abc and ends the block. Under importRule the same line is
            // plain text and the block goes on.
            const bool last = rule == StringEnd::exportText && line.ends_with("END");
            if (last) line.resize(line.size() - 3);
            // A flag, not an empty text, marks the first line: an empty line followed by "a" must
            // give "\na", its leading line end kept.
            if (!firstLine) text.push_back('\n');
            text += line;
            firstLine = false;
            if (last) break;
        }
        add(kStringSection, "1", name, std::move(text), ValueForm::string);
        return err::ok;
    }

    // A further string: the text between "=[" and the last "]" of the next
    // line that is not a comment or empty, as the import takes it.
    [[nodiscard]] ErrorCode readOtherString(std::string name) {
        std::string line;
        for (;;) {
            if (!in.readRawLine(line)) return err::noEndOfData;
            // Tested before the comment test, so a line with =[ is taken even when it begins with
            // REM. A line without it that is neither empty nor a comment also ends the search.
            if (line.find("=[") != std::string::npos) break;
            const std::size_t first = line.find_first_not_of(" \t=:[]\n");
            if (first == std::string::npos) continue;
            if (upperCase(line.substr(first, 3)) == "REM") continue;
            break;
        }
        const std::size_t open = line.find("=[");
        const std::size_t close = line.rfind(']');
        std::string text;
        // A ] that stands only before the =[ would make the length wrap round. For =[a]b], open is
        // 0 and close is 5, so three characters are taken: a]b. A line with no such pair still
        // adds a value, an empty one.
        if (open != std::string::npos && close != std::string::npos && close >= open + 2)
            text = line.substr(open + 2, close - open - 2);
        add(kStringSection, "1", name, std::move(text), ValueForm::string);
        return err::ok;
    }

    void groupLine(std::string_view word) {
        if (word == "ERXX") {
            ++groupEntry;
            inRegisters = false;
            return;
        }
        // Such a name alone on its line is a heading: the lines after it are binary until the next
        // ERXX, which starts a new entry, or the next section.
        if (word.ends_with("_CONFIG_TABLE") && !in.hasToken(1)) {
            inRegisters = true;
            return;
        }
        add(section, std::to_string(groupEntry), word, valueWords(),
            inRegisters ? ValueForm::binary : ValueForm::text);
    }

    void parameterValue(std::string_view word) {
        if (word.starts_with("STANDARD_PARM") || word.starts_with("EXTENDED_PARM")) {
            extendedTable = word.starts_with("EXTENDED_PARM");
            parameterLine = 0;
            parameterLabel.clear();
            return;
        }
        const std::size_t e = parameterLine / kParameterLines;
        const std::size_t line = parameterLine++ % kParameterLines;
        if (line == 0 || parameterLabel.empty())
            parameterLabel = extendedTable ? "extended " + std::to_string(e + 1)
                             : e < kStandardModeCount
                                 ? "standard mode " + std::string(StandardModeLabels[e])
                                 : "standard " + std::to_string(e + 1);
        add(section, parameterLabel, parameterLineNames()[line], valueWords(), ValueForm::text);
    }

    void startGlyph(std::string name) {
        glyphName = std::move(name);
        rows.clear();
        rowCount = 0;
    }

    void fontLine(std::string_view word) {
        for (std::size_t i = 0; i < kFontCount && word.starts_with("FONT_"); ++i)
            if (word == FontInfoTable[i].fontKeyword) {
                font = static_cast<int>(i);
                glyph = 0;
                glyphName.clear();
                return;
            }
        if (font < 0) return;  // FONT_CONFIG_TABLE, or what stands before the first font
        const FontInfo& info = FontInfoTable[static_cast<std::size_t>(font)];
        const bool supplement = info.fontKind == FontKind::supplement;
        // An empty glyphName means that the walk stands between glyphs. In a supplement font this
        // line holds the code and is used up; in the others it is already the first row, and the
        // code follows from the position: firstCode 0 and glyph 65 make 41 hexadecimal.
        if (glyphName.empty()) {
            if (supplement) {
                // A code line opens each record; [00] ends the font.
                if (word == "00") {
                    font = -1;
                    return;
                }
                std::uint16_t code = 0;
                startGlyph(parseValue(word, ItemType::HEX_BYTE, code) == err::ok
                               ? formatNumber(static_cast<std::uint8_t>(code), 16) + "h"
                               : std::string(word));
                return;
            }
            if (glyph >= info.glyphCount) return;
            startGlyph(formatNumber(static_cast<std::uint16_t>(info.firstCode + glyph), 16) + "h");
        }
        if (rowCount > 0) rows.push_back(' ');
        rows += word;
        // Each line gives one row, its first word. The glyph is handed on once it has glyphBytes
        // rows; one cut short by the next font keyword is never added.
        if (++rowCount < info.glyphBytes) return;
        ++glyph;
        add(section, std::string(info.fontKeyword), glyphName, std::move(rows), ValueForm::glyph);
        rows.clear();
        glyphName.clear();
    }

    // A piece ends where its text does.
    [[nodiscard]] ErrorCode run() {
        ErrorCode rc = readLines();
        return piece && rc == err::noEndOfData ? err::ok : rc;
    }

    [[nodiscard]] ErrorCode readLines() {
        for (;;) {
            if (ErrorCode rc = in.readDataLine(); rc != err::ok) return rc;
            const std::string_view word = in.token(0);
            if (word == "%%%") {
                if (in.token(1) == kEndOfData) return err::ok;
                startSection(in.token(1));
                continue;
            }
            // A string name may turn up in any section but FONT, even before the first heading,
            // and leaves the state as it was. With more words on its line it is an ordinary value
            // line.
            if (kind != Kind::fonts && isStringName(word) && !in.hasToken(1)) {
                ErrorCode rc = word.starts_with(ItemTypeTable[itemTypeRow(ItemType::STRING)].otherKeyword)
                                   ? readOtherString(std::string(word))
                                   : readNamedString(std::string(word));
                if (rc != err::ok) return rc;
                continue;
            }
            switch (kind) {
            case Kind::none:
                break;
            case Kind::items:
                add(section, entry, word, valueWords(), itemForm);
                break;
            case Kind::group:
                groupLine(word);
                break;
            case Kind::parameters:
                parameterValue(word);
                break;
            case Kind::fonts:
                fontLine(word);
                break;
            }
        }
    }
};

}  // namespace

ErrorCode readNamedValues(DataFileReader& in, StringEnd rule, std::vector<NamedValue>& out) {
    Walk walk(in, rule, out);
    return walk.run();
}

ErrorCode forEachNamedValue(DataFileReader& in, StringEnd rule,
                            const std::function<void(NamedValue&&)>& take) {
    // Only here because Walk needs a vector to refer to: with take set, add() puts nothing in it.
    std::vector<NamedValue> none;
    Walk walk(in, rule, none);
    walk.take = &take;
    return walk.run();
}

ErrorCode readPieceValues(DataFileReader& in, StringEnd rule, WalkStart start,
                          std::vector<NamedValue>& out, std::size_t expected) {
    out.reserve(out.size() + expected);
    Walk walk(in, rule, out);
    walk.piece = true;
    walk.pieceOccurrence = start.occurrence;
    // Such a piece has no heading of its own, so the state is set by hand. No font is chosen yet:
    // lines before the first font keyword are skipped.
    if (start.fontSection) walk.startSection("FONT");
    return walk.run();
}

}  // namespace kesta::tools
