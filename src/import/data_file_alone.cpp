// A data file read as the import reads it, without a BIOS: the counts that a BIOS would give
// are taken from the file, so that what any BIOS refuses is found from the file alone.
#include <algorithm>
#include <string>

#include "bios/catalogue.h"
#include "datafile/grammar.h"
#include "datafile/value_notes.h"
#include "datafile/values.h"
#include "import/import.h"
#include "import/sections.h"

namespace kesta {

namespace {

// Every BIOS refuses a text that does not fit 200 bytes with its NUL.
constexpr std::size_t kLargestStringRoom = grammar::kMaxStringBytes - 1;

struct Alone {
    DataFileReader& in;
    ValueObserver* observer;
    DataFileLine& where;
    std::array<int, kItemTypeCount> sectionsOfType {};
    int strings = 0;
    int otherStrings = 0;
    bool fontHeaderPending = true;

    // Tells the observer of a value of the current line, parsed as `type`.
    void report(std::string_view section, std::string_view entry, std::string_view name, ItemType type,
                std::string_view text, std::uint16_t value, bool byPosition) const {
        if (observer == nullptr) return;
        ReportedValue v;
        v.section = section;
        v.entry = entry;
        v.name = name;
        v.byPosition = byPosition;
        // A register's mask is the BIOS's: only the value's own form can be judged here.
        if (type != ItemType::BIN_BYTE || section == ItemTypeTable[0].typeKeyword)
            v.note = noteOfValue(in.token(1), type, value);
        // No image: nothing is stored at an offset.
        reportStored(in, *observer, v, type, text, 0, value);
    }
    void reportText(std::string_view name, std::string_view label, std::string_view text,
                    std::uint32_t line, std::uint32_t lines, ValueNote note) const {
        if (observer == nullptr) return;
        ReportedValue v;
        v.section = ItemTypeTable[grammar::kStringRow].typeKeyword;
        v.entry = "1";
        v.name = name;
        v.label = label;
        v.text = text;
        v.bytes = {reinterpret_cast<const std::uint8_t*>(text.data()), text.size() + 1};
        v.line = line;
        v.lineCount = lines;
        v.type = ItemType::STRING;
        v.note = note;
        v.byPosition = label != name;
        observer->value(v);
    }
};

ErrorCode readValue(const Alone& a, ItemType type, std::uint16_t& value, std::string_view& text) {
    if (ErrorCode rc = parseLineValue(a.in, type, value); rc != err::ok) return rc;
    text = a.in.typedToken(1);
    if (type == ItemType::BIN_WORD && a.in.hasToken(2)) {
        std::uint16_t high = 0;
        if (ErrorCode rc = parseBinaryText(a.in.token(2), high); rc != err::ok) return rc;
        value = static_cast<std::uint16_t>((value & 0xFF) | (high & 0xFF) << 8);
        text = a.in.typedWords(1, 2);
    }
    return err::ok;
}

// Item lines while they name the next item; the first other line is left for the caller. A
// BIOS that holds some of a type's named items holds all of them.
ErrorCode readItems(Alone& a, const ItemTypeInfo& info, int row) {
    ShortName entry;
    entry.addNumber(static_cast<unsigned>(++a.sectionsOfType[static_cast<std::size_t>(row)]));
    for (int i = 0;; ++i) {
        if (ErrorCode rc = a.in.readDataLine(); rc != err::ok) return rc;
        const std::string_view word = a.in.token(0);
        const bool named = i < info.namedCount;
        if (named ? word != info.itemNames[static_cast<std::size_t>(i)] : !word.starts_with(info.otherKeyword)) {
            // The next heading ends the section; a BIOS tells whether it came early.
            if (word == grammar::kHeadingMarker) {
                a.in.hold();
                return err::ok;
            }
            // Named lines are all there or none; one of them out of its place is refused.
            const bool typeName = std::ranges::find(info.itemNames, word) != info.itemNames.end();
            if (named && (i > 0 || typeName)) return err::unrecognizedDataHeading;
            a.in.hold();
            return err::ok;
        }
        std::uint16_t value = 0;
        std::string_view text;
        if (ErrorCode rc = readValue(a, info.typeCode, value, text); rc != err::ok) return rc;
        ShortName name;
        if (named)
            name.add(word);
        else
            name.add(info.otherKeyword).add("_").addNumber(otherNumber(i - info.namedCount + 1));
        a.report(info.typeKeyword, entry.view(), name.view(), info.typeCode, text, value, !named);
    }
}

ErrorCode readFurtherStrings(Alone& a) {
    const std::string_view keyword = ItemTypeTable[grammar::kStringRow].otherKeyword;
    for (;;) {
        if (ErrorCode rc = a.in.readDataLine(); rc != err::ok) return rc;
        if (!a.in.token(0).starts_with(keyword)) {
            a.in.hold();
            return err::ok;
        }
        ShortName label, name;
        label.add(a.in.typedToken(0));
        name.add(keyword).add("_").addNumber(otherNumber(++a.otherStrings));
        std::string line;
        std::string_view text;
        if (ErrorCode rc = readBracketedText(a.in, line, text); rc != err::ok) return rc;
        if (text.size() >= kLargestStringRoom) return err::tooManyStringChars;
        const std::string stored(text);
        a.reportText(name.view(), label.view(), stored, a.in.importLineNumber(), 1, noteOfText(stored));
    }
}

ErrorCode readStrings(Alone& a, const ItemTypeInfo& info) {
    if (ErrorCode rc = a.in.readDataLine(); rc != err::ok) return rc;
    if (a.strings >= info.namedCount || a.in.token(0) != info.itemNames[static_cast<std::size_t>(a.strings)])
        return err::stringName;
    const std::string_view name = info.itemNames[static_cast<std::size_t>(a.strings++)];
    if (ErrorCode rc = a.in.readDataLine(); rc != err::ok) return rc;
    if (a.in.token(0) != grammar::kStringBegin) return err::beginExpected;
    std::string text;
    int lines = 0;
    const std::uint32_t first = a.in.importLineNumber() + 1u;
    if (ErrorCode rc = readStringBlock(a.in, kLargestStringRoom, text, lines); rc != err::ok) return rc;
    a.reportText(name, name, text, lines == 0 ? a.in.importLineNumber() : first, static_cast<std::uint32_t>(lines),
                 lines == 0 ? ValueNote::emptyString : noteOfText(text));
    return readFurtherStrings(a);
}

// Whether the current line opens an entry of the group: its first field, its first further
// header byte or its config table line.
bool opensEntry(const DataFileReader& in, std::string_view group, std::span<const FieldDescriptor> fields) {
    const std::string_view word = in.token(0);
    if (!fields.empty() && word == fields[0].fieldName) return true;
    return word.size() > group.size() && word.starts_with(group) &&
           (word.substr(group.size()) == grammar::kConfigTable ||
            word.substr(group.size()).starts_with(grammar::kOtherByte));
}

// A register group: entries while the next line opens one. A group that the catalogue does not
// name comes from a BIOS's directory, without named fields.
ErrorCode readGroup(Alone& a, const std::string& group) {
    std::span<const FieldDescriptor> fields;
    for (const GroupCatalogue& g : BuiltInGroups)
        if (g.groupName == group) fields = g.groupFields;
    const std::string& name = group;
    for (int j = 0;; ++j) {
        if (ErrorCode rc = a.in.readDataLine(); rc != err::ok) return rc;
        if (!opensEntry(a.in, group, fields)) {
            a.in.hold();
            return err::ok;
        }
        a.in.hold();
        ShortName entry;
        entry.addNumber(static_cast<unsigned>(j + 1));
        for (const FieldDescriptor& field : fields) {
            if (ErrorCode rc = a.in.readDataLine(); rc != err::ok) return rc;
            if (a.in.token(0) != field.fieldName) return err::tableSubheading;
            std::uint16_t value = 0;
            if (ErrorCode rc = parseLineValue(a.in, field.fieldType, value); rc != err::ok) return rc;
            a.report(group, entry.view(), field.fieldName, field.fieldType, a.in.typedToken(1), value, false);
        }
        if (ErrorCode rc = a.in.readDataLine(); rc != err::ok) return rc;
        for (int m = 1;; ++m) {
            const std::string other = name + std::string(grammar::kOtherByte) + formatNumber(static_cast<std::uint16_t>(m), 10);
            if (a.in.token(0) != other) break;
            std::uint16_t value = 0;
            if (ErrorCode rc = parseLineValue(a.in, ItemType::HEX_BYTE, value); rc != err::ok) return rc;
            a.report(group, entry.view(), other, ItemType::HEX_BYTE, a.in.typedToken(1), value, false);
            if (ErrorCode rc = a.in.readDataLine(); rc != err::ok) return rc;
        }
        if (a.in.token(0) != name + std::string(grammar::kConfigTable)) return err::tableSubheading;
        for (;;) {
            if (ErrorCode rc = a.in.readDataLine(); rc != err::ok) return rc;
            if (a.in.token(0) == grammar::kRegistersEnd) break;
            // A heading where a register or the ERXX line is due: the entry has no end.
            if (a.in.token(0) == grammar::kHeadingMarker) return err::erxxExpected;
            std::uint16_t value = 0;
            if (ErrorCode rc = parseLineValue(a.in, ItemType::BIN_BYTE, value); rc != err::ok) return rc;
            // Without the BIOS a register is known by its label alone.
            a.report(group, entry.view(), a.in.token(0), ItemType::BIN_BYTE, a.in.typedToken(1), value, false);
        }
    }
}

// The name of entry e of a parameter table, as the import's report gives it.
ShortName parameterEntry(bool extended, int e) {
    ShortName name;
    if (extended)
        name.add("extended ").addNumber(static_cast<unsigned>(e + 1));
    else
        name.add("standard mode ").add(StandardModeLabels[static_cast<std::size_t>(e)]);
    return name;
}

ErrorCode readParameterEntries(Alone& a, bool extended) {
    for (int e = 0; extended || e < static_cast<int>(kStandardModeCount); ++e) {
        if (extended) {
            // The extended table runs while the next line opens an entry.
            if (ErrorCode rc = a.in.readDataLine(); rc != err::ok) return rc;
            a.in.hold();
            if (a.in.token(0) != ParameterFieldList[0].parmName) return err::ok;
        }
        const ShortName entry = parameterEntry(extended, e);
        for (int v = 0; v < grammar::kParameterLines; ++v) {
            if (ErrorCode rc = a.in.readDataLine(); rc != err::ok) return rc;
            if (v < grammar::kNamedParameterLines &&
                a.in.token(0) != ParameterFieldList[static_cast<std::size_t>(v)].parmName)
                return err::parameterData;
            const ItemType type = grammar::parameterLineType(v);
            std::uint16_t value = 0;
            if (ErrorCode rc = parseLineValue(a.in, type, value); rc != err::ok) return rc;
            a.report(grammar::kParameterSection, entry.view(), grammar::kParameterLineNames[static_cast<std::size_t>(v)].view(),
                     type, a.in.typedToken(1), value, v >= grammar::kNamedParameterLines);
        }
    }
    return err::ok;
}

ErrorCode readParameters(Alone& a) {
    if (ErrorCode rc = a.in.readDataLine(); rc != err::ok) return rc;
    if (!a.in.token(0).starts_with(grammar::kStandardTable)) return err::parameterHeading;
    if (ErrorCode rc = readParameterEntries(a, false); rc != err::ok) return rc;
    if (ErrorCode rc = a.in.readDataLine(); rc != err::ok) return rc;
    if (!a.in.token(0).starts_with(grammar::kExtendedTable)) return err::parameterHeading;
    return readParameterEntries(a, true);
}

// The glyphs of a FONT section, told to the observer as the import tells them.
class GlyphReport final : public FontSectionSink {
public:
    explicit GlyphReport(Alone& a) : a_(a) {}
    void fontBlock(std::size_t) override {}
    void glyph(std::size_t font, std::uint8_t code, std::span<const std::uint8_t> rows) override {
        const DataFileReader::OddRows odd = a_.in.oddRows();
        a_.in.clearOddRows();
        if (a_.observer == nullptr) return;
        const std::string_view name = grammar::glyphName(code);
        std::string typed;
        if (odd.line != 0)
            for (std::size_t r = 0; r < rows.size(); ++r) {
                if (r != 0) typed.push_back(' ');
                typed += r < odd.text.size() && (odd.rows >> r & 1u) != 0
                             ? std::string(odd.text[r].data(), odd.text[r].size())
                             : formatBitRow(rows[r]);
            }
        ReportedValue v;
        v.section = grammar::kFontSection;
        v.entry = FontInfoTable[font].fontKeyword;
        v.name = name;
        v.label = name;
        v.text = typed;
        v.bytes = rows;
        v.line = a_.in.importLineNumber() + 1u - static_cast<std::uint32_t>(rows.size());
        v.lineCount = static_cast<std::uint32_t>(rows.size());
        v.noteLine = odd.line;
        v.note = odd.line != 0 ? ValueNote::glyphRowChars : ValueNote::none;
        a_.observer->value(v);
    }

private:
    Alone& a_;
};

ErrorCode readSection(Alone& a) {
    const std::string_view keyword = a.in.token(1);
    int row = 0;
    if (findItemTypeByKeyword(keyword, row)) {
        const ItemTypeInfo& info = ItemTypeTable[static_cast<std::size_t>(row)];
        return info.typeCode == ItemType::STRING ? readStrings(a, info) : readItems(a, info, row);
    }
    if (keyword == grammar::kParameterSection) return readParameters(a);
    if (keyword == grammar::kFontSection) {
        GlyphReport glyphs(a);
        return readFontSectionAlone(a.in, glyphs, a.fontHeaderPending);
    }
    if (keyword.empty()) return err::unrecognizedToken;
    // Any other keyword can only be a register group of the BIOS's directory; a section that
    // is not laid out as one is refused as kesta -i refuses a heading of no BIOS, at the
    // heading.
    bool builtIn = false;
    for (const GroupCatalogue& g : BuiltInGroups) builtIn = builtIn || g.groupName == keyword;
    if (!builtIn) {
        DataFileLine heading {a.in.importLineNumber(), std::string(a.in.importRawLine())};
        const std::string group(keyword);
        if (ErrorCode rc = a.in.readDataLine(); rc != err::ok) return rc;
        a.in.hold();
        if (!opensEntry(a.in, group, {})) {
            a.where = std::move(heading);
            return err::unrecognizedToken;
        }
        return readGroup(a, group);
    }
    return readGroup(a, std::string(keyword));
}

ErrorCode readWhole(Alone& a) {
    for (;;) {
        if (ErrorCode rc = a.in.readDataLine(); rc != err::ok) return rc;
        if (a.in.token(0) != grammar::kHeadingMarker) {
            // Further strings may follow the strings of an earlier entry without a heading.
            if (a.strings == 0 || !a.in.token(0).starts_with(ItemTypeTable[grammar::kStringRow].otherKeyword))
                return err::invalidInput;
            a.in.hold();
            if (ErrorCode rc = readFurtherStrings(a); rc != err::ok) return rc;
            continue;
        }
        if (a.in.token(1) == grammar::kEndOfData) return err::ok;
        if (ErrorCode rc = readSection(a); rc != err::ok) return rc;
    }
}

}  // namespace

ErrorCode checkDataFileAlone(DataFileReader& in, ValueObserver* observer, DataFileLine& where) {
    Alone a {in, observer, where};
    where = {};
    const ErrorCode rc = readWhole(a);
    if (rc != err::ok && where.number == 0) where = {in.importLineNumber(), std::string(in.importRawLine())};
    return rc;
}

}  // namespace kesta
