// The fixed catalogue of names and layouts: item types, register groups and
// their fields, the standard mode labels, the parameter entry layout and the
// fonts. The fields that a BIOS's own directory supplies at run time are not
// here; they live in the run's Directory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kesta {

// The value types of OEM items, register table fields and parameter values. The
// numbers are the type codes that a BIOS's OEM item table holds.
enum class ItemType : std::uint8_t {
    BIN_BYTE = 1,
    BIN_WORD = 2,
    DEC_BYTE = 3,
    DEC_WORD = 4,
    HEX_BYTE = 5,
    HEX_WORD = 6,
    Y_OR_N = 7,
    STRING = 8,
};

// The code of a type as the image stores it, and its row in ItemTypeTable.
[[nodiscard]] constexpr std::uint8_t itemTypeCode(ItemType type) { return static_cast<std::uint8_t>(type); }
[[nodiscard]] constexpr std::size_t itemTypeRow(ItemType type) { return itemTypeCode(type) - 1u; }

// How many image bytes a value of a type takes: a word or a byte (STRING: its first byte).
[[nodiscard]] constexpr std::size_t valueWidth(ItemType type) {
    return type == ItemType::BIN_WORD || type == ItemType::DEC_WORD || type == ItemType::HEX_WORD ? 2 : 1;
}

struct ItemTypeInfo {
    ItemType typeCode;
    std::string_view typeText;
    std::string_view typeKeyword;
    std::string_view namedText;  // empty: absent
    std::string_view otherText;
    std::span<const std::string_view> itemNames;
    std::string_view otherKeyword;
    int namedCount;
};

struct FieldDescriptor {
    ItemType fieldType;
    std::uint16_t fieldOffset;
    std::string_view fieldName;
};

struct GroupCatalogue {
    std::string_view groupName;
    std::string_view groupDescription;
    std::span<const FieldDescriptor> groupFields;
    int fieldBytes;
};

struct ParameterField {
    std::string_view parmName;
    ItemType parmType;
    int firstIndex;
    int valueCount;
    int entryOffset;
    bool blankLineAfter;
};

// Normal and bold fonts hold every glyph of their range; a supplement font holds
// records of a character code and its glyph.
enum class FontKind : std::uint8_t { normal = 1, supplement = 2, bold = 3 };

struct FontInfo {
    int glyphCount;
    int firstCode;
    int glyphBytes;
    FontKind fontKind;
    std::string_view fontKeyword;
    std::string_view fontDescription;

    // A normal or bold font: glyphCount glyphs from firstCode, back to back.
    [[nodiscard]] constexpr bool complete() const {
        return fontKind == FontKind::normal || fontKind == FontKind::bold;
    }
};

inline constexpr std::size_t kItemTypeCount = 8;
inline constexpr std::size_t kGroupSlotCount = 20;
inline constexpr std::size_t kBuiltInGroupCount = 5;
inline constexpr std::size_t kFontCount = 9;
inline constexpr std::size_t kStandardModeCount = 29;
inline constexpr int kParameterEntryBytes = 64;
inline constexpr std::size_t kMaxGroupNameLength = 20;


namespace catalogue_detail {

inline constexpr std::string_view kBinByteNames[] = {"READ_DIP_SWITCH"};
inline constexpr std::string_view kDecByteNames[] = {"MOVARA_SIGN_ON_ROW",   "MOVARA_SIGN_ON_COL",
                                              "CUSTOMER_SIGN_ON_ROW", "CUSTOMER_SIGN_ON_COL",
                                              "AFTER_POST_ROW",       "AFTER_POST_COL"};
inline constexpr std::string_view kHexByteNames[] = {"USER_OPTION_1", "USER_OPTION_2", "USER_OPTION_3",
                                              "USER_OPTION_4", "USER_OPTION_5", "USER_OPTION_6"};
inline constexpr std::string_view kYesNoNames[] = {"MOVARA_SIGN_ON_YN", "CUSTOMER_SIGN_ON_YN"};
inline constexpr std::string_view kStringNames[] = {"CUSTOMER_SIGN_ON_MSG"};

inline constexpr FieldDescriptor kPanelFields[] = {
    {ItemType::HEX_WORD, 0, "PANEL_TYPE"},
    {ItemType::DEC_WORD, 2, "PANEL_FEATURE1"},
    {ItemType::DEC_WORD, 4, "PANEL_FEATURE2"},
    {ItemType::DEC_WORD, 6, "PANEL_MAX_HORIZONTAL_RES"},
    {ItemType::DEC_WORD, 8, "PANEL_VERTICAL_RES"},
};

inline constexpr FieldDescriptor kXmodeFields[] = {
    {ItemType::HEX_BYTE, 0, "XMODE_NUMBER"},
    {ItemType::HEX_WORD, 1, "XMODE_VESA_NUMBER"},
    {ItemType::DEC_WORD, 3, "XMODE_HORIZONTAL_RES"},
    {ItemType::DEC_WORD, 5, "XMODE_VERTICAL_RES"},
    {ItemType::HEX_BYTE, 7, "XMODE_COLOR"},
    {ItemType::HEX_BYTE, 8, "XMODE_CHAR_WIDTH"},
    {ItemType::HEX_BYTE, 9, "XMODE_CHAR_HEIGHT"},
    {ItemType::HEX_BYTE, 10, "XMODE_FEATURE_BYTE_01"},
    {ItemType::HEX_BYTE, 11, "XMODE_FEATURE_BYTE_02"},
    {ItemType::HEX_BYTE, 12, "XMODE_FEATURE_BYTE_03"},
    {ItemType::HEX_BYTE, 13, "XMODE_FEATURE_BYTE_04"},
    {ItemType::HEX_BYTE, 14, "XMODE_FEATURE_BYTE_05"},
};

}  // namespace catalogue_detail

inline constexpr std::array<ItemTypeInfo, kItemTypeCount> ItemTypeTable = {{
    {ItemType::BIN_BYTE, "binary byte", "BIN_BYTE", "Enable BIOS reading dip switch during POST",
     "Other binary byte data item(s)", catalogue_detail::kBinByteNames, "OTHER_BIN_BYTE", 1},
    {ItemType::BIN_WORD, "binary word", "BIN_WORD", {}, "Other binary word data item(s)", {},
     "OTHER_BIN_WORD", 0},
    {ItemType::DEC_BYTE, "decimal byte", "DEC_BYTE", "Where to display BIOS sign on message",
     "Other decimal byte data item(s)", catalogue_detail::kDecByteNames, "OTHER_DEC_BYTE", 6},
    {ItemType::DEC_WORD, "decimal word", "DEC_WORD", "Where to display BIOS sign on message",
     "Other decimal word data item(s)", {}, "OTHER_DEC_WORD", 0},
    {ItemType::HEX_BYTE, "hexdecimal byte", "HEX_BYTE", "BIOS user option",
     "Other hexdecimal byte data item(s)", catalogue_detail::kHexByteNames, "OTHER_HEX_BYTE", 6},
    {ItemType::HEX_WORD, "hexdecimal word", "HEX_WORD", {}, "Other hexdecimal word data item(s)", {},
     "OTHER_HEX_WORD", 0},
    {ItemType::Y_OR_N, "Y or N", "Y_OR_N", "Whether to display BIOS sign on message",
     "Other Y or N data item(s)", catalogue_detail::kYesNoNames, "OTHER_YN", 2},
    {ItemType::STRING, "ASCII string", "STRING", "Customer sign on message", "Other string data item(s)",
     catalogue_detail::kStringNames, "OTHER_STRING", 1},
}};

inline constexpr std::array<GroupCatalogue, kBuiltInGroupCount> BuiltInGroups = {{
    {"PANEL", "Panel dependent configuration registers", catalogue_detail::kPanelFields, 10},
    {"XMODE", "Extension registers used to set up extended video mode", catalogue_detail::kXmodeFields, 15},
    {"UNLOCK", "Registers initialized during setmode", {}, 0},
    {"HW", "Hardware-related configuration registers: set up during POST", {}, 0},
    {"POST", "Generic monitor registers initialized during POST", {}, 0},
}};

inline constexpr std::array<std::string_view, kStandardModeCount> StandardModeLabels = {
    "0", "1",  "2",   "3",  "4",  "5",  "6",  "7",    "8",    "9",  "a",  "b",  "c",  "d",  "e",
    "f", "10", "f*", "10*", "0*", "1*", "2*", "3*", "0/1+", "2/3+", "7+", "11", "12", "13"};

inline constexpr std::array<ParameterField, 9> ParameterFieldList = {{
    {"COLUMNS", ItemType::HEX_BYTE, 0, 1, 0, false},
    {"ROWS", ItemType::HEX_BYTE, 0, 1, 1, false},
    {"CHAR_HEIGHT", ItemType::HEX_BYTE, 0, 1, 2, false},
    {"PAGE_SIZE", ItemType::HEX_WORD, 0, 1, 3, true},
    {"SR", ItemType::HEX_BYTE, 1, 4, 5, true},
    {"MISC", ItemType::HEX_BYTE, 0, 1, 9, true},
    {"CR", ItemType::HEX_BYTE, 0, 25, 10, true},
    {"AR", ItemType::HEX_BYTE, 0, 20, 35, true},
    {"GR", ItemType::HEX_BYTE, 0, 9, 55, true},
}};

inline constexpr std::array<FontInfo, kFontCount> FontInfoTable = {{
    {256, 0, 14, FontKind::normal, "FONT_8X14N", "8X14 normal font"},
    {128, 0, 8, FontKind::normal, "FONT_8X8", "8X8 normal font"},
    {128, 128, 8, FontKind::normal, "FONT_8X8H", "8X8 normal high font"},
    {0, 0, 14, FontKind::supplement, "FONT_8X14S", "8X14 supplement font"},
    {256, 0, 16, FontKind::normal, "FONT_8X16N", "8X16 normal font"},
    {0, 0, 16, FontKind::supplement, "FONT_8X16S", "8X16 supplement font"},
    {256, 0, 16, FontKind::bold, "FONT_8X16B", "8X16 bold font"},
    {256, 0, 19, FontKind::normal, "FONT_8X19N", "8X19 normal font"},
    {256, 0, 19, FontKind::bold, "FONT_8X19B", "8X19 bold font"},
}};


inline constexpr std::string_view kAdditionalGroupDescription = "Additional configuration table";

// The row of an item type code, or nullptr; `row` gets its index.
const ItemTypeInfo* findItemTypeByCode(int code, int& row);
// True, with the row index, when `keyword` is exactly a type's section keyword.
bool findItemTypeByKeyword(std::string_view keyword, int& row);

}  // namespace kesta
