// The OEM item sections of the data file, and the STRING section with its
// named sign-on message and the further strings.
#include <vector>

#include "bios/catalogue.h"
#include "bios/directory.h"
#include "datafile/values.h"
#include "driver/context.h"
#include "import/import.h"

namespace kesta {

namespace {

constexpr std::size_t kStringBufferLimit = 200;
constexpr int kMaxStringLines = 9;
constexpr std::size_t kStringRow = 7;
static_assert(ItemTypeTable[kStringRow].typeCode == STRING);

// Where the k-th section of a type goes: the k-th entry of that type with a
// non-zero count (the export writes one section for each), and further
// sections into the last of them again.
ItemLocation sectionLocation(const Context& ctx, int row, int k) {
    std::vector<ItemLocation> entries;
    const std::uint8_t type = ItemTypeTable[static_cast<std::size_t>(row)].typeCode;
    for (const OemItemEntry& e : oemItemEntries(ctx.image))
        if (e.type == type && e.count != 0) entries.push_back({e.offset, e.count});
    if (entries.empty()) return ctx.dir.items[static_cast<std::size_t>(row)];
    return entries[std::min(static_cast<std::size_t>(k), entries.size() - 1)];
}

std::uint16_t stringOffset(const Context& ctx, std::uint16_t entryOffset) {
    if (!ctx.dir.singleChipList) return entryOffset;
    return static_cast<std::uint16_t>(ctx.dir.versionTextOffset + kStringOffsetFromVersion);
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

ErrorCode importStringItem(Context& ctx, const ItemTypeInfo& info) {
    ImportState& imp = ctx.imp;
    if (ErrorCode rc = readDataLine(ctx); rc != err::ok) return rc;
    if (imp.stringItemIndex >= info.namedCount ||
        imp.token(0) != info.itemNames[static_cast<std::size_t>(imp.stringItemIndex)])
        return err::stringName;
    if (ErrorCode rc = readDataLine(ctx); rc != err::ok) return rc;
    if (imp.token(0) != "BEGIN") return err::beginExpected;
    std::uint16_t offset = 0, limit = 0;
    if (ErrorCode rc = findStringItem(ctx.image, imp.stringItemIndex, offset, limit); rc != err::ok)
        return rc;
    offset = stringOffset(ctx, offset);
    if (limit >= kStringBufferLimit) return err::stringTooLongForBios;

    std::string text, line;
    int lines = 0;
    for (;;) {
        if (!readRawLine(ctx, line)) return err::endOfFile;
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
        if (ErrorCode rc = storeText(ctx.image, offset, text); rc != err::ok) return rc;
    ++imp.stringItemIndex;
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

ErrorCode importOtherString(Context& ctx) {
    ImportState& imp = ctx.imp;
    std::uint16_t offset = 0, limit = 0;
    if (findStringItem(ctx.image, 1 + imp.otherStringIndex, offset, limit) != err::ok)
        return err::stringName;
    // The text is taken from the raw line, case kept; comment and empty lines
    // before it are skipped as everywhere outside a string block.
    std::string line;
    do {
        if (!readRawLine(ctx, line)) return err::endOfFile;
    } while (line.find("=[") == std::string::npos && isCommentOrEmpty(line));
    std::size_t open = line.find("=[");
    std::size_t close = line.rfind(']');
    if (open == std::string::npos || close == std::string::npos || close < open + 2)
        return err::invalidInput;
    std::string_view text = std::string_view(line).substr(open + 2, close - open - 2);
    if (text.size() >= limit) return err::tooManyStringChars;
    if (ErrorCode rc = storeText(ctx.image, stringOffset(ctx, offset), text); rc != err::ok)
        return rc;
    ++imp.otherStringIndex;
    return err::ok;
}

ErrorCode importStrings(Context& ctx, const ItemTypeInfo& info) {
    if (ErrorCode rc = importStringItem(ctx, info); rc != err::ok) return rc;
    return importFurtherStrings(ctx);
}

ErrorCode readItemValue(const Context& ctx, int type, std::uint16_t& value) {
    if (ErrorCode rc = parseLineValue(ctx, type, value); rc != err::ok) return rc;
    // A binary word is written as its low byte's digits, a blank and its high
    // byte's digits.
    if (type == BIN_WORD && ctx.imp.hasToken(2)) {
        std::uint16_t high = 0;
        if (ErrorCode rc = parseBinaryText(ctx.imp.token(2), high); rc != err::ok) return rc;
        value = static_cast<std::uint16_t>((value & 0xFF) | (high & 0xFF) << 8);
    }
    return err::ok;
}

}  // namespace

ErrorCode importFurtherStrings(Context& ctx) {
    const std::string_view keyword = ItemTypeTable[kStringRow].otherKeyword;
    for (;;) {
        if (ErrorCode rc = readDataLine(ctx); rc != err::ok) return rc;
        if (!ctx.imp.token(0).starts_with(keyword)) {
            ctx.imp.lineHeld = true;  // the line belongs to what follows the strings
            return err::ok;
        }
        if (ErrorCode rc = importOtherString(ctx); rc != err::ok) return rc;
    }
}

bool continuesStrings(const Context& ctx) {
    const ImportState& imp = ctx.imp;
    return imp.stringItemIndex > 0 && imp.lineTokens.size() <= ImportState::kMaxTokens &&
           imp.token(0).starts_with(ItemTypeTable[kStringRow].otherKeyword);
}

ErrorCode importOemItems(Context& ctx, int row) {
    const ItemTypeInfo& info = ItemTypeTable[static_cast<std::size_t>(row)];
    if (info.typeCode == STRING) return importStrings(ctx, info);
    ImportState& imp = ctx.imp;
    const ItemLocation where =
        sectionLocation(ctx, row, imp.sectionsOfType[static_cast<std::size_t>(row)]++);
    // An entry with fewer values than the type has names is written without
    // item lines.
    if (where.biosCount < info.namedCount) return err::ok;
    for (int i = 0; i < where.biosCount; ++i) {
        if (ErrorCode rc = readDataLine(ctx); rc != err::ok) return rc;
        std::string_view name = imp.token(0);
        bool named = i < info.namedCount;
        if (named ? name != info.itemNames[static_cast<std::size_t>(i)]
                  : !name.starts_with(info.otherKeyword))
            return err::unrecognizedDataHeading;
        std::uint16_t value = 0;
        if (ErrorCode rc = readItemValue(ctx, info.typeCode, value); rc != err::ok) return rc;
        if (ErrorCode rc = storeValue(ctx.image, where.biosOffset, i, info.typeCode, value);
            rc != err::ok)
            return rc;
    }
    return err::ok;
}

}  // namespace kesta
