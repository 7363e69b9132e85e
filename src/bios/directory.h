// The OEM data directory: what a BIOS's chain of offsets says about its OEM
// items, register groups, fonts and parameter tables.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "bios/catalogue.h"
#include "driver/errors.h"

namespace kesta {

struct BiosImage;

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

    [[nodiscard]] std::uint8_t layoutKind() const { return groupFlags & 0x9C; }
};

struct ItemLocation {
    std::uint16_t biosOffset = 0;
    std::uint16_t biosCount = 0;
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
    bool singleChipList = true;

    static std::array<RegisterGroup, kGroupSlotCount> initialSlots();
    // The number of extended parameter entries.
    [[nodiscard]] std::uint16_t extendedEntryCount() const {
        return (slots[1].groupFlags & 0x20) != 0 ? directoryModeCount : extendedModeCount;
    }
};

inline constexpr std::size_t kMaxItemEntries = 26;
inline constexpr std::uint16_t kStringOffsetFromVersion = 160;

[[nodiscard]] std::uint16_t oemItemTableOffset(const BiosImage& image);
[[nodiscard]] std::uint16_t groupTableOffset(const BiosImage& image);
[[nodiscard]] std::uint16_t chipListOffset(const BiosImage& image);

// The supported chips joined with ",", and the list's byte length in the
// image. Clears singleChipList when the list holds more than one name.
std::string joinChipList(const BiosImage& image, Directory& dir, std::uint16_t& length);
[[nodiscard]] std::uint16_t chipListEnd(const BiosImage& image, Directory& dir);

void locateOemData(const BiosImage& image, Directory& dir);
[[nodiscard]] ErrorCode readOemDirectory(const BiosImage& image, Directory& dir);
[[nodiscard]] ErrorCode collectXmodeNumbers(const BiosImage& image, Directory& dir);

// The n-th (from 0) STRING entry with a non-zero count: its offset and count.
[[nodiscard]] ErrorCode findStringItem(const BiosImage& image, int n, std::uint16_t& offset,
                                       std::uint16_t& length);

struct OemItemEntry {
    std::uint8_t type = 0;
    std::uint16_t offset = 0;
    std::uint16_t count = 0;
};
// The entries of the OEM item table before its end byte, at most 26 (the
// directory refuses longer tables).
[[nodiscard]] std::vector<OemItemEntry> oemItemEntries(const BiosImage& image);

// The records of a supplement font (a code byte and its glyph) before the
// first code of 0.
[[nodiscard]] std::uint32_t countSupplementRecords(const BiosImage& image, std::uint16_t offset,
                                                   int glyphBytes);

[[nodiscard]] ErrorCode findOrAllocGroupSlot(Directory& dir, std::string_view name, int& slot);
[[nodiscard]] ErrorCode countGroupRegisters(const BiosImage& image, const RegisterGroup& group,
                                            std::uint16_t& count);
[[nodiscard]] bool findGroupByName(const Directory& dir, std::string_view name, int& slot);

}  // namespace kesta
