// The settings map: every value that the data file carries, found by one walk
// of each kind of table of the image (the OEM item table, the register groups
// and their entries, the parameter tables, the fonts and their supplement
// records), each with its name, its section and entry, the form of its value
// and its place in the image. The walk reads the tables, never the values'
// text: what a value reads as is for the layers above.
//
// A value's SETTING is its name alone where no other value has that name
// (USER_OPTION_1, CUSTOMER_SIGN_ON_MSG, PANEL_TYPE; registers, parameters and
// glyphs never), else its group's place, a slash and its name:
//   SECTION/ENTRY/NAME   HEX_BYTE/2/OTHER_HEX_BYTE_01, PANEL/2/ER31
//   PARM/MODE/NAME       PARM/mode3/CR0A, PARM/extended1/COLUMNS; the standard modes'
//                        labels with * as "star", + as "plus", / as "-"
//   FONT/CODE            FONT_8X16N/41h
// with ".2", ".3" ... after a name that an entry holds more than once. Every value also
// answers to its full place, and names are matched in any letter case.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bios/catalogue.h"
#include "bios/directory.h"
#include "bios/image.h"
#include "core/error_code.h"

namespace kesta {

enum class SettingKind : std::uint8_t {
    value,  // an OEM item, a register table's field or register, a parameter
    text,   // a string
    glyph,  // a character of a font
};

enum class MapSection : std::uint8_t { items, strings, registers, parameters, fonts };

// One section and entry: an OEM item section, the strings, a register table entry, a
// parameter entry, a font.
struct MapGroup {
    MapSection kind = MapSection::items;
    std::string section;  // HEX_BYTE, STRING, PANEL (the group's name upper-cased), PARM, FONT
    std::string entry;    // "1", "2" ..., "standard mode 3", "extended 1", FONT_8X16N
    std::string place;    // how a SETTING names it: HEX_BYTE/1, PANEL/2, PARM/mode3, FONT_8X16N
    int table = 0;        // item type row, register group slot, 0 standard / 1 extended, font
    int index = 0;        // the entry: the type's section, the group's entry, the parameter entry
    std::uint16_t offset = 0;  // an item entry's values, a parameter entry's first byte, a font
    std::uint16_t count = 0;   // an item entry's values
    // The place holds a character that a list of settings would read otherwise (a group's name
    // from the BIOS): its values' SETTINGs may need quotes.
    bool oddPlace = false;
};

// The most characters of a value's name: a group's name, "_OTHER_BYTE_" and a number.
inline constexpr std::size_t kMostNameChars = 48;

struct MapValue {
    std::size_t group = 0;  // in SettingsMap::groups()
    std::uint32_t ordinal = 0;  // the value's place among its group's values
    std::array<char, kMostNameChars> nameChars {};
    std::uint8_t nameSize = 0;
    std::uint16_t turn = 1;  // 2, 3 ... where the entry held the name before
    bool alone = false;      // its SETTING is its name alone
    SettingKind kind = SettingKind::value;
    ItemType type = ItemType::HEX_BYTE;  // a plain value's form; a register is a BIN_BYTE
    std::uint16_t offset = 0;  // the first byte of the value (of a glyph's rows, of a text)
    std::uint16_t length = 1;  // its bytes: a text's characters and its NUL, a glyph's rows
    // A register's mask, read where its record holds one: a set bit keeps the BIOS's bit, and
    // is shown as x. The import applies it only where the record holds an index too.
    std::uint8_t mask = 0;
    bool maskApplies = false;
    std::uint16_t maskAt = 0;  // the mask byte's offset (0: none)
    // A register's index byte and port word, which give it its name (0: none).
    std::uint16_t indexAt = 0;
    std::uint16_t portAt = 0;
    // A text: its room in the image, its NUL included; the import's limit. A named text is a
    // block of lines (BEGIN ... END), a further one a bracketed line.
    std::uint16_t room = 0;
    bool textBlock = false;
    // A supplement glyph's code byte.
    std::uint16_t codeAt = 0;

    [[nodiscard]] std::string_view name() const { return {nameChars.data(), nameSize}; }
};

// Told of each value of a walk, in the data file's order; false stops the walk.
class MapVisitor {
public:
    virtual ~MapVisitor() = default;
    virtual bool value(const MapValue& v) = 0;
};

class SettingsMap {
public:
    // The groups of an image, from its directory: 20 or 26 as the export refuses the image.
    [[nodiscard]] ErrorCode build(const BiosImage& image, const Directory& dir);

    [[nodiscard]] const std::vector<MapGroup>& groups() const { return groups_; }
    [[nodiscard]] const MapGroup& groupOf(const MapValue& v) const { return groups_[v.group]; }

    // Every value, in the data file's order (the strings where their entries stand in the
    // item table); false when the visitor stopped it.
    bool walk(MapVisitor& visitor) const;
    // The values of one group, in order.
    bool walkGroup(std::size_t group, MapVisitor& visitor) const;

    // The value called `name` (its SETTING or its full place, any letter case).
    [[nodiscard]] bool find(std::string_view name, MapValue& out) const;
    // The group whose place is `place` (any letter case), or groups().size().
    [[nodiscard]] std::size_t findGroup(std::string_view place) const;

    // SETTING, appended to `out`.
    void appendSetting(const MapValue& v, std::string& out) const;
    [[nodiscard]] std::string settingOf(const MapValue& v) const;

    // Where a value comes in a walk: values that come later have a larger position.
    [[nodiscard]] std::uint64_t positionOf(const MapValue& v) const;
    // How many values the map holds.
    [[nodiscard]] std::size_t countValues() const;

    [[nodiscard]] const BiosImage& image() const { return *image_; }
    [[nodiscard]] const Directory& directory() const { return *dir_; }

private:
    struct Run {  // a stretch of the walk: a group's values from `first`, `count` of them
        std::size_t group;
        std::uint32_t first;
        std::uint32_t count;
    };
    bool walkRun(const Run& run, MapVisitor& visitor) const;
    [[nodiscard]] bool findInGroup(std::size_t group, std::string_view item, unsigned turn, MapValue& out) const;
    void makeValue(const MapGroup& g, std::size_t group, std::uint32_t ordinal, MapValue& v) const;
    [[nodiscard]] std::uint32_t valueCount(const MapGroup& g) const;

    const BiosImage* image_ = nullptr;
    const Directory* dir_ = nullptr;
    std::vector<MapGroup> groups_;
    std::vector<Run> runs_;
    std::unordered_map<std::string, std::size_t> groupByPlace_;  // lower-cased places
    // The item sections of each type with values, by row, and their other items.
    std::array<int, kItemTypeCount> namedSections_ {};
    std::array<std::vector<int>, kItemTypeCount> otherCounts_ {};
    std::size_t stringGroup_ = static_cast<std::size_t>(-1);
    std::uint32_t stringCount_ = 0;
    // The registers of a table by entry, turn, label and index, sorted by that key; made at the
    // first search of the table, so that every later one takes a binary search.
    struct RegisterKey {
        std::uint64_t key;
        std::uint32_t reg;
    };
    [[nodiscard]] const std::vector<RegisterKey>& registerKeys(std::size_t slot) const;
    mutable std::array<std::vector<RegisterKey>, kGroupSlotCount> registerKeys_ {};
    mutable std::array<bool, kGroupSlotCount> registerKeysMade_ {};
    // The values of a parameter entry at offset 0, made at the first walk of one.
    mutable std::vector<MapValue> parameterValues_;
};

// A parameter entry's word in a SETTING: "standard mode f*" is modefstar, "extended 2" extended2.
[[nodiscard]] std::string parameterEntryWord(std::string_view entry);

}  // namespace kesta
