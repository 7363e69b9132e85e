// The layouts of register tables, and where the fields and registers of a
// register table entry lie in the image.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kesta {

struct BiosImage;
struct RegisterGroup;

// The bits of a register group's flags byte that give its table's layout.
inline constexpr std::uint8_t kLayoutMask = 0x9C;

// The layouts of a register table, named by their flag bits (flags AND kLayoutMask).
// The kinds from 84h to 9Ch have no defined layout.
enum class LayoutKind : std::uint8_t {
    layout00h = 0x00,
    layout04h = 0x04,
    layout08h = 0x08,
    layout0Ch = 0x0C,
    layout10h = 0x10,
    layout14h = 0x14,
    layout18h = 0x18,
    layout1Ch = 0x1C,
    layout80h = 0x80,
};

// Where the parts of one register lie in a record: byte offsets from the
// record's start, -1 for a part that the record does not hold. A port is a
// word, or in kind 80h a byte.
struct RecordParts {
    std::int8_t portAt = -1;
    std::int8_t indexAt = -1;
    std::int8_t maskAt = -1;
    std::int8_t valueAt = -1;
};

// One layout kind. An inline table holds, per entry, the header bytes, one
// inline record per register and a 2-byte end mark. A split table holds one
// list record per register, shared by all entries, and a value table with a
// row per entry: the header bytes and one row record per register.
struct LayoutInfo {
    bool inlineDefined;      // an inline table of this kind has a settled layout
    bool splitDefined;       // a split table of this kind has a settled layout
    bool alwaysSplit;        // the table is split whatever its value table offset says
    bool countInValueTable;  // the register count is the value table's first word
    bool byteEndMark;        // the register list ends at a zero byte, not a zero word
    std::uint8_t inlineSize;       // bytes of an inline record
    std::uint8_t inlineCountStep;  // the stride that counts an inline list's registers
    RecordParts inlineParts;
    std::uint8_t listSize;  // bytes of a list record
    RecordParts listParts;
    std::uint8_t rowSize;  // bytes of a row record
    RecordParts rowParts;
};

namespace layout_detail {

// A kind's index among the 16 that the flag bits can give: bits 2 to 4, then bit 7.
constexpr std::size_t kindIndex(std::uint8_t kind) {
    return static_cast<std::size_t>(((kind >> 2) & 7) | ((kind >> 4) & 8));
}

constexpr RecordParts kNone {-1, -1, -1, -1};
// A row of a split table holds the value alone, except in kind 1Ch.
constexpr RecordParts kValueOnly {-1, -1, -1, 0};

constexpr std::array<LayoutInfo, 16> makeLayouts() {
    // The kinds from 84h up: nothing settled, no records; values as a row of bytes.
    std::array<LayoutInfo, 16> t {};
    t.fill({false, false, false, false, false, 0, 0, kNone, 0, kNone, 1, kNone});
    const auto set = [&t](LayoutKind kind, LayoutInfo info) {
        t[kindIndex(static_cast<std::uint8_t>(kind))] = info;
    };
    // Settled inline, settled split, always split, count in the value table, byte end mark;
    // inline record size, inline count stride and parts (port, index, mask, value);
    // list record size and parts; row record size and parts.
    constexpr LayoutInfo k00 {true, true, false, false, false, 3, 3, {-1, 0, 1, 2},
                              2, {-1, 0, 1, -1}, 1, kValueOnly};
    constexpr LayoutInfo k04 {true, true, false, false, false, 2, 2, {-1, 0, -1, 1},
                              1, {-1, 0, -1, -1}, 1, kValueOnly};
    // Values only, known by their position; the count is in the group record.
    constexpr LayoutInfo k0C {false, true, true, true, false, 0, 0, kNone, 0, kNone, 1, kValueOnly};
    constexpr LayoutInfo k10 {true, true, false, false, false, 5, 5, {0, 2, 3, 4},
                              4, {0, 2, 3, -1}, 1, kValueOnly};
    constexpr LayoutInfo k14 {true, true, false, false, false, 4, 4, {0, 2, -1, 3},
                              3, {0, 2, -1, -1}, 1, kValueOnly};
    // Port words and values, in the value table's rows only.
    constexpr LayoutInfo k1C {false, true, true, true, false, 0, 0, kNone, 0, kNone, 3, {0, -1, -1, 2}};
    // A port byte and an index in the list. An inline table of this kind is counted in
    // 3-byte records but addressed in 4-byte ones: it has no settled layout.
    constexpr LayoutInfo k80 {false, true, false, false, true, 4, 3, kNone,
                              2, {0, 1, -1, -1}, 1, kValueOnly};
    set(LayoutKind::layout00h, k00);
    set(LayoutKind::layout04h, k04);
    set(LayoutKind::layout08h, k04);
    set(LayoutKind::layout0Ch, k0C);
    set(LayoutKind::layout10h, k10);
    set(LayoutKind::layout14h, k14);
    set(LayoutKind::layout18h, k14);
    set(LayoutKind::layout1Ch, k1C);
    set(LayoutKind::layout80h, k80);
    return t;
}

inline constexpr std::array<LayoutInfo, 16> kLayouts = makeLayouts();

}  // namespace layout_detail

// The layout kind given by a group's flags byte.
[[nodiscard]] constexpr LayoutKind layoutKindOf(std::uint8_t flags) {
    return static_cast<LayoutKind>(flags & kLayoutMask);
}
[[nodiscard]] constexpr std::uint8_t layoutFlags(LayoutKind kind) { return static_cast<std::uint8_t>(kind); }
[[nodiscard]] constexpr const LayoutInfo& layoutInfo(LayoutKind kind) {
    return layout_detail::kLayouts[layout_detail::kindIndex(layoutFlags(kind))];
}

enum class FieldWhat { namedField = 1, extraBytes = 2 };

struct RegisterOffsets {
    std::uint16_t portAt = 0;
    std::uint16_t indexAt = 0;
    std::uint16_t maskAt = 0;
    std::uint16_t valueAt = 0;
};

// The offset of named field k of entry j, or of the first header byte after
// the named fields.
[[nodiscard]] std::uint16_t entryFieldOffset(const RegisterGroup& group, bool legacyXmodeLayout,
                                             int entry, int field, FieldWhat what);
[[nodiscard]] RegisterOffsets registerOffsets(const RegisterGroup& group, bool legacyXmodeLayout,
                                              int entry, int reg);
// The two letters that name a register in the data file, from the port it is written to:
// SR, CR, GR; ER for an extension register without a port; XX for a register without an
// index; xx for any other port.
[[nodiscard]] std::string_view registerLabel(const BiosImage& image, const RegisterOffsets& r);

}  // namespace kesta
