// The fixed catalogue of names and layouts: item types, register groups and
// their fields, the standard mode labels, the parameter entry layout and the
// fonts. The fields that a BIOS's own directory supplies at run time are not
// here; they live in the run's Directory.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace kesta {

enum ItemType : std::uint8_t {
    BIN_BYTE = 1,
    BIN_WORD = 2,
    DEC_BYTE = 3,
    DEC_WORD = 4,
    HEX_BYTE = 5,
    HEX_WORD = 6,
    Y_OR_N = 7,
    STRING = 8,
};

struct ItemTypeInfo {
    std::uint8_t typeCode;
    std::string_view typeText;
    std::string_view typeKeyword;
    std::string_view namedText;  // empty: absent
    std::string_view otherText;
    std::span<const std::string_view> itemNames;
    std::string_view otherKeyword;
    int namedCount;
};

struct FieldDescriptor {
    std::uint8_t fieldType;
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
    std::uint8_t parmType;
    int firstIndex;
    int valueCount;
    int entryOffset;
    bool blankLineAfter;
};

enum FontKind : int { normalFont = 1, supplementFont = 2, boldFont = 3 };

struct FontInfo {
    int glyphCount;
    int firstCode;
    int glyphBytes;
    int fontKind;
    std::string_view fontKeyword;
    std::string_view fontDescription;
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
    {HEX_WORD, 0, "PANEL_TYPE"},
    {DEC_WORD, 2, "PANEL_FEATURE1"},
    {DEC_WORD, 4, "PANEL_FEATURE2"},
    {DEC_WORD, 6, "PANEL_MAX_HORIZONTAL_RES"},
    {DEC_WORD, 8, "PANEL_VERTICAL_RES"},
};

inline constexpr FieldDescriptor kXmodeFields[] = {
    {HEX_BYTE, 0, "XMODE_NUMBER"},
    {HEX_WORD, 1, "XMODE_VESA_NUMBER"},
    {DEC_WORD, 3, "XMODE_HORIZONTAL_RES"},
    {DEC_WORD, 5, "XMODE_VERTICAL_RES"},
    {HEX_BYTE, 7, "XMODE_COLOR"},
    {HEX_BYTE, 8, "XMODE_CHAR_WIDTH"},
    {HEX_BYTE, 9, "XMODE_CHAR_HEIGHT"},
    {HEX_BYTE, 10, "XMODE_FEATURE_BYTE_01"},
    {HEX_BYTE, 11, "XMODE_FEATURE_BYTE_02"},
    {HEX_BYTE, 12, "XMODE_FEATURE_BYTE_03"},
    {HEX_BYTE, 13, "XMODE_FEATURE_BYTE_04"},
    {HEX_BYTE, 14, "XMODE_FEATURE_BYTE_05"},
};

}  // namespace catalogue_detail

inline constexpr std::array<ItemTypeInfo, kItemTypeCount> ItemTypeTable = {{
    {BIN_BYTE, "binary byte", "BIN_BYTE", "Enable BIOS reading dip switch during POST",
     "Other binary byte data item(s)", catalogue_detail::kBinByteNames, "OTHER_BIN_BYTE", 1},
    {BIN_WORD, "binary word", "BIN_WORD", {}, "Other binary word data item(s)", {},
     "OTHER_BIN_WORD", 0},
    {DEC_BYTE, "decimal byte", "DEC_BYTE", "Where to display BIOS sign on message",
     "Other decimal byte data item(s)", catalogue_detail::kDecByteNames, "OTHER_DEC_BYTE", 6},
    {DEC_WORD, "decimal word", "DEC_WORD", "Where to display BIOS sign on message",
     "Other decimal word data item(s)", {}, "OTHER_DEC_WORD", 0},
    {HEX_BYTE, "hexdecimal byte", "HEX_BYTE", "BIOS user option",
     "Other hexdecimal byte data item(s)", catalogue_detail::kHexByteNames, "OTHER_HEX_BYTE", 6},
    {HEX_WORD, "hexdecimal word", "HEX_WORD", {}, "Other hexdecimal word data item(s)", {},
     "OTHER_HEX_WORD", 0},
    {Y_OR_N, "Y or N", "Y_OR_N", "Whether to display BIOS sign on message",
     "Other Y or N data item(s)", catalogue_detail::kYesNoNames, "OTHER_YN", 2},
    {STRING, "ASCII string", "STRING", "Customer sign on message", "Other string data item(s)",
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
    {"COLUMNS", HEX_BYTE, 0, 1, 0, false},
    {"ROWS", HEX_BYTE, 0, 1, 1, false},
    {"CHAR_HEIGHT", HEX_BYTE, 0, 1, 2, false},
    {"PAGE_SIZE", HEX_WORD, 0, 1, 3, true},
    {"SR", HEX_BYTE, 1, 4, 5, true},
    {"MISC", HEX_BYTE, 0, 1, 9, true},
    {"CR", HEX_BYTE, 0, 25, 10, true},
    {"AR", HEX_BYTE, 0, 20, 35, true},
    {"GR", HEX_BYTE, 0, 9, 55, true},
}};

inline constexpr std::array<FontInfo, kFontCount> FontInfoTable = {{
    {256, 0, 14, normalFont, "FONT_8X14N", "8X14 normal font"},
    {128, 0, 8, normalFont, "FONT_8X8", "8X8 normal font"},
    {128, 128, 8, normalFont, "FONT_8X8H", "8X8 normal high font"},
    {0, 0, 14, supplementFont, "FONT_8X14S", "8X14 supplement font"},
    {256, 0, 16, normalFont, "FONT_8X16N", "8X16 normal font"},
    {0, 0, 16, supplementFont, "FONT_8X16S", "8X16 supplement font"},
    {256, 0, 16, boldFont, "FONT_8X16B", "8X16 bold font"},
    {256, 0, 19, normalFont, "FONT_8X19N", "8X19 normal font"},
    {256, 0, 19, boldFont, "FONT_8X19B", "8X19 bold font"},
}};


inline constexpr std::string_view kAdditionalGroupDescription = "Additional configuration table";

// The row of an item type code, or nullptr; `row` gets its index.
const ItemTypeInfo* findItemTypeByCode(int code, int& row);
// True, with the row index, when `keyword` is exactly a type's section keyword.
bool findItemTypeByKeyword(std::string_view keyword, int& row);

}  // namespace kesta
