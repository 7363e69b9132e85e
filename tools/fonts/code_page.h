// The characters of the VGA text screen: code page 437, the character set of
// every glyph the BIOS fonts hold, by the Unicode character each code shows.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace kesta::fonts {

// The Unicode character that a code shows on the VGA text screen (code 0 and
// the codes 01h to 1Fh and 7Fh draw the symbols of the IBM PC, not controls).
[[nodiscard]] char32_t unicodeOfCode(std::uint8_t code);

// Further Unicode characters that fonts give the glyph of a code, where the
// code's letter has a twin in another script (E1h: sharp s and Greek beta).
[[nodiscard]] std::span<const char32_t> otherUnicodesOfCode(std::uint8_t code);

// The code whose glyph shows this Unicode character, its twins included.
[[nodiscard]] std::optional<std::uint8_t> codeOfUnicode(char32_t c);

}  // namespace kesta::fonts
