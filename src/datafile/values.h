// The text forms of values in the data file, and how they are read back and
// stored into the image.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "bios/catalogue.h"
#include "core/error_code.h"

namespace kesta {

struct BiosImage;

// Nine characters: bits 7..4, '-', bits 3..0, with 'x' where the mask is set.
std::string formatBinaryByte(std::uint8_t value, std::uint8_t mask);
// The same nine characters, written in place (the register lines, by the thousand).
void formatBinaryByte(std::uint8_t value, std::uint8_t mask, std::span<char, 9> out);
// An index as register and parameter lines name it: upper-case hexadecimal, at least two
// digits, written in place; the number of characters written (2 to 4).
std::size_t formatIndex(std::uint16_t value, std::span<char, 4> out);
// Eight characters '0' or '1', bit 7 first.
std::string formatBitRow(std::uint8_t value);
// The same eight characters, written in place (the glyph rows of a font, without a string each).
void formatBitRow(std::uint8_t value, std::span<char, 8> out);
// Radix 10: signed decimal; radix 16: lower-case hexadecimal. At least two
// characters.
std::string formatNumber(std::uint16_t value, int radix);
// An item's or an entry's running number: unsigned decimal, at least two digits (01, 32768).
std::string formatItemNumber(unsigned number);
// The text form of the value of `type` at (base, index); nothing for an
// unknown type.
void formatValue(const BiosImage& image, ItemType type, std::uint16_t base, int index,
                 std::string& out);

[[nodiscard]] ErrorCode parseValue(std::string_view text, ItemType type, std::uint16_t& value);
[[nodiscard]] ErrorCode parseBinaryText(std::string_view text, std::uint16_t& value);
[[nodiscard]] std::uint16_t bitTextValue(std::string_view text);
// bitTextValue of exactly eight characters, such as a glyph row's.
[[nodiscard]] inline std::uint8_t bitRowValue(std::string_view eight) {
    if (eight.size() != 8 || std::endian::native != std::endian::little)
        return static_cast<std::uint8_t>(bitTextValue(eight));
    // All eight at once: a zero byte of x marks a '1'; its top bit, moved to the byte's bottom
    // and gathered by one multiplication, becomes bit 7 for the first character down to bit 0.
    std::uint64_t chars = 0;
    std::memcpy(&chars, eight.data(), sizeof chars);
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;
    const std::uint64_t x = chars ^ 0x3131313131313131u;
    const std::uint64_t ones = ~(((x & kLow7) + kLow7) | x | kLow7);
    return static_cast<std::uint8_t>(((ones >> 7) * 0x8040201008040201u) >> 56);
}

// Stores a value into the image: 26 for a type that has no image form, 146
// when the location lies outside the loaded bytes.
[[nodiscard]] ErrorCode storeValue(BiosImage& image, std::uint16_t base, int index, ItemType type,
                                   std::uint16_t value);

// ASCII upper case of a text.
std::string upperCase(std::string_view text);

}  // namespace kesta
