// What the first bytes of a file say it is: a text, a text saved as UTF-16,
// or binary data such as a BIOS image. No data file holds a NUL byte, and a
// DOS text ends at a byte 1Ah, so a NUL byte before any 1Ah in the first
// kContentProbeBytes bytes marks binary data, unless the bytes have the form
// of UTF-16 text (a byte-order mark, or a NUL byte beside every character).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kesta {

inline constexpr std::size_t kContentProbeBytes = 512;

enum class ContentKind { text, utf16Text, binary };

[[nodiscard]] ContentKind contentKindOf(std::span<const std::uint8_t> head);

// What a program says of a data file saved as UTF-16, after its name.
inline constexpr std::string_view kUtf16Advice =
    "saved as UTF-16 text, which is not read as a data file: save it as plain text (ASCII, or UTF-8)";

}  // namespace kesta
