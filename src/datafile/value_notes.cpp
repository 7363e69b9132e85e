/*
 * Judges whether a value typed in the data file is stored otherwise than it was typed, and words
 * the warnings that say so. The work goes in two steps: the noteOf functions sort typed text into
 * a ValueNote, and warningsOf later turns a ReportedValue carrying such a note into numbered lines
 * of text. Within a check the order of tests matters, since one note at most comes out and the
 * first match usually wins. Mode timing is checked apart, from an entry's stored bytes and not
 * from typed text. Nothing is kept between calls.
 */
#include "datafile/value_notes.h"

#include "bios/mode_timing.h"

#include <array>
#include <cstdint>

#include "bios/catalogue.h"
#include "core/visible_text.h"
#include "datafile/values.h"

namespace kesta {

namespace {

// Code page 437's characters 80h to FFh, which the VGA text screen shows for those bytes.
constexpr std::array<std::string_view, 128> kCodePage437High = {
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",
    "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ",
    "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»",
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",
    "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩",
    "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", "\xC2\xA0"
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }


// Digits may follow one sign; an empty text, a lone sign or any other character gives notDecimal.
// In a byte field "256" and "-5" both give beyondField, while "-5" fits a word.
ValueNote decimalNote(std::string_view text, ItemType type) {
    const bool word = type == ItemType::DEC_WORD;
    // FF and FFFF are tested before the digits, which would refuse their letters. Each is the
    // plain spelling of the all-ones value in its own width, as storedText writes it, and is worth
    // a note only in the other width.
    if (sameLetters(text, "FF")) return word ? ValueNote::decimalSpecial : ValueNote::none;
    if (sameLetters(text, "FFFF")) return word ? ValueNote::none : ValueNote::decimalSpecial;
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) ++i;
    if (i == text.size()) return ValueNote::notDecimal;
    std::int64_t number = 0;
    for (; i < text.size(); ++i) {
        if (!isDigit(text[i])) return ValueNote::notDecimal;
        // Growth stops once the number reaches a million, so a text of any length cannot overflow,
        // and the number is already outside both ranges. The loop still runs on, to find a
        // character that is not a digit.
        if (number < 1'000'000) number = number * 10 + (text[i] - '0');
    }
    if (negative) number = -number;
    // A word takes both the signed and the unsigned reading of 16 bits, so -1 and 65535 both pass;
    // a byte takes no negative number.
    const std::int64_t low = word ? -32768 : 0, high = word ? 65535 : 255;
    return number < low || number > high ? ValueNote::beyondField : ValueNote::none;
}

// The binary digits of a text as the import keeps them: '0', '1', 'x' and 'X', at most 30.
struct KeptDigits {
    std::array<char, 30> chars {};
    std::size_t size = 0;
};
// Other characters are dropped without a sign, so callers test hasStrayBinaryChars first. Digits
// after the thirtieth are ignored.
KeptDigits keptDigits(std::string_view text) {
    KeptDigits kept;
    for (char c : text) {
        if (kept.size == kept.chars.size()) break;
        if (c == '0' || c == '1' || c == 'x' || c == 'X') kept.chars[kept.size++] = c;
    }
    return kept;
}

std::string_view fieldKind(const ReportedValue& v) {
    switch (v.type) {
    case ItemType::BIN_BYTE: return "binary byte";
    case ItemType::BIN_WORD: return "binary word";
    case ItemType::DEC_BYTE: return "decimal byte";
    case ItemType::DEC_WORD: return "decimal word";
    case ItemType::HEX_BYTE: return "hexadecimal byte";
    case ItemType::HEX_WORD: return "hexadecimal word";
    case ItemType::Y_OR_N: return "Y or N field";
    default: return "character code";
    }
}

// The low byte comes first: bytes 34h 12h give 1234h. With no bytes the value is 0, and a word of
// which only one byte is present gives that byte.
std::uint16_t storedValue(const ReportedValue& v) {
    if (v.bytes.empty()) return 0;
    const bool word = valueWidth(v.type) == 2;
    if (!word || v.bytes.size() < 2) return v.bytes[0];
    return static_cast<std::uint16_t>(v.bytes[0] | v.bytes[1] << 8);
}

// What was typed, in brackets: a glyph's typed text is its rows, its code the label.
std::string typedValue(const ReportedValue& v) {
    std::string text = "[";
    text.append(v.type == ItemType {} ? v.label : v.text).append("]");
    return text;
}

// The default ItemType marks a glyph, which has no stored number to format. The cases return their
// whole message, except nonAsciiString, which leaves the switch for the code below it.
std::string valueText(const ReportedValue& v) {
    // A glyph's note on its code: the code is its name.
    const std::string stored = v.type == ItemType {} ? std::string(v.name.substr(0, 2))
                                                     : storedText(v.type, storedValue(v), 0);
    switch (v.note) {
    case ValueNote::notDecimal:
        return typedValue(v) + " in a decimal field is stored as " + stored;
    case ValueNote::beyondField:
    case ValueNote::decimalSpecial:
    case ValueNote::yesNoLetter:
        return typedValue(v) + " in a " + std::string(fieldKind(v)) + " is stored as " + stored;
    case ValueNote::xWithoutMask:
        return typedValue(v) +
               ": an x keeps the BIOS's bit only where the export wrote one; stored as " + stored;
    case ValueNote::maskedBitTyped:
        return typedValue(v) + ": the register's mask keeps the BIOS's bits where the export "
                               "wrote x; stored as " + stored;
    case ValueNote::strayBinaryChars:
        return typedValue(v) + ": characters other than 0, 1 and x are passed over; stored as " +
               storedText(v.type, storedValue(v), v.mask);
    case ValueNote::glyphRowChars:
        return "a row of " + std::string(v.name) + " in " + std::string(v.entry) +
               " holds characters other than 0 and 1: each is stored as a clear bit";
    case ValueNote::emptyString:
        return std::string(v.name) + " has no text between BEGIN and END: the old message is kept";
    case ValueNote::tabInString:
        return std::string(v.name) + " holds a tab: the VGA text screen shows it as a glyph (code 09h), "
                                     "not as a tab; type blanks";
    case ValueNote::nonAsciiString:
        break;
    case ValueNote::none:
        return {};
    }
    // The line of the text that holds the first such character, as the screen shows it.
    std::string_view text = v.text;
    std::size_t first = 0;
    while (first < text.size() && static_cast<unsigned char>(text[first]) < 0x80) ++first;
    // Cuts out the one line around the character at `first`. For "ab", LF, "cd", byte E1h, "f", CR
    // LF, first is 5, begin 3 and end 7, so the message shows "cdßf". Without an earlier LF the
    // line starts at 0.
    const std::size_t begin = text.rfind('\n', first) == std::string_view::npos ? 0 : text.rfind('\n', first) + 1;
    std::size_t end = text.find_first_of("\r\n", first);
    if (end == std::string_view::npos) end = text.size();
    return std::string(v.name) + " holds characters outside ASCII: the VGA text screen shows \"" +
           codePage437(text.substr(begin, end - begin)) + "\"";
}

std::uint32_t valueLine(const ReportedValue& v) {
    if (v.noteLine != 0) return v.noteLine;
    if (v.note != ValueNote::nonAsciiString && v.note != ValueNote::tabInString) return v.line;
    // The line of the text that holds the first character the note is about.
    std::uint32_t line = v.line;
    for (char c : v.text) {
        if (v.note == ValueNote::nonAsciiString ? static_cast<unsigned char>(c) >= 0x80 : c == '\t') break;
        if (c == '\n') ++line;
    }
    return line;
}

}  // namespace

// A hyphen is let through here although keptDigits drops it. One blank is allowed wherever it
// stands; a second counts as stray.
bool hasStrayBinaryChars(std::string_view text) {
    bool blank = false;
    for (char c : text) {
        if (c == '0' || c == '1' || c == 'x' || c == 'X' || c == '-') continue;
        // The blank between a binary word's two bytes.
        if (c == ' ' && !blank) {
            blank = true;
            continue;
        }
        return true;
    }
    return false;
}

// `value` matters only for binary and hexadecimal bytes, where it must be the number before it is
// cut to 8 bits: 1FFh gives beyondField. Decimal fields are judged from the text alone. For binary
// text, stray characters outrank an x, and an x outranks the range.
ValueNote noteOfValue(std::string_view text, ItemType type, std::uint16_t value) {
    switch (type) {
    case ItemType::BIN_BYTE:
    case ItemType::BIN_WORD: {
        if (hasStrayBinaryChars(text)) return ValueNote::strayBinaryChars;
        const KeptDigits kept = keptDigits(text);
        for (std::size_t i = 0; i < kept.size; ++i)
            if (kept.chars[i] == 'x' || kept.chars[i] == 'X') return ValueNote::xWithoutMask;
        return type == ItemType::BIN_BYTE && value > 0xFF ? ValueNote::beyondField : ValueNote::none;
    }
    case ItemType::DEC_BYTE:
    case ItemType::DEC_WORD:
        return decimalNote(text, type);
    case ItemType::HEX_BYTE:
        return value > 0xFF ? ValueNote::beyondField : ValueNote::none;
    case ItemType::Y_OR_N:
        return sameLetters(text, "Y") || sameLetters(text, "N") || sameLetters(text, "YES") ||
                       sameLetters(text, "NO")
                   ? ValueNote::none
                   : ValueNote::yesNoLetter;
    default:
        return ValueNote::none;
    }
}

// The last eight kept digits are matched with bits 7 to 0. With mask and stored both 80h,
// "00000011" gives maskedBitTyped, as its first digit differs from the kept bit, and "x0000011"
// gives no note. With mask 0 that same x gives xWithoutMask.
ValueNote noteOfRegister(std::string_view text, std::uint8_t stored, std::uint8_t mask) {
    if (hasStrayBinaryChars(text)) return ValueNote::strayBinaryChars;
    const KeptDigits kept = keptDigits(text);
    if (kept.size < 8) return ValueNote::none;
    const std::size_t last = kept.size - 8;
    // The masked-bit note is held back until the loop ends, because an x at an unmasked bit
    // further right must replace it.
    ValueNote note = ValueNote::none;
    for (std::size_t i = 0; i < 8; ++i) {
        const char c = kept.chars[last + i];
        const int bit = 7 - static_cast<int>(i);
        const bool masked = ((mask >> bit) & 1) != 0;
        if (c == 'x' || c == 'X') {
            if (!masked) return ValueNote::xWithoutMask;
        } else if (masked && (c == '1') != (((stored >> bit) & 1) != 0)) {
            note = ValueNote::maskedBitTyped;
        }
    }
    if (note != ValueNote::none) return note;
    // Extra digits in front matter only when one is a 1: "100000011" gives beyondField,
    // "000000011" nothing.
    for (std::size_t i = 0; i < last; ++i)
        if (kept.chars[i] == '1') return ValueNote::beyondField;
    return ValueNote::none;
}

// A tab does not end the search, since a later byte of 80h or more takes precedence over it.
ValueNote noteOfText(std::string_view text) {
    ValueNote note = ValueNote::none;
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return ValueNote::nonAsciiString;
        if (c == '\t') note = ValueNote::tabInString;
    }
    return note;
}

bool labelOff(const ReportedValue& v) { return !sameLetters(v.label, v.name); }

// Gives at most two warnings, the one about the label first. A label that differs counts only for
// values read by position.
ValueWarnings warningsOf(const ReportedValue& v) {
    ValueWarnings w;
    // What the file holds is shown as a terminal is to show it: no control byte goes out raw.
    if (v.byPosition && labelOff(v))
        w.items[w.count++] = {v.line, visibleLine(std::string(v.label) + ": the value goes to " +
                                                  std::string(v.name) + ": lines are read by position")};
    if (v.note != ValueNote::none) w.items[w.count++] = {valueLine(v), visibleLine(valueText(v))};
    return w;
}

// The mask is used for a binary byte only. A binary word is written low byte first, so 1234h shows
// the bits of 34h, a blank, then those of 12h.
std::string storedText(ItemType type, std::uint16_t value, std::uint8_t mask) {
    const auto low = static_cast<std::uint8_t>(value);
    switch (type) {
    case ItemType::BIN_BYTE:
        return formatBinaryByte(low, mask);
    case ItemType::BIN_WORD:
        return formatBinaryByte(low, 0) + " " + formatBinaryByte(static_cast<std::uint8_t>(value >> 8), 0);
    case ItemType::DEC_BYTE:
        return low == 0xFF ? "ff" : formatNumber(low, 10);
    case ItemType::DEC_WORD:
        return value == 0xFFFF ? "ffff" : formatNumber(value, 10);
    case ItemType::HEX_BYTE:
        return formatNumber(low, 16);
    case ItemType::HEX_WORD:
        return formatNumber(value, 16);
    case ItemType::Y_OR_N:
        return low != 0 ? "Y" : "N";
    default:
        return {};
    }
}

std::string codePage437(std::string_view text) {
    std::string shown;
    // No character of the table takes more than three bytes in UTF-8, so this is room enough for
    // any text.
    shown.reserve(text.size() * 3);
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80)
            shown.push_back(c);
        else
            shown.append(kCodePage437High[byte - 0x80]);
    }
    return shown;
}

std::vector<ValueWarning> timingWarningsOf(const ReportedEntry& e) {
    std::vector<ValueWarning> out;
    if (e.extended) return out;
    for (const TimingProblem& p : checkModeTiming(decodeModeTiming(e.bytes, false))) {
        const int at = entryRegisterOffset(p.registerName);
        out.push_back({at < 0 ? 0 : e.lines[static_cast<std::size_t>(at)], std::string(modeName(e.entry)) + ": " + p.text});
    }
    return out;
}

}  // namespace kesta
