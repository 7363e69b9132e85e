/*
 * Turns entry and register numbers into 16-bit image offsets. entryStart finds where an entry
 * begins, and the two public offset functions add the place of a field or register to it.
 * registerLabel takes such offsets and reads the port from the image, relying on 0 to mean an
 * absent part.
 */
#include "bios/register_layout.h"

#include "bios/directory.h"
#include "bios/image.h"

namespace kesta {

namespace {

// All address arithmetic is 16-bit and wraps.
std::uint16_t u16(long value) { return static_cast<std::uint16_t>(value); }

// Registers per entry in the address computations: legacy BIOSes keep one
// more register in each XMODE entry than they list.
long widenedCount(const RegisterGroup& g, bool legacy) {
    return g.registerCount + ((legacy && g.groupName == "XMODE") ? 1 : 0);
}

// An inline entry ends with a 2-byte end mark, a split table's row does not. In kind 00h with 5
// header bytes and 4 registers, entries lie 5 + 3 * 4 + 2 = 19 bytes apart inline, but 5 + 4 = 9
// split.
std::uint16_t entryStart(const RegisterGroup& g, const LayoutInfo& layout, bool legacy, int j) {
    const long f = g.headerBytes;
    const long n = widenedCount(g, legacy);
    if (g.splitTable()) return u16(g.valueTableOffset + j * (f + layout.rowSize * n));
    return u16(g.registerListOffset + j * (f + layout.inlineSize * n + 2));
}

// The offset of a part of the record at `record`, 0 when the record does not hold it.
std::uint16_t partAt(std::uint16_t record, std::int8_t part) {
    return part < 0 ? std::uint16_t {0} : u16(record + part);
}
std::uint16_t partAt(std::uint16_t listRecord, std::int8_t listPart, std::uint16_t rowRecord,
                     std::int8_t rowPart) {
    // The row is asked only for what the list record lacks.
    return listPart >= 0 ? u16(listRecord + listPart) : partAt(rowRecord, rowPart);
}

}  // namespace

std::uint16_t entryFieldOffset(const RegisterGroup& group, bool legacyXmodeLayout, int entry,
                               int field, FieldWhat what) {
    std::uint16_t start = entryStart(group, layoutInfo(group.layoutKind()), legacyXmodeLayout, entry);
    if (what == FieldWhat::extraBytes) return u16(start + group.fieldBytes);
    std::uint16_t fieldOffset = 0;
    // A field number outside groupFields gives the entry's own start.
    if (field >= 0 && static_cast<std::size_t>(field) < group.groupFields.size())
        fieldOffset = group.groupFields[static_cast<std::size_t>(field)].fieldOffset;
    return u16(start + fieldOffset);
}

RegisterOffsets registerOffsets(const RegisterGroup& group, bool legacyXmodeLayout, int entry,
                                int reg) {
    const LayoutInfo& layout = layoutInfo(group.layoutKind());
    const long f = group.headerBytes;
    const long k = reg;
    const std::uint16_t start = entryStart(group, layout, legacyXmodeLayout, entry);
    if (group.splitTable()) {
        // The entry plays no part here, as all entries share the list. In kind 10h, register 2 has
        // its port at list offset 8 and its index at 10, while its value is byte 2 after the row's
        // header.
        const std::uint16_t list = u16(group.registerListOffset + layout.listSize * k);
        const std::uint16_t row = u16(start + f + layout.rowSize * k);
        const RecordParts& l = layout.listParts;
        const RecordParts& r = layout.rowParts;
        return {partAt(list, l.portAt, row, r.portAt), partAt(list, l.indexAt, row, r.indexAt),
                partAt(list, l.maskAt, row, r.maskAt), partAt(list, l.valueAt, row, r.valueAt)};
    }
    const std::uint16_t record = u16(start + f + layout.inlineSize * k);
    const RecordParts& p = layout.inlineParts;
    return {partAt(record, p.portAt), partAt(record, p.indexAt), partAt(record, p.maskAt),
            partAt(record, p.valueAt)};
}

namespace {

constexpr std::uint8_t kSequencerPort = 0xC4;  // 03C4h
constexpr std::uint8_t kCrtPort = 0xD4;        // 03D4h
constexpr std::uint16_t kMonoCrtPort = 0x3B4;
constexpr std::uint8_t kGraphicsPort = 0xCE;   // 03CEh

}  // namespace

std::string_view registerLabel(const BiosImage& image, const RegisterOffsets& r) {
    // Tested before the port, so kind 1Ch, with a port but no index, gives XX.
    if (r.indexAt == 0) return "XX";
    if (r.portAt == 0) return "ER";
    std::uint16_t port = image.readWord(r.portAt);
    std::uint8_t low = static_cast<std::uint8_t>(port);
    // The low byte is enough here, so a port kept as a single byte, as in kind 80h, matches too.
    if (low == kSequencerPort) return "SR";
    if (low == kCrtPort || port == kMonoCrtPort) return "CR";
    if (low == kGraphicsPort) return "GR";
    return "xx";
}

}  // namespace kesta
