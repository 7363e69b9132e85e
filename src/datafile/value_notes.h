// What the import stores other than typed, found from the typed text and the stored value,
// and said as one warning line each (without the program's name and the line number).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "datafile/value_report.h"

namespace kesta {

// Whether a binary value's text holds a character other than 0, 1, x, X and the separators the
// export writes, '-' and one blank; those characters are passed over.
[[nodiscard]] bool hasStrayBinaryChars(std::string_view text);
// A field value as parsed from `text` for `type` (not ItemType::STRING), or none.
[[nodiscard]] ValueNote noteOfValue(std::string_view text, ItemType type, std::uint16_t value);
// A register value: `typed` as parsed, `stored` after the merge under `mask` (0 when the
// register has no index, whose byte takes the value whole).
[[nodiscard]] ValueNote noteOfRegister(std::string_view text, std::uint8_t stored, std::uint8_t mask);
// A stored text: none, nonAsciiString, or tabInString.
[[nodiscard]] ValueNote noteOfText(std::string_view text);
// A glyph row's eight characters: none, or glyphRowChars.
[[nodiscard]] constexpr bool isBinaryRow(std::string_view row) {
    for (char c : row)
        if (c != '0' && c != '1') return false;
    return true;
}

// The same text, letter case aside (ASCII).
[[nodiscard]] constexpr bool sameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const char x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 'a' + 'A') : a[i];
        const char y = b[i] >= 'a' && b[i] <= 'z' ? static_cast<char>(b[i] - 'a' + 'A') : b[i];
        if (x != y) return false;
    }
    return true;
}

// Whether the label typed differs from the name of the value's place, where the import takes
// the line by its place.
[[nodiscard]] bool labelOff(const ReportedValue& v);
// Whether the value gives a warning at all (cheap: the texts are made only then).
[[nodiscard]] inline bool hasWarning(const ReportedValue& v) {
    return v.note != ValueNote::none || (v.byPosition && labelOff(v));
}

// The warnings of a value, each with the line it concerns, in the order they are told.
struct ValueWarning {
    std::uint32_t line = 0;
    std::string text;
};
// At most two: the label, then the value.
struct ValueWarnings {
    ValueWarning items[2];
    int count = 0;
};
[[nodiscard]] ValueWarnings warningsOf(const ReportedValue& v);
// The warnings of a standard mode's entry whose timing no monitor can show ("mode 12: the
// vertical retrace starts at line 530, ..."), each at the line of the register that says so;
// none for an extended mode, whose timing the standard registers do not wholly tell.
[[nodiscard]] std::vector<ValueWarning> timingWarningsOf(const ReportedEntry& e);

// The export's text of a stored field value of `type` (not ItemType::STRING), with 'x' for the bits of
// `mask` in a binary byte.
[[nodiscard]] std::string storedText(ItemType type, std::uint16_t value, std::uint8_t mask);
// A text as the VGA text screen shows it: each byte its code page 437 character, in UTF-8.
[[nodiscard]] std::string codePage437(std::string_view text);

}  // namespace kesta
