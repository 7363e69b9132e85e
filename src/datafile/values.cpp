/*
 * Converts values between their bytes in the BIOS image and their text in the data file. On the
 * way out, formatValue locates a value from a base and an index, reads it and picks the text form
 * by item type. On the way in, a caller passes typed text through parseValue, which yields a
 * 16-bit number, then through storeValue, which cuts it to the type's width and writes it where
 * formatValue would read it. Apart from constant tables nothing is kept between calls.
 */
#include "datafile/values.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "bios/catalogue.h"
#include "bios/image.h"

namespace kesta {

namespace {

// Words lie two bytes apart: base 0x0100 and index 3 give 0x0106, where byteIndex gives 0x0103.
// The cast wraps the sum at 64 KB.
std::uint16_t wordIndex(std::uint16_t base, int index) {
    return static_cast<std::uint16_t>(base + 2 * index);
}
std::uint16_t byteIndex(std::uint16_t base, int index) {
    return static_cast<std::uint16_t>(base + index);
}

}  // namespace

// Changes a to z alone, whatever the locale; bytes above 127 pass through as they are.
std::string upperCase(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

void formatBinaryByte(std::uint8_t value, std::uint8_t mask, std::span<char, 9> out) {
    auto at = out.begin();
    for (int bit = 7; bit >= 0; --bit) {
        // The dash goes in just before bit 3, so value 0x0A with mask 0xF0 reads xxxx-1010.
        if (bit == 3) *at++ = '-';
        *at++ = (mask >> bit) & 1 ? 'x' : ((value >> bit) & 1) ? '1' : '0';
    }
}

std::string formatBinaryByte(std::uint8_t value, std::uint8_t mask) {
    std::string out(9, '0');
    formatBinaryByte(value, mask, std::span<char, 9>(out.data(), 9));
    return out;
}

std::size_t formatIndex(std::uint16_t value, std::span<char, 4> out) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const std::size_t digits = value > 0xFFF ? 4 : value > 0xFF ? 3 : 2;
    // Fills the places from the last one back while shifting the value down: 0x3C0 takes three
    // places, 0x5 becomes 05.
    for (std::size_t i = digits; i-- > 0; value = static_cast<std::uint16_t>(value >> 4))
        out[i] = kDigits[value & 0x0F];
    return digits;
}

std::string formatBitRow(std::uint8_t value) {
    std::string out(8, '0');
    formatBitRow(value, std::span<char, 8>(out.data(), 8));
    return out;
}

void formatBitRow(std::uint8_t value, std::span<char, 8> out) {
    // Four digits at a time: the glyph rows of a font are the bulk of an export.
    static constexpr auto kNibbles = [] {
        // Entry n spells n with its highest bit first, so 0xA5 is entry 10, 1010, followed by
        // entry 5, 0101.
        std::array<std::array<char, 4>, 16> table {};
        for (std::size_t n = 0; n < table.size(); ++n)
            for (std::size_t i = 0; i < 4; ++i) table[n][i] = (n >> (3 - i)) & 1 ? '1' : '0';
        return table;
    }();
    const auto& high = kNibbles[value >> 4];
    const auto& low = kNibbles[value & 0x0F];
    std::copy(high.begin(), high.end(), out.begin());
    std::copy(low.begin(), low.end(), out.begin() + 4);
}

// Unlike formatNumber with radix 10, this does not read the number as signed, so 32768 does not
// turn negative.
std::string formatItemNumber(unsigned number) {
    std::string text = std::to_string(number);
    if (text.size() < 2) text.insert(0, 1, '0');
    return text;
}

std::string formatNumber(std::uint16_t value, int radix) {
    // A byte in hexadecimal, the most common number of a data file, from a table of pairs.
    static constexpr auto kHexPairs = [] {
        std::array<char, 512> table {};
        for (std::size_t v = 0; v < 256; ++v) {
            table[2 * v] = "0123456789abcdef"[v >> 4];
            table[2 * v + 1] = "0123456789abcdef"[v & 0x0F];
        }
        return table;
    }();
    // The pair for a byte starts at twice its value: 0x3c is found at 120. Larger numbers go on to
    // the digit loop.
    if (radix == 16 && value < 256) return std::string(kHexPairs.data() + 2 * value, 2);
    // Built from the last digit backwards: at most a sign and five digits.
    char text[8];
    char* const end = text + sizeof text;
    char* p = end;
    if (radix == 10) {
        const auto number = static_cast<std::int16_t>(value);
        // The magnitude is taken in unsigned arithmetic, so 0x8000 gives 32768 and the text
        // -32768.
        unsigned magnitude = number < 0 ? 0u - static_cast<unsigned>(number) : static_cast<unsigned>(number);
        do {
            *--p = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (number < 0) *--p = '-';
    } else {
        static constexpr char kDigits[] = "0123456789abcdef";
        do {
            *--p = kDigits[value % 16];
            value = static_cast<std::uint16_t>(value / 16);
        } while (value != 0);
    }
    // Pads a lone digit, 5 to 05; a minus sign already counts as a character, so -5 stays as it
    // is.
    if (end - p == 1) *--p = '0';
    return std::string(p, end);
}

void formatValue(const BiosImage& image, ItemType type, std::uint16_t base, int index,
                 std::string& out) {
    using enum ItemType;
    switch (type) {
    case BIN_BYTE:
        out = formatBinaryByte(image.readByte(byteIndex(base, index)), 0);
        break;
    case BIN_WORD: {
        std::uint16_t word = image.readWord(wordIndex(base, index));
        out = formatBinaryByte(static_cast<std::uint8_t>(word), 0) + " " +
              formatBinaryByte(static_cast<std::uint8_t>(word >> 8), 0);
        break;
    }
    case DEC_BYTE: {
        std::uint8_t byte = image.readByte(byteIndex(base, index));
        out = byte == 0xFF ? "ff" : formatNumber(byte, 10);
        break;
    }
    case DEC_WORD: {
        std::uint16_t word = image.readWord(wordIndex(base, index));
        // Without this case 0xFFFF would come out as -1, since formatNumber reads the word as
        // signed.
        out = word == 0xFFFF ? "ffff" : formatNumber(word, 10);
        break;
    }
    case HEX_BYTE:
        out = formatNumber(image.readByte(byteIndex(base, index)), 16);
        break;
    case HEX_WORD:
        out = formatNumber(image.readWord(wordIndex(base, index)), 16);
        break;
    case Y_OR_N:
        // One character, assigned as such: g++ 12 at -O3 wrongly sees an overlapping copy in
        // the assignment of a one-letter literal (-Wrestrict).
        out.assign(1, image.readByte(byteIndex(base, index)) != 0 ? 'Y' : 'N');
        break;
    case STRING:
        out = image.readText(wordIndex(base, index), false, kWindowSize);
        break;
    default:
        break;
    }
}

// Shifts each character in at the bottom, so 01000001 gives 0x41. Anything but 1 is a clear bit,
// an empty text gives 0, and beyond 16 characters the first ones drop out. bitRowValue falls back
// on this, so the two must agree for eight characters.
std::uint16_t bitTextValue(std::string_view text) {
    std::uint16_t value = 0;
    for (char c : text) value = static_cast<std::uint16_t>((value << 1) | (c == '1' ? 1 : 0));
    return value;
}

ErrorCode parseBinaryText(std::string_view text, std::uint16_t& value) {
    // The digits and x's are kept, up to 30 of them; 8 or 16 make a value, each 1 a set bit.
    constexpr std::size_t kMaxKept = 30;
    std::size_t kept = 0;
    std::uint32_t bits = 0;
    for (char c : text) {
        // A text that reaches 30 kept characters stops here and fails the count check below, so
        // long input cannot overflow the 32-bit accumulator.
        if (kept == kMaxKept) break;
        // An x holds its place as a clear bit, while dashes and blanks are skipped: xxxx-1010
        // keeps eight characters and gives 0x0A.
        if (c == '0' || c == '1' || c == 'x' || c == 'X') {
            bits = bits << 1 | (c == '1' ? 1u : 0u);
            ++kept;
        }
    }
    if (kept != 8 && kept != 16) return err::binaryDigits;
    value = static_cast<std::uint16_t>(bits);
    return err::ok;
}

namespace {

// The value of each upper-case hexadecimal digit; kNotHex for any other byte.
constexpr std::uint8_t kNotHex = 0xFF;
// Lower-case letters map to kNotHex, so hexadecimal text must be upper-cased before it reaches
// parseValue.
constexpr std::array<std::uint8_t, 256> kHexDigits = [] {
    std::array<std::uint8_t, 256> table {};
    for (auto& d : table) d = kNotHex;
    for (int c = '0'; c <= '9'; ++c) table[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - '0');
    for (int c = 'A'; c <= 'F'; ++c) table[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - 'A' + 10);
    return table;
}();

}  // namespace

ErrorCode parseValue(std::string_view text, ItemType type, std::uint16_t& value) {
    using enum ItemType;
    switch (type) {
    case BIN_BYTE:
    case BIN_WORD:
        return parseBinaryText(text, value);
    case DEC_BYTE:
    case DEC_WORD: {
        // Tested before the digits are read, because a letter ends the digit loop and ff would
        // otherwise give 0.
        if (text == "ff" || text == "FF") {
            value = 0x00FF;
            return err::ok;
        }
        if (text == "ffff" || text == "FFFF") {
            value = 0xFFFF;
            return err::ok;
        }
        std::size_t i = 0;
        bool negative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
        // Only the low 16 bits are kept, so accumulating in 16 bits is exact.
        std::uint32_t number = 0;
        // Stops at the first other character without an error, so 12A gives 12 and an empty text
        // 0. The mask keeps the number modulo 65536: 70000 becomes 4464.
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            number = (number * 10 + static_cast<std::uint32_t>(text[i] - '0')) & 0xFFFF;
        // Negates in 16 bits: -1 becomes 0xFFFF, and the mask brings -0 back to 0.
        if (negative) number = (0x10000 - number) & 0xFFFF;
        value = static_cast<std::uint16_t>(number);
        return err::ok;
    }
    case HEX_BYTE:
    case HEX_WORD: {
        // Four digits fill 16 bits exactly, so the sum loses nothing. An empty text passes and
        // gives 0.
        if (text.size() > 4) return err::badHex;
        unsigned sum = 0;
        for (char c : text) {
            // Where char is signed, a byte above 127 would be a negative index without the cast.
            const std::uint8_t digit = kHexDigits[static_cast<unsigned char>(c)];
            if (digit == kNotHex) return err::badHex;
            sum = sum << 4 | digit;
        }
        value = static_cast<std::uint16_t>(sum);
        return err::ok;
    }
    case Y_OR_N:
        // The first letter decides, and it must be upper case: YES gives 1.
        if (!text.empty() && text[0] == 'Y') {
            value = 1;
            return err::ok;
        }
        if (!text.empty() && text[0] == 'N') {
            value = 0;
            return err::ok;
        }
        return err::yesOrNoExpected;
    default:
        // The value is left untouched here; storeValue is what turns down a type without an image
        // form.
        return err::ok;
    }
}

ErrorCode storeValue(BiosImage& image, std::uint16_t base, int index, ItemType type,
                     std::uint16_t value) {
    using enum ItemType;
    switch (type) {
    case BIN_BYTE:
    case DEC_BYTE:
    case HEX_BYTE:
    case Y_OR_N:
        // Keeps the low eight bits: 300, which is 0x012C, is stored as 0x2C, with no error for the
        // lost part.
        return image.writeByte(byteIndex(base, index), static_cast<std::uint8_t>(value))
                   ? err::ok
                   : err::invalidDataFormat;
    case BIN_WORD:
    case DEC_WORD:
    case HEX_WORD:
        return image.writeWord(wordIndex(base, index), value) ? err::ok : err::invalidDataFormat;
    default:
        return err::badOemData;
    }
}

}  // namespace kesta
