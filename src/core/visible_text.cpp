#include "core/visible_text.h"

#include <cstddef>

namespace kesta {

namespace {

// The length of the well-formed UTF-8 sequence of two or more bytes at the start of `s`, or 0.
std::size_t utf8SequenceLength(std::string_view s) {
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = at(0);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the byte after the lead
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (s.size() < length || at(1) < low || at(1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k)
        if (at(k) < 0x80 || at(k) > 0xBF) return 0;
    return length;
}

// One byte as cat -v shows it: ^@ to ^_ and ^? for the control bytes, M- before a byte from
// 80h up.
void appendCatV(std::string& out, unsigned char c) {
    if (c >= 0x80) {
        out += "M-";
        c = static_cast<unsigned char>(c - 0x80);
    }
    if (c < 0x20 || c == 0x7F) {
        out += '^';
        out += static_cast<char>(c == 0x7F ? '?' : c + 0x40);
    } else {
        out += static_cast<char>(c);
    }
}

// The code point of a well-formed UTF-8 sequence of `length` bytes.
char32_t codePointOf(std::string_view s, std::size_t length) {
    const auto at = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(s[k])); };
    char32_t c = at(0) & (0x7Fu >> length);
    for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (at(k) & 0x3Fu);
    return c;
}

// The characters that reorder or break the line a terminal shows without being seen
// themselves: the bidirectional marks, embeddings, overrides and isolates, and the line
// and paragraph separators.
bool movesText(char32_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069) || c == 0x2028 || c == 0x2029;
}

void appendCodePoint(std::string& out, char32_t c) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    out += "<U+";
    for (int shift = 12; shift >= 0; shift -= 4) out += kDigits[(c >> shift) & 0xF];
    out += '>';
}

}  // namespace

std::string visibleLine(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    for (std::size_t i = 0; i < line.size();) {
        const auto c = static_cast<unsigned char>(line[i]);
        if (c == '\t' || c == '\n' || (c >= 0x20 && c < 0x7F)) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        if (c < 0x80) {
            appendCatV(out, c);
            ++i;
            continue;
        }
        const std::size_t length = utf8SequenceLength(line.substr(i));
        if (length == 2 && c == 0xC2 && static_cast<unsigned char>(line[i + 1]) < 0xA0) {
            // A C1 control in UTF-8.
            appendCatV(out, c);
            appendCatV(out, static_cast<unsigned char>(line[i + 1]));
        } else if (length != 0 && movesText(codePointOf(line.substr(i), length))) {
            appendCodePoint(out, codePointOf(line.substr(i), length));
        } else if (length != 0) {
            out.append(line.substr(i, length));
        } else if (c >= 0xA0) {
            out += static_cast<char>(c);  // a letter of an 8-bit code page
        } else {
            appendCatV(out, c);
        }
        i += length != 0 ? length : 1;
    }
    return out;
}

}  // namespace kesta
