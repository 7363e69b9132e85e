#include "bios/directory.h"

#include <utility>

#include "bios/image.h"
#include "bios/register_layout.h"

namespace kesta {

namespace {

// The sum wraps at 64 KB like the image's own offsets, for negative steps too: at(0005h, -8) gives
// FFFDh.
std::uint16_t at(std::uint16_t base, int delta) { return static_cast<std::uint16_t>(base + delta); }

// A NUL-terminated name of at most `limit` + 1 characters; `tooLong` tells
// whether it went on past `limit`.
std::string readName(const BiosImage& image, std::uint16_t offset, std::size_t limit,
                     bool& tooLong) {
    // The one extra character is what reveals an overlong name: with a limit of 20, a name of 25
    // characters comes back as 21 and sets tooLong.
    std::string name = image.readText(offset, false, limit + 1);
    tooLong = name.size() > limit;
    return name;
}

// No real table holds more register values than the window has bytes; a count word such as
// FFFFh would have the export read round the window again and again.
bool holdsMoreValuesThanTheWindow(const RegisterGroup& group) {
    // Two entries of 8000h registers make exactly 65536 and pass; two of 8001h make 65538 and are
    // refused. A negative entry count gives a product of zero or less and passes as well.
    return static_cast<std::int64_t>(group.entryCount) * group.registerCount > kWindowSize;
}

// A layout kind may be defined for values in a separate table, for values beside the register
// list, or for both. The group's own value table offset decides which of the two definitions it
// needs.
bool isUnsettledLayout(const RegisterGroup& group) {
    const LayoutInfo& layout = layoutInfo(group.layoutKind());
    return group.splitTable() ? !layout.splitDefined : !layout.inlineDefined;
}

}  // namespace

// Names the first slots after the built-in groups, in catalogue order, so that a record of the
// same name lands in its prepared slot and other names take the free slots behind them.
std::array<RegisterGroup, kGroupSlotCount> Directory::initialSlots() {
    std::array<RegisterGroup, kGroupSlotCount> slots {};
    for (std::size_t i = 0; i < kBuiltInGroupCount; ++i) {
        const GroupCatalogue& cat = BuiltInGroups[i];
        RegisterGroup& g = slots[i];
        g.groupName = std::string(cat.groupName);
        g.groupDescription = cat.groupDescription;
        g.groupFields = cat.groupFields;
        g.fieldCount = static_cast<int>(cat.groupFields.size());
        g.fieldBytes = cat.fieldBytes;
        g.builtIn = true;
        g.entryCount = 1;
    }
    // A RegisterGroup starts with an entry count of 1, so the free slots have to be set to 0
    // explicitly.
    for (std::size_t i = kBuiltInGroupCount; i < kGroupSlotCount; ++i) slots[i].entryCount = 0;
    return slots;
}

// Compares what the image supplied for the slot; descriptions and field lists come from the
// catalogue and are left out.
bool sameLayout(const RegisterGroup& x, const RegisterGroup& y) {
    return x.groupName == y.groupName && x.listed == y.listed && x.entryCount == y.entryCount &&
           x.registerCount == y.registerCount && x.groupFlags == y.groupFlags && x.headerBytes == y.headerBytes &&
           x.registerListOffset == y.registerListOffset && x.valueTableOffset == y.valueTableOffset &&
           x.groupModeCount == y.groupModeCount;
}

// The chip names themselves may differ. Whether there is a single chip must agree, because
// stringOffset places the STRING items by it.
bool sameLayout(const Directory& a, const Directory& b) {
    for (std::size_t i = 0; i < kGroupSlotCount; ++i)
        if (!sameLayout(a.slots[i], b.slots[i])) return false;
    return a.items == b.items && a.fontOffsets == b.fontOffsets && a.versionTextOffset == b.versionTextOffset &&
           a.standardParmOffset == b.standardParmOffset && a.extendedParmOffset == b.extendedParmOffset &&
           a.extendedModeCount == b.extendedModeCount && a.directoryModeCount == b.directoryModeCount &&
           a.singleChipList == b.singleChipList && a.xmodeNumbers == b.xmodeNumbers;
}

// Two steps: the word at image offset 4 leads to the OEM header, and the header's word at +2 holds
// the group table's offset. The item table's offset is found the same way at +4.
std::uint16_t groupTableOffset(const BiosImage& image) {
    return image.readWord(at(image.readWord(kOemHeaderPointer), 2));
}
std::uint16_t oemItemTableOffset(const BiosImage& image) {
    return image.readWord(at(image.readWord(kOemHeaderPointer), 4));
}
// The item table opens with the chip list's offset, which is why the walks over its entries start
// 2 bytes in.
std::uint16_t chipListOffset(const BiosImage& image) {
    return image.readWord(oemItemTableOffset(image));
}

// Turns the NUL-separated names into one comma-separated text and measures the list. RX2210 NUL
// RX2140 NUL NUL gives "RX2210,RX2140", a length of 6 + 1 + 6 + 1 + 1 = 15 and singleChip false.
ChipList joinChipList(const BiosImage& image) {
    ChipList list;
    std::uint32_t count = 0;
    const std::uint16_t start = chipListOffset(image);
    // The walk ends at the double NUL, or at the end of the window.
    for (std::uint32_t pos = start; pos < kWindowSize; ++pos) {
        std::uint8_t byte = image.readByte(static_cast<std::uint16_t>(pos));
        ++count;
        if (byte != 0) {
            list.text.push_back(static_cast<char>(byte));
            continue;
        }
        // A NUL followed by another NUL, or by the end of the window, closes the list; the extra
        // count covers that second NUL. A NUL with a name behind it is a separator.
        if (pos + 1 >= kWindowSize || image.readByte(static_cast<std::uint16_t>(pos + 1)) == 0) {
            ++count;
            break;
        }
        list.text.push_back(',');
        list.singleChip = false;
    }
    list.length = static_cast<std::uint16_t>(count);
    return list;
}

void locateOemData(const BiosImage& image, Directory& dir) {
    ChipList chips = joinChipList(image);
    dir.singleChipList = chips.singleChip;
    dir.chipList = std::move(chips.text);
    // The data behind the chip list is found by the list's length, so the length must include the
    // double NUL. A list of 15 bytes at 0100h puts the trailer at 010Fh, the font table's offset
    // at 0110h and the version text's offset at 0113h.
    std::uint16_t trailer = at(chipListOffset(image), chips.length);
    std::uint16_t fontTable = image.readWord(at(trailer, 1));
    dir.versionTextOffset = image.readWord(at(trailer, 4));
    for (std::size_t i = 0; i < kFontCount; ++i)
        dir.fontOffsets[i] = image.readWord(at(fontTable, static_cast<int>(4 * i)));
    // The parameter pointer leads into the middle of a record: the standard table's offset is at
    // p, and the words for the extended modes lie before it, at p - 8 and p - 4.
    std::uint16_t p = image.readWord(kParameterPointer);
    dir.extendedParmOffset = image.readWord(at(p, -8));
    dir.extendedModeCount = image.readWord(at(p, -4));
    dir.standardParmOffset = image.readWord(p);
    dir.standardModeCount = kStandardModeCount;
}

OemItemTable oemItemTable(const BiosImage& image) { return {image, oemItemTableOffset(image)}; }

std::vector<OemItemEntry> oemItemEntries(const BiosImage& image) {
    std::vector<OemItemEntry> entries;
    for (const OemItemEntry& e : oemItemTable(image)) entries.push_back(e);
    return entries;
}

// Returns the slot that has this name, or else the first free one. One pass is enough because
// slots fill from the front without gaps. The caller must store the name itself, or the slot stays
// free; a full array gives badConfigTable.
ErrorCode findOrAllocGroupSlot(Directory& dir, std::string_view name, int& slot) {
    for (std::size_t i = 0; i < kGroupSlotCount; ++i) {
        if (dir.slots[i].groupName.empty() || dir.slots[i].groupName == name) {
            slot = static_cast<int>(i);
            return err::ok;
        }
    }
    return err::badConfigTable;
}

bool findGroupByName(const Directory& dir, std::string_view name, int& slot) {
    for (std::size_t i = 0; i < kGroupSlotCount; ++i) {
        if (!dir.slots[i].groupName.empty() && dir.slots[i].groupName == name) {
            slot = static_cast<int>(i);
            return true;
        }
    }
    return false;
}

// Finds the count in one of three ways, tried in this order: a stored count, the first word of the
// value table, or a walk along the register list to its end mark. The caller may pass the group's
// own registerCount as `count`, since it is not read here and is written only on success.
ErrorCode countGroupRegisters(const BiosImage& image, const RegisterGroup& group,
                              std::uint16_t& count) {
    const std::uint16_t list = group.registerListOffset;
    const bool inlineValues = group.valueTableOffset == kNoOffset;
    const LayoutInfo& layout = layoutInfo(group.layoutKind());
    if ((group.groupFlags & kGroupStoredCount) != 0) {
        count = image.readWord(at(list, -1));
        return err::ok;
    }
    if (layout.countInValueTable) {
        count = image.readWord(group.valueTableOffset);
        return err::ok;
    }
    // With the values inline, the step must pass over them as well as the register, or a zero
    // value could be taken for the end mark.
    const int step = inlineValues ? layout.inlineCountStep : layout.listSize;
    constexpr std::uint16_t kLimit = 1024;
    std::uint16_t n = 0;
    std::uint16_t pos = list;
    while (n < kLimit) {
        bool endMark = layout.byteEndMark ? image.readByte(pos) == 0 : image.readWord(pos) == 0;
        if (endMark) break;
        ++n;
        pos = at(pos, step);
    }
    // A list with no end mark within the limit is refused, so the longest that can be counted has
    // 1023 registers.
    if (n >= kLimit) return err::badConfigTable;
    count = n;
    return err::ok;
}

ErrorCode readOemDirectory(const BiosImage& image, Directory& dir) {
    bool tooLong = false;
    std::string firstChip = readName(image, chipListOffset(image), 8, tooLong);
    if (firstChip != "RX2210" && firstChip != "RX22XX") return err::badOemData;

    const OemItemTable items = oemItemTable(image);
    for (auto entry = items.begin(); entry != items.end(); ++entry) {
        if (entry->type != itemTypeCode(ItemType::STRING)) {
            int row = 0;
            if (findItemTypeByCode(entry->type, row) == nullptr) return err::badOemData;
            dir.items[static_cast<std::size_t>(row)] = {entry->offset, entry->count};
        }
        if (entry.pastBound()) return err::badOemData;
    }

    std::uint16_t record = groupTableOffset(image);
    if (readName(image, record, kMaxGroupNameLength, tooLong) != "XMODE") return err::badConfigTable;
    int n = 0;
    for (; n <= static_cast<int>(kGroupSlotCount); ++n) {
        std::string name = readName(image, record, kMaxGroupNameLength, tooLong);
        if (name.empty()) break;
        if (tooLong) return err::badConfigTable;
        int slotIndex = 0;
        if (findOrAllocGroupSlot(dir, name, slotIndex) != err::ok) return err::badConfigTable;
        RegisterGroup& g = dir.slots[static_cast<std::size_t>(slotIndex)];
        g.groupName = name;
        g.listed = true;
        std::uint16_t p = at(record, static_cast<int>(name.size()) + 1);
        g.groupFlags = image.readByte(p);
        g.headerBytes = image.readByte(at(p, 1));
        g.entryCount = image.readSignedByte(at(p, 2));
        p = at(p, 3);
        if (g.layoutKind() == LayoutKind::layout0Ch) {
            g.registerCount = image.readWord(p);
            g.registerListOffset = kNoOffset;
            g.valueTableOffset = image.readWord(at(p, 2));
            p = at(p, 4);
        } else {
            g.registerListOffset = image.readWord(p);
            g.valueTableOffset = image.readWord(at(p, 2));
            p = at(p, 4);
            if ((g.groupFlags & kGroupHasModeCount) != 0) {
                g.groupModeCount = image.readByte(p);
                dir.directoryModeCount = g.groupModeCount;
                p = at(p, 1);
            }
            if (isUnsettledLayout(g)) return err::badConfigTable;
            if (ErrorCode rc = countGroupRegisters(image, g, g.registerCount); rc != err::ok)
                return rc;
        }
        if (holdsMoreValuesThanTheWindow(g)) return err::badConfigTable;
        if (!g.builtIn) g.groupDescription = kAdditionalGroupDescription;
        record = p;
    }
    return n == static_cast<int>(kGroupSlotCount) ? err::badConfigTable : err::ok;
}

// Needs the slots and the extended mode count filled in, and the image's legacyXmodeLayout set,
// since the field offsets depend on it.
ErrorCode collectXmodeNumbers(const BiosImage& image, Directory& dir) {
    int slot = 0;
    if (!findGroupByName(dir, "XMODE", slot)) return err::badConfigTable;
    const RegisterGroup& xmode = dir.slots[static_cast<std::size_t>(slot)];
    // Both counts are signed, so a byte of FFh matches a word of FFFFh as -1; the loop then does
    // not run and the list stays empty.
    if (xmode.entryCount != dir.signedExtendedModeCount()) return err::extendedModeCount;
    dir.xmodeNumbers.clear();
    for (int i = 0; i < xmode.entryCount; ++i) {
        std::uint16_t offset =
            entryFieldOffset(xmode, image.legacyXmodeLayout, i, 0, FieldWhat::namedField);
        // The number byte is sign-extended: 5Ah is kept as 005Ah, but 80h becomes FF80h.
        dir.xmodeNumbers.push_back(static_cast<std::uint16_t>(image.readSignedByte(offset)));
    }
    return err::ok;
}

ErrorCode findStringItem(const BiosImage& image, int n, std::uint16_t& offset,
                         std::uint16_t& length) {
    int strings = 0;
    const OemItemTable items = oemItemTable(image);
    for (auto entry = items.begin(); entry != items.end(); ++entry) {
        // Strings with no room are not exported, so they are not counted.
        if (entry->type == itemTypeCode(ItemType::STRING) && entry->count != 0 && strings++ == n) {
            offset = entry->offset;
            length = entry->count;
            return err::ok;
        }
        if (entry.pastBound()) return err::badOemData;
    }
    return err::badOemData;
}

}  // namespace kesta
