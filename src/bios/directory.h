// The OEM data directory: what a BIOS's chain of offsets says about its OEM
// items, register groups, fonts and parameter tables.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "bios/catalogue.h"
#include "bios/font_glyphs.h"
#include "bios/item_table.h"
#include "bios/register_layout.h"
#include "core/error_code.h"

namespace kesta {

struct BiosImage;

// The flags byte of a register group record.
inline constexpr std::uint8_t kGroupExported = 0x01;      // the export writes a section for it
inline constexpr std::uint8_t kGroupHasModeCount = 0x20;  // a mode count byte ends the record
inline constexpr std::uint8_t kGroupStoredCount = 0x40;   // a register count word precedes the list

// The image words that begin the chains of offsets: at 4 the offset of the OEM
// header, at 21 (15h) that of the word holding the standard parameter table's offset.
inline constexpr std::uint16_t kOemHeaderPointer = 4;
inline constexpr std::uint16_t kParameterPointer = 21;

// An offset in a BIOS table that points nowhere.
inline constexpr std::uint16_t kNoOffset = 0xFFFF;

// One register group slot: the catalogue's part and what the BIOS fills in.
struct RegisterGroup {
    std::string groupName;  // empty: a free slot
    std::string_view groupDescription;
    std::span<const FieldDescriptor> groupFields;
    int fieldCount = 0;
    int fieldBytes = 0;
    bool builtIn = false;
    bool listed = false;  // the BIOS's group table names this group
    int entryCount = 1;   // signed: a count byte of 80h..FFh is negative
    std::uint16_t registerCount = 0;
    std::uint8_t groupFlags = 0;
    std::uint8_t headerBytes = 0;
    std::uint16_t registerListOffset = 0;
    std::uint16_t valueTableOffset = 0;
    std::uint8_t groupModeCount = 0;

    [[nodiscard]] LayoutKind layoutKind() const { return layoutKindOf(groupFlags); }
    // The registers' values lie in a value table apart from the register list.
    [[nodiscard]] bool splitTable() const {
        return layoutInfo(layoutKind()).alwaysSplit || valueTableOffset != kNoOffset;
    }
};

// The STRING items of a BIOS for a single chip lie this far behind its version text.
inline constexpr std::uint16_t kStringOffsetFromVersion = 160;

// Slot 1 always holds XMODE, the extended modes.
inline constexpr std::size_t kXmodeSlot = 1;

struct ItemLocation {
    std::uint16_t biosOffset = 0;
    std::uint16_t biosCount = 0;
    bool operator==(const ItemLocation&) const = default;
};

struct Directory {
    std::array<ItemLocation, kItemTypeCount> items {};
    std::array<RegisterGroup, kGroupSlotCount> slots = initialSlots();
    std::array<std::uint16_t, kFontCount> fontOffsets {};
    std::uint16_t versionTextOffset = 0;
    std::uint16_t standardParmOffset = 0;
    std::uint16_t standardModeCount = 29;
    std::uint16_t extendedParmOffset = 0;
    std::uint16_t extendedModeCount = 0;
    std::uint16_t directoryModeCount = 0;
    std::vector<std::uint16_t> xmodeNumbers;
    std::string chipList;  // the supported chips, joined with ","
    bool singleChipList = true;

    // Where a STRING item's text lies: a BIOS for a single chip keeps every
    // string behind its version text, whatever its item table entry says.
    [[nodiscard]] std::uint16_t stringOffset(std::uint16_t entryOffset) const {
        return singleChipList ? static_cast<std::uint16_t>(versionTextOffset + kStringOffsetFromVersion)
                              : entryOffset;
    }

    static std::array<RegisterGroup, kGroupSlotCount> initialSlots();
    // The extended mode count word as the signed number that XMODE's entry count byte is
    // compared with: a word of 8000h or more is negative and stands for no modes.
    [[nodiscard]] int signedExtendedModeCount() const {
        return static_cast<std::int16_t>(extendedModeCount);
    }
    // The number of extended parameter entries.
    [[nodiscard]] int extendedEntryCount() const {
        if ((slots[kXmodeSlot].groupFlags & kGroupHasModeCount) != 0) return directoryModeCount;
        return signedExtendedModeCount() > 0 ? signedExtendedModeCount() : 0;
    }
};

// Whether two directories put the OEM data at the same places (items, register
// groups, fonts, parameter tables, strings), so that the data of one image can
// be imported into the other.
[[nodiscard]] bool sameLayout(const RegisterGroup& a, const RegisterGroup& b);
[[nodiscard]] bool sameLayout(const Directory& a, const Directory& b);

[[nodiscard]] std::uint16_t oemItemTableOffset(const BiosImage& image);
[[nodiscard]] std::uint16_t groupTableOffset(const BiosImage& image);
[[nodiscard]] std::uint16_t chipListOffset(const BiosImage& image);

struct ChipList {
    std::string text;           // the names joined with ","
    std::uint16_t length = 0;   // the list's bytes in the image, its double NUL included
    bool singleChip = true;
};
[[nodiscard]] ChipList joinChipList(const BiosImage& image);

void locateOemData(const BiosImage& image, Directory& dir);
[[nodiscard]] ErrorCode readOemDirectory(const BiosImage& image, Directory& dir);
[[nodiscard]] ErrorCode collectXmodeNumbers(const BiosImage& image, Directory& dir);

// The n-th (from 0) STRING entry with a non-zero count: its offset and count.
[[nodiscard]] ErrorCode findStringItem(const BiosImage& image, int n, std::uint16_t& offset,
                                       std::uint16_t& length);

// The OEM item table of an image, from the chain of offsets at image offset 4.
[[nodiscard]] OemItemTable oemItemTable(const BiosImage& image);
// Its entries before the end byte, collected (OemItemTable walks them in place).
[[nodiscard]] std::vector<OemItemEntry> oemItemEntries(const BiosImage& image);

[[nodiscard]] ErrorCode findOrAllocGroupSlot(Directory& dir, std::string_view name, int& slot);
[[nodiscard]] ErrorCode countGroupRegisters(const BiosImage& image, const RegisterGroup& group,
                                            std::uint16_t& count);
[[nodiscard]] bool findGroupByName(const Directory& dir, std::string_view name, int& slot);

}  // namespace kesta
