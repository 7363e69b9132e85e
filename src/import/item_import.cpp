// The OEM item sections of the data file, and the STRING section with its
// named sign-on message and the further strings.
#include <vector>

#include "bios/catalogue.h"
#include "bios/directory.h"
#include "datafile/values.h"
#include "import/sections.h"

namespace kesta {

namespace {

constexpr std::size_t kStringBufferLimit = 200;
constexpr int kMaxStringLines = 9;
constexpr std::size_t kStringRow = itemTypeRow(ItemType::STRING);

// Where the k-th section of a type goes: the k-th entry of that type with a
// non-zero count (the export writes one section for each), and further
// sections into the last of them again.
ItemLocation sectionLocation(const ImportContext& im, int row, int k) {
    std::vector<ItemLocation> entries;
    const std::uint8_t type = itemTypeCode(ItemTypeTable[static_cast<std::size_t>(row)].typeCode);
    for (const OemItemEntry& e : oemItemEntries(im.image))
        if (e.type == type && e.count != 0) entries.push_back({e.offset, e.count});
    if (entries.empty()) return im.dir.items[static_cast<std::size_t>(row)];
    return entries[std::min(static_cast<std::size_t>(k), entries.size() - 1)];
}

std::uint16_t stringOffset(const ImportContext& im, std::uint16_t entryOffset) {
    if (!im.dir.singleChipList) return entryOffset;
    return static_cast<std::uint16_t>(im.dir.versionTextOffset + kStringOffsetFromVersion);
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
    if (im.state.stringItemIndex >= info.namedCount ||
        im.in.token(0) != info.itemNames[static_cast<std::size_t>(im.state.stringItemIndex)])
        return err::stringName;
    if (ErrorCode rc = im.in.readDataLine(); rc != err::ok) return rc;
    if (im.in.token(0) != "BEGIN") return err::beginExpected;
    std::uint16_t offset = 0, limit = 0;
    if (ErrorCode rc = findStringItem(im.image, im.state.stringItemIndex, offset, limit); rc != err::ok)
        return rc;
    offset = stringOffset(im, offset);
    if (limit >= kStringBufferLimit) return err::stringTooLongForBios;

    std::string text, line;
    int lines = 0;
    for (;;) {
        if (!im.in.readRawLine(line)) return err::noEndOfData;
        if (line.starts_with("END")) break;
        if (lines == kMaxStringLines) return err::endExpected;
        // Each line is stored with a CR LF end, whatever it ended with.
        line.back() = '\r';
        line.push_back('\n');
        // The text and its NUL must fit the entry's area.
        if (text.size() + line.size() >= limit) return err::tooManyStringChars;
        text += line;
        ++lines;
    }
    if (lines != 0)
        if (ErrorCode rc = storeText(im.image, offset, text); rc != err::ok) return rc;
    ++im.state.stringItemIndex;
    return err::ok;
}

// A further string: its sub-heading, then "\t=[text]" on the next line.
bool isCommentOrEmpty(std::string_view line) {
    std::size_t first = line.find_first_not_of(" \t=:[]\n");
    if (first == std::string_view::npos) return true;
    std::string word = upperCase(line.substr(first, 3));
    std::size_t after = first + 3;
    return word == "REM" &&
           (after >= line.size() || std::string_view(" \t=:[]\n").find(line[after]) != std::string_view::npos);
}

ErrorCode importOtherString(ImportContext& im) {
    std::uint16_t offset = 0, limit = 0;
    if (findStringItem(im.image, 1 + im.state.otherStringIndex, offset, limit) != err::ok)
        return err::stringName;
    // The text is taken from the raw line, case kept; comment and empty lines
    // before it are skipped as everywhere outside a string block.
    std::string line;
    do {
        if (!im.in.readRawLine(line)) return err::noEndOfData;
    } while (line.find("=[") == std::string::npos && isCommentOrEmpty(line));
    std::size_t open = line.find("=[");
    std::size_t close = line.rfind(']');
    if (open == std::string::npos || close == std::string::npos || close < open + 2)
        return err::invalidInput;
    std::string_view text = std::string_view(line).substr(open + 2, close - open - 2);
    if (text.size() >= limit) return err::tooManyStringChars;
    if (ErrorCode rc = storeText(im.image, stringOffset(im, offset), text); rc != err::ok)
        return rc;
    ++im.state.otherStringIndex;
    return err::ok;
}

ErrorCode importStrings(ImportContext& im, const ItemTypeInfo& info) {
    if (ErrorCode rc = importStringItem(im, info); rc != err::ok) return rc;
    return importFurtherStrings(im);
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
    const ItemLocation where =
        sectionLocation(im, row, im.state.sectionsOfType[static_cast<std::size_t>(row)]++);
    // An entry with fewer values than the type has names is written without
    // item lines.
    if (where.biosCount < info.namedCount) return err::ok;
    for (int i = 0; i < where.biosCount; ++i) {
        if (ErrorCode rc = im.in.readDataLine(); rc != err::ok) return rc;
        std::string_view name = im.in.token(0);
        bool named = i < info.namedCount;
        if (named ? name != info.itemNames[static_cast<std::size_t>(i)]
                  : !name.starts_with(info.otherKeyword))
            return err::unrecognizedDataHeading;
        std::uint16_t value = 0;
        if (ErrorCode rc = readItemValue(im, info.typeCode, value); rc != err::ok) return rc;
        if (ErrorCode rc = storeValue(im.image, where.biosOffset, i, info.typeCode, value);
            rc != err::ok)
            return rc;
    }
    return err::ok;
}

}  // namespace kesta
