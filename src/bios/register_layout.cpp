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

// Bytes of one inline register record, 0 for kinds that are never inline.
long inlineRecordSize(std::uint8_t kind) {
    switch (kind) {
    case layout00h: return 3;
    case layout04h:
    case layout08h: return 2;
    case layout10h: return 5;
    case layout14h:
    case layout18h: return 4;
    case layout80h: return 4;
    default: return 0;
    }
}

std::uint16_t entryStart(const RegisterGroup& g, bool legacy, int j) {
    const long f = g.headerBytes;
    const long n = widenedCount(g, legacy);
    const std::uint8_t kind = g.layoutKind();
    if (kind == layout1Ch) return u16(g.valueTableOffset + j * (f + 3 * n));
    if (kind == layout0Ch || g.valueTableOffset != kNoOffset) return u16(g.valueTableOffset + j * (f + n));
    return u16(g.registerListOffset + j * (f + inlineRecordSize(kind) * n + 2));
}

}  // namespace

std::uint16_t entryFieldOffset(const RegisterGroup& group, bool legacyXmodeLayout, int entry,
                               int field, FieldWhat what) {
    std::uint16_t start = entryStart(group, legacyXmodeLayout, entry);
    if (what == FieldWhat::extraBytes) return u16(start + group.fieldBytes);
    std::uint16_t fieldOffset = 0;
    if (field >= 0 && static_cast<std::size_t>(field) < group.groupFields.size())
        fieldOffset = group.groupFields[static_cast<std::size_t>(field)].fieldOffset;
    return u16(start + fieldOffset);
}

RegisterOffsets registerOffsets(const RegisterGroup& group, bool legacyXmodeLayout, int entry,
                                int reg) {
    const long f = group.headerBytes;
    const long k = reg;
    const std::uint8_t kind = group.layoutKind();
    const std::uint16_t list = group.registerListOffset;
    const std::uint16_t start = entryStart(group, legacyXmodeLayout, entry);
    if (kind == layout1Ch) {
        std::uint16_t q = u16(start + f + 3 * k);
        return {q, 0, 0, u16(q + 2)};
    }
    const std::uint16_t w = u16(start + f + k);  // the value in a split table's row
    if (kind == layout0Ch) return {0, 0, 0, w};
    if (group.valueTableOffset != kNoOffset) {
        switch (kind) {
        case layout00h: return {0, u16(list + 2 * k), u16(list + 2 * k + 1), w};
        case layout04h:
        case layout08h: return {0, u16(list + k), 0, w};
        case layout10h: return {u16(list + 4 * k), u16(list + 4 * k + 2), u16(list + 4 * k + 3), w};
        case layout14h:
        case layout18h: return {u16(list + 3 * k), u16(list + 3 * k + 2), 0, w};
        case layout80h: return {u16(list + 2 * k), u16(list + 2 * k + 1), 0, w};
        default: return {};
        }
    }
    const std::uint16_t r = u16(start + f + inlineRecordSize(kind) * k);
    switch (kind) {
    case layout00h: return {0, r, u16(r + 1), u16(r + 2)};
    case layout04h:
    case layout08h: return {0, r, 0, u16(r + 1)};
    case layout10h: return {r, u16(r + 2), u16(r + 3), u16(r + 4)};
    case layout14h:
    case layout18h: return {r, u16(r + 2), 0, u16(r + 3)};
    default: return {};  // inline 80h and the kinds above it are refused by the directory
    }
}

namespace {

constexpr std::uint8_t kSequencerPort = 0xC4;  // 03C4h
constexpr std::uint8_t kCrtPort = 0xD4;        // 03D4h
constexpr std::uint16_t kMonoCrtPort = 0x3B4;
constexpr std::uint8_t kGraphicsPort = 0xCE;   // 03CEh

}  // namespace

std::string_view registerLabel(const BiosImage& image, const RegisterOffsets& r) {
    if (r.indexAt == 0) return "XX";
    if (r.portAt == 0) return "ER";
    std::uint16_t port = image.readWord(r.portAt);
    std::uint8_t low = static_cast<std::uint8_t>(port);
    if (low == kSequencerPort) return "SR";
    if (low == kCrtPort || port == kMonoCrtPort) return "CR";
    if (low == kGraphicsPort) return "GR";
    return "xx";
}

}  // namespace kesta
