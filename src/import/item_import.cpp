// The OEM item sections of the data file, and the STRING section with its
// named sign-on message and the further strings.
#include <algorithm>
#include <vector>

#include "bios/catalogue.h"
#include "bios/directory.h"
#include "datafile/grammar.h"
#include "datafile/value_notes.h"
#include "datafile/values.h"
#include "import/sections.h"

namespace kesta {

namespace {

using grammar::kStringRow;

// Where the k-th section of a type goes: the k-th entry of that type with a
// non-zero count (the export writes one section for each), and further
// sections into the last of them again.
ItemLocation sectionLocation(const ImportContext& im, int row, int k) {
    const std::uint8_t type = itemTypeCode(ItemTypeTable[static_cast<std::size_t>(row)].typeCode);
    bool found = false;
    ItemLocation last {};
    for (const OemItemEntry& e : oemItemTable(im.image)) {
        if (e.type != type || e.count == 0) continue;
        last = {e.offset, e.count};
        found = true;
        if (k-- == 0) break;
    }
    return found ? last : im.dir.items[static_cast<std::size_t>(row)];
}

// Tells the observer of a stored text (and its NUL, when it was stored).
void reportText(const ImportContext& im, ReportedValue& v, std::string_view name,
                std::string_view label, std::string_view text, std::uint16_t offset, bool stored) {
    v.section = ItemTypeTable[kStringRow].typeKeyword;
    v.entry = "1";
    v.name = name;
    v.label = label;
    v.text = text;
    v.type = ItemType::STRING;
    v.offset = offset;
    // The text's bytes and then its NUL, which the text's own buffer holds after it.
    if (stored) v.bytes = {reinterpret_cast<const std::uint8_t*>(text.data()), text.size() + 1};
    im.observer->value(v);
}

// Stores a text and its terminating NUL.
ErrorCode storeText(BiosImage& image, std::uint16_t offset, std::string_view text) {
    for (std::size_t i = 0; i <= text.size(); ++i) {
        auto byte = static_cast<std::uint8_t>(i < text.size() ? text[i] : '\0');
        if (!image.writeByte(static_cast<std::uint16_t>(offset + i), byte))
            return err::invalidDataFormat;
    }
    return err::ok;
}

ErrorCode importStringItem(ImportContext& im, const ItemTypeInfo& info) {
    if (ErrorCode rc = im.in.readDataLine(); rc != err::ok) return rc;
    if (im.state.stringItemIndex >= info.namedCount)
        return refuseLine(im, err::stringName, {info.typeKeyword, "1", {}});
    if (im.in.token(0) != info.itemNames[static_cast<std::size_t>(im.state.stringItemIndex)])
        return refuseLine(im, err::stringName,
                          {info.typeKeyword, "1", info.itemNames[static_cast<std::size_t>(im.state.stringItemIndex)]});
    if (ErrorCode rc = im.in.readDataLine(); rc != err::ok) return rc;
    if (im.in.token(0) != grammar::kStringBegin) return err::beginExpected;
    // Read alone, the string has the room of the largest any BIOS takes.
    std::uint16_t offset = 0, limit = kLargestStringRoom;
    if (!im.alone) {
        if (ErrorCode rc = findStringItem(im.image, im.state.stringItemIndex, offset, limit); rc != err::ok)
            return rc;
        offset = im.dir.stringOffset(offset);
        if (limit >= grammar::kMaxStringBytes) return err::stringTooLongForBios;
    }

    std::string text;
    int lines = 0;
    const std::uint32_t firstLine = im.in.importLineNumber() + 1u;
    if (ErrorCode rc = readStringBlock(im.in, limit, text, lines); rc != err::ok) {
        const std::string_view name = info.itemNames[static_cast<std::size_t>(im.state.stringItemIndex)];
        if (rc == err::endExpected) return refuseLine(im, rc, {info.typeKeyword, "1", name});
        if (rc != err::tooManyStringChars) return rc;
        // The room counts the NUL; the characters beyond it are the refused line's share.
        return refuseLine(im, rc, {info.typeKeyword, "1", name, limit - 1u, text.size() + 1u - limit, true});
    }
    if (lines != 0 && !im.alone)
        if (ErrorCode rc = storeText(im.image, offset, text); rc != err::ok) return rc;
    const std::string_view name = info.itemNames[static_cast<std::size_t>(im.state.stringItemIndex)];
    ++im.state.stringItemIndex;
    if (im.observer != nullptr) {
        ReportedValue v;
        v.note = lines == 0 ? ValueNote::emptyString : noteOfText(text);
        v.line = lines == 0 ? im.in.importLineNumber() : firstLine;
        v.lineCount = static_cast<std::uint32_t>(std::max(lines, 1));
        reportText(im, v, name, name, text, offset, lines != 0);
    }
    return err::ok;
}

// A further string: its sub-heading, then "\t=[text]" on the next line.
bool isCommentOrEmpty(std::string_view line) {
    std::size_t first = line.find_first_not_of(grammar::kSeparators);
    if (first == std::string_view::npos) return true;
    std::string word = upperCase(line.substr(first, 3));
    std::size_t after = first + 3;
    return word == grammar::kComment && (after >= line.size() || grammar::isSeparator(line[after]));
}

}  // namespace

ErrorCode readStringBlock(DataFileReader& in, std::size_t limit, std::string& text, int& lines) {
    std::string line;
    for (lines = 0;; ++lines) {
        if (!in.readRawLine(line)) return err::noEndOfData;
        if (line.starts_with(grammar::kStringEnd)) return err::ok;
        if (lines == grammar::kMaxStringLines) return err::endExpected;
        // Each line is stored with a CR LF end, whatever it ended with.
        line.back() = '\r';
        line.push_back('\n');
        // The text and its NUL must fit the entry's area.
        const bool fits = text.size() + line.size() < limit;
        text += line;
        if (!fits) return err::tooManyStringChars;
    }
}

ErrorCode readBracketedText(DataFileReader& in, std::string& line, std::string_view& text) {
    // The text is taken from the raw line, case kept; comment and empty lines
    // before it are skipped as everywhere outside a string block.
    do {
        if (!in.readRawLine(line)) return err::noEndOfData;
    } while (line.find(grammar::kValueOpen) == std::string::npos && isCommentOrEmpty(line));
    std::size_t open = line.find(grammar::kValueOpen);
    std::size_t close = line.rfind(grammar::kValueClose);
    if (open == std::string::npos || close == std::string::npos || close < open + 2)
        return err::invalidInput;
    text = std::string_view(line).substr(open + 2, close - open - 2);
    return err::ok;
}

namespace {

ErrorCode importOtherString(ImportContext& im) {
    // The sub-heading as typed, for the report: the lines read next replace it.
    ShortName label;
    if (im.observer != nullptr) label.add(im.in.typedToken(0));
    std::uint16_t offset = 0, limit = kLargestStringRoom;
    if (!im.alone) {
        if (findStringItem(im.image, 1 + im.state.otherStringIndex, offset, limit) != err::ok)
            return err::stringName;
        offset = im.dir.stringOffset(offset);
    }
    std::string line;
    std::string_view text;
    if (ErrorCode rc = readBracketedText(im.in, line, text); rc != err::ok) return rc;
    if (text.size() >= limit) {
        ShortName name;
        name.add(ItemTypeTable[kStringRow].otherKeyword).add("_").addNumber(otherNumber(im.state.otherStringIndex + 1));
        return refuseLine(im, err::tooManyStringChars,
                          {ItemTypeTable[kStringRow].typeKeyword, "1", name.view(), limit - 1u, text.size() + 1u - limit});
    }
    if (!im.alone)
        if (ErrorCode rc = storeText(im.image, offset, text); rc != err::ok) return rc;
    ++im.state.otherStringIndex;
    if (im.observer != nullptr) {
        ShortName name;
        name.add(ItemTypeTable[kStringRow].otherKeyword).add("_").addNumber(otherNumber(im.state.otherStringIndex));
        ReportedValue v;
        v.note = noteOfText(text);
        v.line = im.in.importLineNumber();
        v.byPosition = true;
        // The text and its NUL, stored from the line's copy.
        const std::string stored(text);
        reportText(im, v, name.view(), label.view(), stored, offset, true);
    }
    return err::ok;
}

ErrorCode importStrings(ImportContext& im, const ItemTypeInfo& info) {
    if (ErrorCode rc = importStringItem(im, info); rc != err::ok) return rc;
    return importFurtherStrings(im);
}

// Tells the observer of item i of a section, stored at `at`.
void reportItem(const ImportContext& im, const ItemTypeInfo& info, int section, int i,
                std::uint16_t at, std::uint16_t value) {
    const bool named = i < info.namedCount;
    // A binary word may be typed as two groups of digits.
    const bool twoGroups = info.typeCode == ItemType::BIN_WORD && im.in.hasToken(2);
    const ValueNote note = noteOfValue(twoGroups ? im.in.typedWords(1, 2) : im.in.token(1), info.typeCode, value);
    if (!im.everyValue && note == ValueNote::none && named) return;
    ShortName entry, other;
    entry.addNumber(static_cast<unsigned>(section));
    if (!named) other.add(info.otherKeyword).add("_").addNumber(otherNumber(i - info.namedCount + 1));
    const std::string_view text = twoGroups ? im.in.typedWords(1, 2) : im.in.typedToken(1);
    ReportedValue v;
    v.section = info.typeKeyword;
    v.entry = entry.view();
    v.name = named ? info.itemNames[static_cast<std::size_t>(i)] : other.view();
    v.byPosition = !named;
    v.note = note;
    reportStored(im.in, *im.observer, v, info.typeCode, text, at, value);
}

ErrorCode readItemValue(const ImportContext& im, ItemType type, std::uint16_t& value) {
    if (ErrorCode rc = parseLineValue(im.in, type, value); rc != err::ok) return rc;
    // A binary word is written as its low byte's digits, a blank and its high
    // byte's digits.
    if (type == ItemType::BIN_WORD && im.in.hasToken(2)) {
        std::uint16_t high = 0;
        if (ErrorCode rc = parseBinaryText(im.in.token(2), high); rc != err::ok) return rc;
        value = static_cast<std::uint16_t>((value & 0xFF) | (high & 0xFF) << 8);
    }
    return err::ok;
}

// Read alone, whether the item line that does not name item i of its section (the current
// line) ends the section: a heading does, and so does any other line while no named item has
// come, for a BIOS may hold none of them; a named item out of its place does not.
bool endsSectionAlone(const DataFileReader& in, const ItemTypeInfo& info, int i) {
    const std::string_view word = in.token(0);
    if (word == grammar::kHeadingMarker) return true;
    const bool named = i < info.namedCount;
    const bool typeName = std::ranges::find(info.itemNames, word) != info.itemNames.end();
    return !(named && (i > 0 || typeName));
}

}  // namespace

ErrorCode importFurtherStrings(ImportContext& im) {
    const std::string_view keyword = ItemTypeTable[kStringRow].otherKeyword;
    for (;;) {
        if (ErrorCode rc = im.in.readDataLine(); rc != err::ok) return rc;
        if (!im.in.token(0).starts_with(keyword)) {
            im.in.hold();  // the line belongs to what follows the strings
            return err::ok;
        }
        if (ErrorCode rc = importOtherString(im); rc != err::ok) return rc;
    }
}

bool continuesStrings(const ImportContext& im) {
    return im.state.stringItemIndex > 0 && im.in.tokenCount() <= DataFileReader::kMaxTokens &&
           im.in.token(0).starts_with(ItemTypeTable[kStringRow].otherKeyword);
}

ErrorCode importOemItems(ImportContext& im, int row) {
    const ItemTypeInfo& info = ItemTypeTable[static_cast<std::size_t>(row)];
    if (info.typeCode == ItemType::STRING) return importStrings(im, info);
    const int section = ++im.state.sectionsOfType[static_cast<std::size_t>(row)];
    // Read alone, the section holds the item lines that follow in their order.
    ItemLocation where {};
    if (!im.alone) {
        where = sectionLocation(im, row, section - 1);
        // An entry with fewer values than the type has names is written without
        // item lines.
        if (where.biosCount < info.namedCount) return err::ok;
    }
    for (int i = 0; im.alone || i < where.biosCount; ++i) {
        if (ErrorCode rc = im.in.readDataLine(); rc != err::ok) return rc;
        std::string_view name = im.in.token(0);
        bool named = i < info.namedCount;
        if (named ? name != info.itemNames[static_cast<std::size_t>(i)]
                  : !name.starts_with(info.otherKeyword)) {
            if (im.alone && endsSectionAlone(im.in, info, i)) {
                im.in.hold();
                return err::ok;
            }
            ShortName entry, other;
            entry.addNumber(static_cast<unsigned>(section));
            if (!named) other.add(info.otherKeyword).add("_").addNumber(otherNumber(i - info.namedCount + 1));
            return refuseLine(im, err::unrecognizedDataHeading,
                              {info.typeKeyword, entry.view(),
                               named ? info.itemNames[static_cast<std::size_t>(i)] : other.view()});
        }
        std::uint16_t value = 0;
        if (ErrorCode rc = readItemValue(im, info.typeCode, value); rc != err::ok) return rc;
        const auto width = static_cast<int>(valueWidth(info.typeCode));
        const auto at = im.alone ? std::uint16_t {0} : static_cast<std::uint16_t>(where.biosOffset + width * i);
        if (!im.alone)
            if (ErrorCode rc = storeValue(im.image, where.biosOffset, i, info.typeCode, value); rc != err::ok)
                return rc;
        if (im.observer != nullptr) reportItem(im, info, section, i, at, value);
    }
    return err::ok;
}

}  // namespace kesta
