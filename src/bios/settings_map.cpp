// The settings map: the groups come from the directory at once; the values of
// a group are made one at a time, from its table, as a walk or a search asks.
#include "bios/settings_map.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "bios/register_layout.h"
#include "core/ascii_case.h"

namespace kesta {

namespace {

// Joined between a group's upper-case section name and a two-digit number, this names a header
// byte that lies after the named fields. findInGroup compares against the lower-cased form of the
// same pieces, so the wording here is part of the names that a lookup accepts.
constexpr std::string_view kOtherByte = "_OTHER_BYTE_";
constexpr std::string_view kStringSection = "STRING";
constexpr std::string_view kParameterSection = "PARM";
constexpr std::string_view kFontSection = "FONT";
// One less than 64 because the page size at bytes 3 and 4 is a single word value. The number must
// agree with the value counts in ParameterFieldList: an ordinal past the end of that list would
// leave makeValue's result without a name or an offset.
constexpr std::uint32_t kParameterValues = 63;  // the values of one 64-byte parameter entry

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }


// A value's name, written into its own characters.
struct NameWriter {
    // The value must start with nameSize at 0, as makeValue's reset leaves it; each append
    // continues from there.
    MapValue& v;
    // Text that does not fit in the rest of nameChars is cut off, so the copy stays within the
    // array however long a name from the image is.
    void append(std::string_view text) {
        const std::size_t room = v.nameChars.size() - v.nameSize;
        const std::size_t n = std::min(room, text.size());
        std::copy_n(text.data(), n, v.nameChars.data() + v.nameSize);
        v.nameSize = static_cast<std::uint8_t>(v.nameSize + n);
    }
    NameWriter& operator+=(std::string_view text) {
        append(text);
        return *this;
    }
    NameWriter& operator+=(char c) {
        append(std::string_view(&c, 1));
        return *this;
    }
};

// A running number as the data file writes an item's: decimal, at least two digits.
template <class Out>
void appendItemNumber(Out& out, unsigned number) {
    // Twelve characters hold the longest 32-bit number, which has ten digits, so the conversion
    // cannot fail and its error code needs no check.
    char digits[12];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, number);
    (void)ec;
    // One digit gets a leading zero: 7 gives "07", while 12 and 123 stay as they are.
    if (end - digits < 2) out += '0';
    out += std::string_view(digits, static_cast<std::size_t>(end - digits));
}

// A register's or a parameter's index: upper-case hexadecimal, at least two digits.
template <class Out>
void appendIndex(Out& out, unsigned index) {
    // Digits are taken from the low end and written out in reverse. Index 5 gives "05" and 1A3h
    // gives "1A3"; at most the low four digits are kept. The do-while makes one digit even for 0,
    // which the padding then turns into "00".
    constexpr std::string_view kDigits = "0123456789ABCDEF";
    char digits[4];
    int n = 0;
    do {
        digits[n++] = kDigits[index & 0xF];
        index >>= 4;
    } while (index != 0 && n < 4);
    if (n < 2) digits[n++] = '0';
    while (n > 0) out += digits[--n];
}

// The number after `prefix` in `name` (both lower case) as the data file writes item
// numbers, or 0 for a name of another form.
unsigned numberAfter(std::string_view name, std::string_view prefix) {
    // A return of 0 can stand for failure because the numbering starts at 1.
    if (!name.starts_with(prefix)) return 0;
    const std::string_view digits = name.substr(prefix.size());
    unsigned number = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (ec != std::errc {} || end != digits.data() + digits.size() || number == 0) return 0;
    // The number is written again and compared with what was typed, so a number has one accepted
    // spelling: "07" is 7, but "7" and "007" are refused.
    std::string canonical;
    appendItemNumber(canonical, number);
    return canonical == digits ? number : 0;
}

// Offsets are 16 bits wide and wrap at 64 KB: FFF0h plus 20h gives 0010h.
std::uint16_t plus(std::uint16_t base, std::uint32_t delta) { return static_cast<std::uint16_t>(base + delta); }

// A register's name as the export writes it, its label and index.
template <class Out>
void registerName(const BiosImage& image, const RegisterOffsets& r, int k, Out& out) {
    // An indexAt of 0 means that the record holds no index byte. The register is then numbered by
    // its place in the entry, counted from 1, so the register with k of 0 ends in "01".
    out += registerLabel(image, r);
    appendIndex(out, r.indexAt != 0 ? image.readByte(r.indexAt) : static_cast<unsigned>(k + 1));
}

// A key for a register's name in an entry, letter case aside: the label's two letters and the
// index, which together tell the name.
std::uint32_t registerKey(const BiosImage& image, const RegisterOffsets& r, int k) {
    // The first letter goes to bits 24 to 31, the second to bits 16 to 23 and the index to the low
    // 16 bits. SR with index 01h gives 73720001h. The letters are lowered because findInGroup
    // builds the same number from a lowered typed name; the two layouts must stay equal.
    const std::string_view label = registerLabel(image, r);
    const unsigned index = r.indexAt != 0 ? image.readByte(r.indexAt) : static_cast<unsigned>(k + 1);
    return static_cast<std::uint32_t>(static_cast<unsigned char>(asciiLower(label[0]))) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(asciiLower(label[1]))) << 16 | (index & 0xFFFF);
}

// The number of the turn in a name "ER31.2", taken off the name; 1 without one.
unsigned takeTurn(std::string_view& item) {
    // The item is shortened only when the ending is a well-formed turn: "er31.2" becomes "er31"
    // and gives 2. With "er31.1" or "er31.02" the name keeps its dot and the result is 1, so the
    // register lookup then fails on the dot. The first turn thus has one spelling, the bare name.
    const std::size_t dot = item.rfind('.');
    if (dot == std::string_view::npos) return 1;
    const std::string_view digits = item.substr(dot + 1);
    unsigned turn = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), turn);
    if (digits.empty() || digits.size() > 5 || digits.front() == '0' || ec != std::errc {} ||
        end != digits.data() + digits.size() || turn < 2)
        return 1;
    item = item.substr(0, dot);
    return turn;
}

// "41h" as a character code.
bool glyphCode(std::string_view item, unsigned& code) {
    // The end check refuses a pair such as "4g", where the conversion succeeds but stops after the
    // first character.
    if (item.size() != 3 || asciiLower(item[2]) != 'h') return false;
    const auto [end, ec] = std::from_chars(item.data(), item.data() + 2, code, 16);
    return ec == std::errc {} && end == item.data() + 2;
}

}  // namespace

// Makes the last part of a parameter group's place. "standard mode 3+" becomes "mode3plus" and
// "extended 12" becomes "extended12". build uses the word in the key of groupByPlace_, so two
// entries must not give the same word: the later one could not be found by its place.
std::string parameterEntryWord(std::string_view entry) {
    constexpr std::string_view kStandard = "standard mode ", kExtended = "extended ";
    std::string word;
    std::string_view rest = entry;
    if (rest.starts_with(kStandard)) {
        word = "mode";
        rest.remove_prefix(kStandard.size());
    } else if (rest.starts_with(kExtended)) {
        word = "extended";
        rest.remove_prefix(kExtended.size());
    }
    for (char c : rest) {
        if (c == '*')
            word += "star";
        else if (c == '+')
            word += "plus";
        else if (c == '/' || c == ' ')
            word += '-';
        else
            word += c;
    }
    return word;
}

// Makes the groups and the runs, which are stretches of a group's ordinals in walking order; no
// value is made here. The map keeps pointers to the image and the directory, so both must outlive
// it, and a change to their tables calls for a new build. On an error the groups added so far
// remain, so the result code must be checked before the map is used.
ErrorCode SettingsMap::build(const BiosImage& image, const Directory& dir) {
    image_ = &image;
    dir_ = &dir;
    groups_.clear();
    runs_.clear();
    groupByPlace_.clear();
    namedSections_ = {};
    for (auto& counts : otherCounts_) counts.clear();
    stringGroup_ = static_cast<std::size_t>(-1);
    stringCount_ = 0;
    // The sorted keys belong to the tables of the previous image, so they and their made flags
    // must be reset together; a flag left set over an empty list would make registerKeys report a
    // table without registers.
    for (auto& keys : registerKeys_) keys.clear();
    registerKeysMade_ = {};
    parameterValues_.clear();
    const auto addGroup = [&](MapGroup g) {
        g.oddPlace = std::any_of(g.place.begin(), g.place.end(), [](char c) {
            const auto u = static_cast<unsigned char>(c);
            return u <= ' ' || u >= 0x7F || c == '=' || c == '#' || c == '"' || c == '\\';
        });
        // Must come before the move, which takes the place string away, and before the push, while
        // the size is still the index that the group will get. If two places differ only in letter
        // case, emplace keeps the first.
        groupByPlace_.emplace(asciiLowerCase(g.place), groups_.size());
        groups_.push_back(std::move(g));
        return groups_.size() - 1;
    };
    const auto addRun = [&](std::size_t group, std::uint32_t first, std::uint32_t count) {
        // A group without values gets no run, so walks pass it by, yet it stays in groups_ and its
        // place can still be found.
        if (count != 0) runs_.push_back({group, first, count});
    };

    // The OEM items: a section for each entry of the item table, the strings together.
    std::array<int, 256> sectionsOfType {};
    for (const OemItemEntry& entry : oemItemTable(image)) {
        // Skipped before a section number is given out, so the numbers count the non-empty entries
        // only: of three entries of one type with the middle one empty, the outer two become 1 and
        // 2.
        if (entry.count == 0) continue;
        int row = 0;
        const ItemTypeInfo* info = findItemTypeByCode(entry.type, row);
        if (info == nullptr) return err::badOemData;
        if (info->typeCode == ItemType::STRING) {
            // The strings share one group, made at the first string entry, but each entry adds its
            // own run of one ordinal. For a table with a string, an item section and another
            // string, the runs are string 0, the section, string 1, so a walk keeps the order of
            // the item table.
            if (stringGroup_ == static_cast<std::size_t>(-1)) {
                MapGroup g;
                g.kind = MapSection::strings;
                g.section = kStringSection;
                g.entry = "1";
                g.place = "STRING/1";
                g.table = row;
                stringGroup_ = addGroup(std::move(g));
            }
            addRun(stringGroup_, stringCount_++, 1);
            continue;
        }
        MapGroup g;
        g.kind = MapSection::items;
        g.section = info->typeKeyword;
        g.index = ++sectionsOfType[entry.type];
        g.entry = std::to_string(g.index);
        g.place = g.section + "/" + g.entry;
        g.table = row;
        g.offset = entry.offset;
        g.count = entry.count;
        const auto r = static_cast<std::size_t>(row);
        // These tallies let makeValue tell whether a name occurs in one section only, so they must
        // be complete before the first value is made. An entry too short for its type's named
        // items is not counted, as valueCount gives it no values.
        if (info->namedCount > 0 && entry.count >= info->namedCount) ++namedSections_[r];
        otherCounts_[r].push_back(entry.count - info->namedCount);
        // Taken before the call below, since addGroup moves the group's contents away and the
        // order in which a call's arguments are evaluated is not fixed.
        const std::uint32_t values = valueCount(g);
        addRun(addGroup(std::move(g)), 0, values);
    }

    // The register groups: an entry each.
    std::size_t slot = 0;
    // A slot with an empty name ends the list. A directory with no such slot is refused after the
    // loop as a bad table.
    for (; slot < kGroupSlotCount && !dir.slots[slot].groupName.empty(); ++slot) {
        const RegisterGroup& rg = dir.slots[slot];
        if ((rg.groupFlags & kGroupExported) == 0) continue;
        std::string section;
        for (char c : rg.groupName) section += upper(c);
        for (int j = 0; j < rg.entryCount; ++j) {
            // With fewer header bytes than the named fields take, the count of further bytes would
            // be negative and turn into a huge number in valueCount's unsigned result.
            if (rg.headerBytes < rg.fieldBytes) return err::badConfigTable;
            MapGroup g;
            g.kind = MapSection::registers;
            g.section = section;
            g.entry = std::to_string(j + 1);
            g.place = section + "/" + g.entry;
            g.table = static_cast<int>(slot);
            g.index = j;
            const std::uint32_t values = valueCount(g);
            addRun(addGroup(std::move(g)), 0, values);
        }
    }
    if (slot == kGroupSlotCount) return err::badConfigTable;

    // The parameter tables: the standard modes, then the extended entries.
    const auto addParameters = [&](int table, int count, std::uint16_t offset) {
        for (int i = 0; i < count; ++i) {
            MapGroup g;
            g.kind = MapSection::parameters;
            g.section = kParameterSection;
            g.entry = table == 0 ? "standard mode " + std::string(StandardModeLabels[static_cast<std::size_t>(i)])
                                 : "extended " + std::to_string(i + 1);
            g.place = "PARM/" + parameterEntryWord(g.entry);
            g.table = table;
            g.index = i;
            // The entries lie one after another, 64 bytes each: index 3 starts 192 bytes after the
            // table.
            g.offset = plus(offset, static_cast<std::uint32_t>(i) * kParameterEntryBytes);
            addRun(addGroup(std::move(g)), 0, kParameterValues);
        }
    };
    // The count from the directory is capped at the number of standard modes, because each index
    // also picks a label from StandardModeLabels. Extended entries are named by number and need no
    // such cap.
    addParameters(0, std::min<int>(dir.standardModeCount, static_cast<int>(kStandardModeCount)),
                  dir.standardParmOffset);
    addParameters(1, dir.extendedEntryCount(), dir.extendedParmOffset);

    // The fonts.
    for (std::size_t i = 0; i < kFontCount; ++i) {
        if (dir.fontOffsets[i] == kNoOffset) continue;
        const FontInfo& font = FontInfoTable[i];
        if (!font.complete() && font.fontKind != FontKind::supplement) continue;
        MapGroup g;
        g.kind = MapSection::fonts;
        g.section = kFontSection;
        g.entry = font.fontKeyword;
        // A font's place is its keyword alone, without the section in front, so a glyph's full
        // name has a single slash.
        g.place = font.fontKeyword;
        g.table = static_cast<int>(i);
        g.offset = dir.fontOffsets[i];
        g.count = static_cast<std::uint16_t>(FontGlyphs(image, i, g.offset).count());
        const std::uint32_t values = g.count;
        addRun(addGroup(std::move(g)), 0, values);
    }
    return err::ok;
}

// The ordinals of a group run from 0 to one below this count, and makeValue and findInGroup divide
// that range in the same order: named parts first, then the further ones, then registers. A change
// to the count or the order must be made in all of them.
std::uint32_t SettingsMap::valueCount(const MapGroup& g) const {
    switch (g.kind) {
    case MapSection::items: {
        const ItemTypeInfo& info = ItemTypeTable[static_cast<std::size_t>(g.table)];
        // An entry too short for its type's named items has no values at all, not just the first
        // few.
        return g.count >= info.namedCount ? g.count : 0u;
    }
    case MapSection::strings: return stringCount_;
    case MapSection::registers: {
        const RegisterGroup& rg = dir_->slots[static_cast<std::size_t>(g.table)];
        // For example, 5 fields that take 7 bytes of a 9-byte header, with 20 registers, give 5 +
        // 2 + 20 = 27 values.
        return static_cast<std::uint32_t>(rg.fieldCount + (rg.headerBytes - rg.fieldBytes) + rg.registerCount);
    }
    case MapSection::parameters: return kParameterValues;
    case MapSection::fonts: return g.count;
    }
    return 0;
}

// Makes one value from its ordinal alone, which must be below valueCount. The turn is not worked
// out here, because it depends on the values before this one; walkRun and findInGroup set it
// afterwards.
void SettingsMap::makeValue(const MapGroup& g, std::size_t group, std::uint32_t ordinal, MapValue& v) const {
    const BiosImage& image = *image_;
    // Callers reuse one value for many calls, so it is cleared first; otherwise a mask or a name
    // of the previous value would show through.
    v = MapValue {};
    v.group = group;
    v.ordinal = ordinal;
    NameWriter name {v};
    switch (g.kind) {
    case MapSection::items: {
        const auto row = static_cast<std::size_t>(g.table);
        const ItemTypeInfo& info = ItemTypeTable[row];
        const auto width = static_cast<std::uint32_t>(valueWidth(info.typeCode));
        v.type = info.typeCode;
        // Items of a section are packed at one width: at a width of 2, ordinal 3 lies 6 bytes
        // after the section's start.
        v.offset = plus(g.offset, width * ordinal);
        v.length = static_cast<std::uint16_t>(width);
        if (ordinal < static_cast<std::uint32_t>(info.namedCount)) {
            name += info.itemNames[ordinal];
            v.alone = namedSections_[row] == 1;
        } else {
            const std::uint32_t n = ordinal - static_cast<std::uint32_t>(info.namedCount) + 1;
            name += info.otherKeyword;
            name += '_';
            appendItemNumber(name, n);
            // Further item n stands alone when exactly one section of the type has n or more
            // further items. With sections of 3 and 5 such items, number 4 is alone but number 2
            // is not.
            v.alone = std::count_if(otherCounts_[row].begin(), otherCounts_[row].end(),
                                    [n](int others) { return others >= static_cast<int>(n); }) == 1;
        }
        break;
    }
    case MapSection::strings: {
        const ItemTypeInfo& info = ItemTypeTable[static_cast<std::size_t>(g.table)];
        std::uint16_t entryOffset = 0, count = 0;
        // A failed lookup leaves the string with no room, but it still gets its name.
        if (findStringItem(image, static_cast<int>(ordinal), entryOffset, count) != err::ok) count = 0;
        v.kind = SettingKind::text;
        v.type = ItemType::STRING;
        v.offset = dir_->stringOffset(entryOffset);
        v.room = count;
        v.alone = true;
        v.textBlock = ordinal < static_cast<std::uint32_t>(info.namedCount);
        // A named string is read up to the window's size, whatever count its entry gives; the
        // other strings are read no further than their count.
        const std::string text = image.readText(v.offset, false, v.textBlock ? kWindowSize : count);
        // The cap matters for a text of 65535 characters: one more would wrap to a length of 0 in
        // 16 bits.
        v.length = static_cast<std::uint16_t>(std::min<std::size_t>(text.size() + 1, 0xFFFF));
        if (v.textBlock) {
            name += info.itemNames[ordinal];
        } else {
            name += info.otherKeyword;
            name += '_';
            appendItemNumber(name, ordinal - static_cast<std::uint32_t>(info.namedCount) + 1);
        }
        break;
    }
    case MapSection::registers: {
        const RegisterGroup& rg = dir_->slots[static_cast<std::size_t>(g.table)];
        const bool legacy = image.legacyXmodeLayout;
        const auto fields = static_cast<std::uint32_t>(rg.fieldCount);
        const auto others = static_cast<std::uint32_t>(rg.headerBytes - rg.fieldBytes);
        if (ordinal < fields) {
            const FieldDescriptor& field = rg.groupFields[ordinal];
            name += field.fieldName;
            v.type = field.fieldType;
            v.offset = entryFieldOffset(rg, legacy, g.index, static_cast<int>(ordinal), FieldWhat::namedField);
            v.length = static_cast<std::uint16_t>(valueWidth(field.fieldType));
            // With two or more entries the same field name occurs in each of them, so the name
            // needs its place in front.
            v.alone = rg.entryCount == 1;
        } else if (ordinal < fields + others) {
            name += g.section;
            name += kOtherByte;
            appendItemNumber(name, ordinal - fields + 1);
            v.type = ItemType::HEX_BYTE;
            v.offset = plus(entryFieldOffset(rg, legacy, g.index, 0, FieldWhat::extraBytes), ordinal - fields);
            v.alone = rg.entryCount == 1;
        } else {
            const int k = static_cast<int>(ordinal - fields - others);
            const RegisterOffsets r = registerOffsets(rg, legacy, g.index, k);
            registerName(image, r, k, name);
            v.type = ItemType::BIN_BYTE;
            v.offset = r.valueAt;
            // An offset of 0 means that the record has no such part. A register with an index but
            // no mask byte therefore has maskApplies set and a mask of 0.
            v.mask = r.maskAt != 0 ? image.readByte(r.maskAt) : 0;
            v.maskApplies = r.indexAt != 0;
            v.maskAt = r.maskAt;
            v.indexAt = r.indexAt;
            v.portAt = r.portAt;
        }
        break;
    }
    case MapSection::parameters: {
        // Passes over whole fields until the ordinal falls within one. If the first fields have 1,
        // 1, 1, 1 and 4 values, ordinal 5 passes four fields and becomes value 1 of the fifth,
        // named with that field's first index plus 1.
        std::uint32_t first = 0;
        for (const ParameterField& field : ParameterFieldList) {
            const auto count = static_cast<std::uint32_t>(field.valueCount);
            if (ordinal >= first + count) {
                first += count;
                continue;
            }
            const std::uint32_t k = ordinal - first;
            name += field.parmName;
            // A field with one value goes by its bare name; the others need the index to tell
            // their values apart.
            if (count != 1) appendIndex(name, static_cast<unsigned>(field.firstIndex) + k);
            v.type = field.parmType;
            v.offset = plus(g.offset, static_cast<std::uint32_t>(field.entryOffset) + k);
            v.length = static_cast<std::uint16_t>(valueWidth(field.parmType));
            break;
        }
        break;
    }
    case MapSection::fonts: {
        const FontGlyphs glyphs(image, static_cast<std::size_t>(g.table), g.offset);
        const FontInfo& font = glyphs.info();
        unsigned code = 0;
        v.kind = SettingKind::glyph;
        v.length = static_cast<std::uint16_t>(font.glyphBytes);
        // The codes of a complete font follow from the ordinal, while a supplement stores a code
        // with each glyph, so the same code can occur there more than once.
        if (font.complete()) {
            code = static_cast<unsigned>(font.firstCode) + ordinal;
        } else {
            v.codeAt = glyphs.recordAt(ordinal);
            code = glyphs.code(ordinal);
        }
        v.offset = glyphs.rowsAt(ordinal);
        constexpr std::string_view kHex = "0123456789abcdef";
        name += kHex[(code >> 4) & 0xF];
        name += kHex[code & 0xF];
        name += 'h';
        break;
    }
    }
}

// Visits the ordinals of one run in order and returns false as soon as the visitor does. Fonts and
// parameter entries take shorter ways than a makeValue call for each value, and these must give
// the same values that makeValue would.
bool SettingsMap::walkRun(const Run& run, MapVisitor& visitor) const {
    const MapGroup& g = groups_[run.group];
    MapValue v;
    const bool registers = g.kind == MapSection::registers;
    const bool supplement = g.kind == MapSection::fonts && !FontInfoTable[static_cast<std::size_t>(g.table)].complete();
    // The turns of names that an entry holds more than once: registers and supplement glyphs.
    std::unordered_map<std::uint32_t, std::uint16_t> seen;
    // The counts start afresh with each run. That works because build gives a register entry or a
    // font a single run from ordinal 0; splitting one would restart its turns at 1 and disagree
    // with findInGroup.
    std::array<std::uint16_t, 256> codes {};
    std::uint32_t firstRegister = 0;
    if (registers) {
        const RegisterGroup& rg = dir_->slots[static_cast<std::size_t>(g.table)];
        firstRegister = static_cast<std::uint32_t>(rg.fieldCount + rg.headerBytes - rg.fieldBytes);
    }
    if (g.kind == MapSection::fonts && run.count != 0) {
        // A glyph after another: the next rows, the next code or record.
        const FontGlyphs glyphs(*image_, static_cast<std::size_t>(g.table), g.offset);
        const FontInfo& font = glyphs.info();
        constexpr std::string_view kHex = "0123456789abcdef";
        // The first glyph is made in full. The later ones change only the ordinal, the offsets,
        // the turn and the two hexadecimal digits of the name; its closing h and its length stay.
        makeValue(g, run.group, run.first, v);
        for (std::uint32_t k = run.first; k < run.first + run.count; ++k) {
            if (k != run.first) {
                v.ordinal = k;
                unsigned code = 0;
                v.offset = glyphs.rowsAt(k);
                if (supplement) {
                    v.codeAt = glyphs.recordAt(k);
                    code = glyphs.code(k);
                } else {
                    code = static_cast<unsigned>(font.firstCode) + k;
                }
                v.nameChars[0] = kHex[(code >> 4) & 0xF];
                v.nameChars[1] = kHex[code & 0xF];
            }
            if (supplement) v.turn = ++codes[image_->readByte(v.codeAt)];
            if (!visitor.value(v)) return false;
        }
        return true;
    }
    if (g.kind == MapSection::parameters) {
        // The values of every parameter entry lie at the same places in it: made once.
        if (parameterValues_.empty()) {
            parameterValues_.resize(kParameterValues);
            MapGroup first = g;
            // At a group offset of 0 the stored offsets are relative to the entry's start; the
            // loop below adds the offset of the group being walked.
            first.offset = 0;
            for (std::uint32_t k = 0; k < kParameterValues; ++k) makeValue(first, 0, k, parameterValues_[k]);
        }
        for (std::uint32_t k = run.first; k < run.first + run.count && k < kParameterValues; ++k) {
            v = parameterValues_[k];
            v.group = run.group;
            v.offset = plus(g.offset, v.offset);
            if (!visitor.value(v)) return false;
        }
        return true;
    }
    for (std::uint32_t k = run.first; k < run.first + run.count; ++k) {
        makeValue(g, run.group, k, v);
        if (registers && k >= firstRegister) {
            const RegisterGroup& rg = dir_->slots[static_cast<std::size_t>(g.table)];
            const auto reg = static_cast<int>(k - firstRegister);
            // The turn is 1 for the first register of a name in this entry, 2 for the next one of
            // the same label and index, and so on, in the order of the registers. registerKeys
            // counts in the same way.
            v.turn = ++seen[registerKey(*image_, registerOffsets(rg, image_->legacyXmodeLayout, g.index, reg), reg)];
        } else if (supplement) {
            v.turn = ++codes[image_->readByte(v.codeAt)];
        }
        if (!visitor.value(v)) return false;
    }
    return true;
}

// Follows the runs in the order in which build added them: item sections and strings as the item
// table mixes them, then registers, parameter entries and fonts.
bool SettingsMap::walk(MapVisitor& visitor) const {
    for (const Run& run : runs_)
        if (!walkRun(run, visitor)) return false;
    return true;
}

// Looks through all the runs, since the strings group can have several that do not lie next to
// each other.
bool SettingsMap::walkGroup(std::size_t group, MapVisitor& visitor) const {
    for (const Run& run : runs_)
        if (run.group == group && !walkRun(run, visitor)) return false;
    return true;
}

// The run's number fills the high 32 bits and the place within the run the low ones, so comparing
// two positions gives the walking order: the third value of run 1 is 0000000100000002h. A value
// outside the runs gets all ones, which sorts last.
std::uint64_t SettingsMap::positionOf(const MapValue& v) const {
    for (std::size_t r = 0; r < runs_.size(); ++r)
        if (runs_[r].group == v.group && v.ordinal >= runs_[r].first && v.ordinal - runs_[r].first < runs_[r].count)
            return static_cast<std::uint64_t>(r) << 32 | (v.ordinal - runs_[r].first);
    return ~std::uint64_t {0};
}

std::size_t SettingsMap::countValues() const {
    std::size_t n = 0;
    for (const Run& run : runs_) n += run.count;
    return n;
}

// Filled at the first lookup in a table and kept until the next build, although the method is
// const; a first call must therefore not run at the same time as another one for this map.
const std::vector<SettingsMap::RegisterKey>& SettingsMap::registerKeys(std::size_t slot) const {
    std::vector<RegisterKey>& keys = registerKeys_[slot];
    // The flag covers a table without registers, whose list stays empty and would otherwise be
    // made again at each lookup.
    if (!keys.empty() || registerKeysMade_[slot]) return keys;
    registerKeysMade_[slot] = true;
    const RegisterGroup& rg = dir_->slots[slot];
    std::unordered_map<std::uint32_t, std::uint16_t> seen;
    for (int j = 0; j < rg.entryCount; ++j) {
        // Turns are counted within one entry, so the next entry starts again at 1.
        seen.clear();
        for (int k = 0; k < rg.registerCount; ++k) {
            const RegisterOffsets r = registerOffsets(rg, image_->legacyXmodeLayout, j, k);
            const std::uint32_t name = registerKey(*image_, r, k);
            const std::uint16_t turn = ++seen[name];
            // The entry takes the top 16 bits, the turn the next 16 and the name's key the low 32.
            // The second ER31 of the entry with index 1 has the key 0001000265720031h.
            keys.push_back({static_cast<std::uint64_t>(j) << 48 | static_cast<std::uint64_t>(turn) << 32 | name,
                            static_cast<std::uint32_t>(k)});
        }
    }
    // findInGroup searches with lower_bound, which needs this order.
    std::sort(keys.begin(), keys.end(), [](const RegisterKey& a, const RegisterKey& b) { return a.key < b.key; });
    return keys;
}

// Returns the number of groups, an index past the last, when no place matches; callers must test
// for it before using the result.
std::size_t SettingsMap::findGroup(std::string_view place) const {
    auto it = groupByPlace_.find(asciiLowerCase(place));
    return it == groupByPlace_.end() ? groups_.size() : it->second;
}

// Finds a value by its name within one group, with turns counted from 1. The result is written
// only on success, so a failed search leaves the caller's value as it was.
bool SettingsMap::findInGroup(std::size_t group, std::string_view typed, unsigned turn, MapValue& out) const {
    const MapGroup& g = groups_[group];
    const std::string lowered = asciiLowerCase(typed);
    const std::string_view item = lowered;
    const std::uint32_t values = valueCount(g);
    const auto take = [&](std::uint32_t ordinal) {
        if (ordinal >= values) return false;
        makeValue(g, group, ordinal, out);
        return true;
    };
    switch (g.kind) {
    case MapSection::items:
    case MapSection::strings: {
        // Names in these groups do not repeat, so a second turn cannot exist.
        if (turn != 1) return false;
        const ItemTypeInfo& info = ItemTypeTable[static_cast<std::size_t>(g.table)];
        for (std::size_t i = 0; i < info.itemNames.size(); ++i)
            if (sameIgnoringCase(item, info.itemNames[i])) return take(static_cast<std::uint32_t>(i));
        const unsigned n = numberAfter(item, asciiLowerCase(info.otherKeyword) + "_");
        // The first further item follows the named ones: with 4 named items, number 3 is ordinal
        // 6.
        return n != 0 && take(static_cast<std::uint32_t>(info.namedCount) + n - 1);
    }
    case MapSection::registers: {
        const RegisterGroup& rg = dir_->slots[static_cast<std::size_t>(g.table)];
        const auto fields = static_cast<std::uint32_t>(rg.fieldCount);
        const auto others = static_cast<std::uint32_t>(rg.headerBytes - rg.fieldBytes);
        // Fields and further header bytes have no turns; with a turn above 1 only a register can
        // match.
        if (turn == 1) {
            for (std::uint32_t k = 0; k < fields; ++k)
                if (sameIgnoringCase(item, rg.groupFields[k].fieldName)) return take(k);
            if (const unsigned n = numberAfter(item, asciiLowerCase(g.section) + asciiLowerCase(kOtherByte)); n != 0)
                return n <= others && take(fields + n - 1);
        }
        // A register: its label and index, "ER31", looked up by its entry, turn, label and
        // index in the table's sorted keys, made once for each table asked about.
        if (item.size() < 4 || item.size() > 6) return false;
        unsigned index = 0;
        const std::string_view digits = item.substr(2);
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), index, 16);
        if (ec != std::errc {} || end != digits.data() + digits.size()) return false;
        std::string canonical;
        appendIndex(canonical, index);
        // Only the spelling that appendIndex writes is accepted, so "er031" does not find ER31.
        if (asciiLowerCase(canonical) != digits) return false;
        // Must match the layout that registerKeys stores, bit for bit. The letters can be used as
        // they are because the item has already been lowered.
        const std::uint64_t key = static_cast<std::uint64_t>(g.index) << 48 | static_cast<std::uint64_t>(turn) << 32 |
                                  static_cast<std::uint32_t>(static_cast<unsigned char>(item[0])) << 24 |
                                  static_cast<std::uint32_t>(static_cast<unsigned char>(item[1])) << 16 | index;
        const std::vector<RegisterKey>& keys = registerKeys(static_cast<std::size_t>(g.table));
        auto it = std::lower_bound(keys.begin(), keys.end(), key,
                                   [](const RegisterKey& k, std::uint64_t wanted) { return k.key < wanted; });
        // lower_bound gives the first key that is not smaller, which may belong to another
        // register, so it is compared for equality. The register's number is then moved past the
        // fields and further bytes to get its ordinal.
        if (it == keys.end() || it->key != key || !take(fields + others + it->reg)) return false;
        out.turn = static_cast<std::uint16_t>(turn);
        return true;
    }
    case MapSection::parameters: {
        if (turn != 1) return false;
        MapValue v;
        // The names are made and compared one by one, in a separate value, so that a miss does not
        // touch the result.
        for (std::uint32_t k = 0; k < kParameterValues; ++k) {
            makeValue(g, group, k, v);
            if (sameIgnoringCase(v.name(), item)) {
                out = v;
                return true;
            }
        }
        return false;
    }
    case MapSection::fonts: {
        unsigned code = 0;
        if (!glyphCode(item, code)) return false;
        const FontInfo& font = FontInfoTable[static_cast<std::size_t>(g.table)];
        if (font.complete()) {
            if (turn != 1 || code < static_cast<unsigned>(font.firstCode)) return false;
            // The reverse of makeValue's sum: with a first code of 20h, 41h is ordinal 33.
            return take(code - static_cast<unsigned>(font.firstCode));
        }
        const FontGlyphs glyphs(*image_, static_cast<std::size_t>(g.table), g.offset);
        // Counts the glyphs with this code in record order, as walkRun does, until the wanted turn
        // is reached.
        unsigned seen = 0;
        for (std::uint32_t k = 0; k < values; ++k) {
            if (glyphs.code(k) == code && ++seen == turn) {
                take(k);
                out.turn = static_cast<std::uint16_t>(turn);
                return true;
            }
        }
        return false;
    }
    }
    return false;
}

bool SettingsMap::find(std::string_view name, MapValue& out) const {
    // The last slash is the one that counts, because a place can hold a slash itself: "STRING/1/"
    // and a name split into the place "STRING/1" and the item.
    const std::size_t slash = name.rfind('/');
    if (slash == std::string_view::npos) {
        // A name alone: an item, a string or a field of a table of one entry, each of which
        // has an underscore in its name.
        if (name.find('_') == std::string_view::npos) return false;
        for (std::size_t i = 0; i < groups_.size(); ++i) {
            const MapSection kind = groups_[i].kind;
            // build adds item, string and register groups before the parameter entries and fonts,
            // so no later group can hold a name that stands alone.
            if (kind == MapSection::parameters || kind == MapSection::fonts) break;
            if (kind == MapSection::registers &&
                (name.find('_') == std::string_view::npos ||
                 dir_->slots[static_cast<std::size_t>(groups_[i].table)].entryCount != 1))
                continue;
            MapValue v;
            if (kind == MapSection::registers) {
                // Only its fields and further bytes: a register is never named alone.
                const RegisterGroup& rg = dir_->slots[static_cast<std::size_t>(groups_[i].table)];
                const std::uint32_t named = static_cast<std::uint32_t>(rg.fieldCount + rg.headerBytes - rg.fieldBytes);
                bool found = false;
                for (std::uint32_t k = 0; k < named && !found; ++k) {
                    makeValue(groups_[i], i, k, v);
                    found = sameIgnoringCase(v.name(), name);
                }
                if (!found) continue;
            } else if (!findInGroup(i, name, 1, v)) {
                continue;
            }
            // A match that is not alone does not end the search. If every match shares its name
            // with another section, the result is false and the name must be given with its place.
            if (v.alone) {
                out = v;
                return true;
            }
        }
        return false;
    }
    std::string_view item = name.substr(slash + 1);
    // Must come before the search, since it cuts the turn off the item.
    const unsigned turn = takeTurn(item);
    const std::size_t group = findGroup(name.substr(0, slash));
    return group < groups_.size() && findInGroup(group, item, turn, out);
}

// Writes the name in the form that find reads: the place unless the name is alone, then the
// value's name, then the turn.
void SettingsMap::appendSetting(const MapValue& v, std::string& out) const {
    // Laid out in a buffer and appended at once: the listing of a large image makes millions.
    char text[kMostNameChars + 16];
    std::size_t size = 0;
    if (!v.alone) {
        const std::string& place = groups_[v.group].place;
        // The buffer must still have room for a slash, a name of full length and 8 characters for
        // the turn. With 16 characters beyond the longest name, a place of up to 7 characters goes
        // through the buffer and a longer one straight to the output.
        if (place.size() + 1 + kMostNameChars + 8 > sizeof text) {
            out += place;
            out += '/';
        } else {
            std::memcpy(text, place.data(), place.size());
            size = place.size();
            text[size++] = '/';
        }
    }
    if (size + v.nameSize + 8 > sizeof text) {
        out.append(text, size);
        size = 0;
    }
    std::memcpy(text + size, v.nameChars.data(), v.nameSize);
    size += v.nameSize;
    // A first turn is left unwritten, in keeping with takeTurn, which accepts numbers from 2 up.
    if (v.turn > 1) {
        text[size++] = '.';
        const auto [end, ec] = std::to_chars(text + size, text + sizeof text, v.turn);
        (void)ec;
        size = static_cast<std::size_t>(end - text);
    }
    out.append(text, size);
}

std::string SettingsMap::settingOf(const MapValue& v) const {
    std::string s;
    appendSetting(v, s);
    return s;
}

}  // namespace kesta
