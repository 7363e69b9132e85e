// Where the fields and registers of a register table entry lie in the image.
#pragma once

#include <cstdint>

namespace kesta {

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

}  // namespace kesta
