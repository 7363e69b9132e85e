// The FONT section: every font the BIOS holds, one block per character.
#include <span>
#include <string>
#include <string_view>

#include "bios/catalogue.h"
#include "datafile/values.h"
#include "export/sections.h"

namespace kesta {

namespace {

// A glyph as the report gives it: the rows of the block just laid out, joined by blanks,
// from their first line on.
void reportGlyph(const ExportContext& ex, const FontInfo& font, const std::string& block,
                 const std::string& hex, std::uint16_t glyph, bool withCodeLine) {
    constexpr std::size_t kRowLine = 14;  // "\t\t\t[", eight bits, "]\n"
    const auto rows = static_cast<std::size_t>(font.glyphBytes);
    std::string text;
    text.reserve(rows * 9);
    for (std::size_t r = 0, at = block.size() - rows * kRowLine; r < rows; ++r, at += kRowLine) {
        if (r != 0) text += ' ';
        text.append(block, at + 4, 8);
    }
    ex.reporter->report(ex.image, "FONT", font.fontKeyword, hex + "h", text, glyph, rows,
                        withCodeLine ? 2 : 1, static_cast<std::uint32_t>(rows));
}

// One character: its comment line, for a supplement font its code line, and
// one row line per scan line.
void appendCharacter(const ExportContext& ex, const FontInfo& font, std::string& block,
                     std::uint16_t code, std::uint16_t glyph, bool withCodeLine) {
    const BiosImage& image = ex.image;
    const int rows = font.glyphBytes;
    std::string hex = formatNumber(code, 16);
    block += "REM\tASCII Code ";
    block += hex;
    block += "h\n";
    if (withCodeLine) {
        block += "\t\t\t[";
        block += hex;
        block += "]\n";
    }
    // The row lines are laid out in place: "\t\t\t[", eight bits, "]\n" each.
    constexpr std::string_view kRowFrame = "\t\t\t[........]\n";
    std::size_t at = block.size();
    block.resize(at + kRowFrame.size() * static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r, at += kRowFrame.size()) {
        kRowFrame.copy(block.data() + at, kRowFrame.size());
        formatBitRow(image.readByte(static_cast<std::uint16_t>(glyph + r)),
                     std::span<char, 8>(block.data() + at + 4, 8));
    }
    if (ex.reporter != nullptr) reportGlyph(ex, font, block, hex, glyph, withCodeLine);
}

void writeFontHeading(DataFileWriter& out, const FontInfo& font, std::string_view count) {
    out.writeLine({"REM\t", "\n", "REM\t", font.fontDescription, "\n", "REM\t", "- ", count,
                           "\n", "REM\t", "\n", font.fontKeyword, ":", "\n", "\n"});
}

void exportFont(const ExportContext& ex, std::size_t i) {
    const FontInfo& font = FontInfoTable[i];
    const std::uint16_t offset = ex.dir.fontOffsets[i];
    const BiosImage& image = ex.image;
    DataFileWriter& out = ex.out;
    std::string block;
    if (font.complete()) {
        writeFontHeading(out, font, std::to_string(font.glyphCount) + " characters");
        for (int n = 0; n < font.glyphCount && !out.failed(); ++n) {
            block.clear();
            appendCharacter(ex, font, block, static_cast<std::uint16_t>(font.firstCode + n),
                            static_cast<std::uint16_t>(offset + n * font.glyphBytes), false);
            out.write(block);
        }
        return;
    }
    if (font.fontKind != FontKind::supplement) return;
    const std::uint32_t records = countSupplementRecords(image, offset, font.glyphBytes);
    if (records == 0) {
        out.writeLine({"REM\t", "\n", "REM\t", font.fontDescription, "\n", "REM\t",
                               "- not defined", "\n", "REM\t", "\n", font.fontKeyword, ":", "\n",
                               "\t\t\t[00]", "\n", "\n", "\n"});
        return;
    }
    writeFontHeading(out, font, std::to_string(records) + " characters");
    auto at = offset;
    for (std::uint32_t n = 0; n < records && !out.failed(); ++n) {
        block.clear();
        appendCharacter(ex, font, block, image.readByte(at), static_cast<std::uint16_t>(at + 1),
                        true);
        out.write(block);
        at = static_cast<std::uint16_t>(at + font.glyphBytes + 1);
    }
    out.writeLine({"REM\t", "End of ", font.fontDescription, "\n", "\t\t\t[00]", "\n", "\n",
                           "\n"});
}

}  // namespace

ErrorCode exportFonts(const ExportContext& ex) {
    ex.out.writeLine({"%%%\t", "FONT", " ", "\n"});
    ex.out.writeLine({"REM\t", "\n", "REM\t", "Font bits pattern", "\n", "REM\t", "\n"});
    ex.out.writeLine({"FONT", "_CONFIG_TABLE", ":", "\n", "\n"});
    for (std::size_t i = 0; i < kFontCount; ++i) {
        if (ex.dir.fontOffsets[i] != kNoOffset) exportFont(ex, i);
        if (ErrorCode rc = stepProgress(ex, 9, static_cast<std::int16_t>(i + 1)); rc != err::ok)
            return rc;
    }
    return err::ok;
}

}  // namespace kesta
