// Where the fields and registers of a register table entry lie in the image.
#pragma once

#include <cstdint>
#include <string_view>

namespace kesta {

struct BiosImage;
struct RegisterGroup;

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
