// The labels of a data file's glyphs, read to find the glyph of a missing or extra row.
#include <optional>
#include <string>
#include <string_view>

#include "bios/catalogue.h"
#include "datafile/grammar.h"
#include "datafile/reader.h"
#include "datafile/values.h"
#include "import/import.h"

namespace kesta {

namespace {

// A line's first word, upper-cased.
std::string firstWord(std::string_view line) { return upperCase(grammar::firstWord(line)); }

// The code that a glyph label names ("REM\tASCII Code 41h"), as the export writes it.
std::optional<std::uint8_t> labelCode(std::string_view line) {
    if (!line.starts_with(grammar::kGlyphLabel)) return std::nullopt;
    const std::string_view rest = line.substr(grammar::kGlyphLabel.size());
    if (rest.size() < 3 || (rest[2] != 'h' && rest[2] != 'H')) return std::nullopt;
    std::uint16_t code = 0;
    if (parseValue(upperCase(rest.substr(0, 2)), ItemType::HEX_BYTE, code) != err::ok) return std::nullopt;
    return static_cast<std::uint8_t>(code);
}

std::optional<std::size_t> fontOfKeyword(std::string_view word) {
    for (std::size_t i = 0; i < kFontCount; ++i)
        if (FontInfoTable[i].fontKeyword == word) return i;
    return std::nullopt;
}

}  // namespace

GlyphSlip findGlyphSlip(DataFileReader& in) {
    bool inFonts = false;
    std::size_t font = kFontCount;    // the font block being read (kFontCount: none)
    GlyphSlip glyph;                  // the labelled glyph being counted (line 0: none)
    std::uint32_t lineNumber = 0;
    // The glyph being counted ends here: a slip when its rows are not the font's.
    auto ends = [&]() {
        if (glyph.line == 0 || font == kFontCount) return false;
        const FontInfo& info = FontInfoTable[font];
        // A supplement record is its code line and then its rows.
        const int lines = info.complete() ? info.glyphBytes : info.glyphBytes + 1;
        if (glyph.rows == lines) return false;
        if (!info.complete()) glyph.rows -= 1;
        return true;
    };
    std::string line;
    while (in.readRawLine(line)) {
        ++lineNumber;
        if (line.starts_with(grammar::kHeadingMarker)) {
            if (ends()) return glyph;
            glyph = {};
            font = kFontCount;
            const std::string keyword = firstWord(std::string_view(line).substr(grammar::kHeadingMarker.size()));
            if (keyword == grammar::kEndOfData) break;
            inFonts = keyword == grammar::kFontSection;
            continue;
        }
        if (!inFonts) continue;
        if (const std::optional<std::uint8_t> code = labelCode(line)) {
            if (ends()) return glyph;
            glyph = {};
            if (font != kFontCount) glyph = {lineNumber, font, *code, 0};
            continue;
        }
        const std::string word = firstWord(line);
        if (word.empty() || word == grammar::kComment) continue;
        if (const std::optional<std::size_t> next = fontOfKeyword(word)) {
            if (ends()) return glyph;
            glyph = {};
            font = *next;
            continue;
        }
        if (glyph.line == 0) continue;
        // In a supplement font a code's two digits after the first line end the record: the
        // font's closing 00, or a record without its label.
        if (!FontInfoTable[glyph.font].complete() && glyph.rows > 0 && word.size() == 2) {
            if (ends()) return glyph;
            glyph = {};
            continue;
        }
        ++glyph.rows;
    }
    return {};
}

}  // namespace kesta
