// The FONT section: every font the BIOS holds, one block per character.
#include <span>
#include <string>
#include <string_view>

#include "bios/catalogue.h"
#include "datafile/values.h"
#include "driver/context.h"
#include "export/export.h"
#include "bios/directory.h"

namespace kesta {

namespace {

// One character: its comment line, for a supplement font its code line, and
// one row line per scan line.
void appendCharacter(const BiosImage& image, std::string& block, std::uint16_t code,
                     std::uint16_t glyph, int rows, bool withCodeLine) {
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
}

ErrorCode writeFontHeading(Context& ctx, const FontInfo& font, std::string_view count) {
    return writeLine(ctx, {"REM\t", "\n", "REM\t", font.fontDescription, "\n", "REM\t", "- ", count,
                           "\n", "REM\t", "\n", font.fontKeyword, ":", "\n", "\n"});
}

ErrorCode exportFont(Context& ctx, std::size_t i) {
    const FontInfo& font = FontInfoTable[i];
    const std::uint16_t offset = ctx.dir.fontOffsets[i];
    const BiosImage& image = ctx.image;
    std::string block;
    if (font.fontKind == normalFont || font.fontKind == boldFont) {
        if (ErrorCode rc = writeFontHeading(ctx, font, std::to_string(font.glyphCount) + " characters");
            rc != err::ok)
            return rc;
        for (int n = 0; n < font.glyphCount; ++n) {
            block.clear();
            appendCharacter(image, block, static_cast<std::uint16_t>(font.firstCode + n),
                            static_cast<std::uint16_t>(offset + n * font.glyphBytes),
                            font.glyphBytes, false);
            if (!ctx.run.dataOut->write(block)) return err::writeError;
        }
        return err::ok;
    }
    if (font.fontKind != supplementFont) return err::ok;
    const std::uint32_t records = countSupplementRecords(image, offset, font.glyphBytes);
    if (records == 0)
        return writeLine(ctx, {"REM\t", "\n", "REM\t", font.fontDescription, "\n", "REM\t",
                               "- not defined", "\n", "REM\t", "\n", font.fontKeyword, ":", "\n",
                               "\t\t\t[00]", "\n", "\n", "\n"});
    if (ErrorCode rc = writeFontHeading(ctx, font, std::to_string(records) + " characters");
        rc != err::ok)
        return rc;
    auto at = offset;
    for (std::uint32_t n = 0; n < records; ++n) {
        block.clear();
        appendCharacter(image, block, image.readByte(at), static_cast<std::uint16_t>(at + 1),
                        font.glyphBytes, true);
        if (!ctx.run.dataOut->write(block)) return err::writeError;
        at = static_cast<std::uint16_t>(at + font.glyphBytes + 1);
    }
    return writeLine(ctx, {"REM\t", "End of ", font.fontDescription, "\n", "\t\t\t[00]", "\n", "\n",
                           "\n"});
}

}  // namespace

ErrorCode exportFonts(Context& ctx) {
    if (ErrorCode rc = writeLine(ctx, {"%%%\t", "FONT", " ", "\n"}); rc != err::ok) return rc;
    if (ErrorCode rc = writeLine(ctx, {"REM\t", "\n", "REM\t", "Font bits pattern", "\n", "REM\t", "\n"});
        rc != err::ok)
        return rc;
    if (ErrorCode rc = writeLine(ctx, {"FONT", "_CONFIG_TABLE", ":", "\n", "\n"}); rc != err::ok)
        return rc;
    for (std::size_t i = 0; i < kFontCount; ++i) {
        if (ctx.dir.fontOffsets[i] != 0xFFFF)
            if (ErrorCode rc = exportFont(ctx, i); rc != err::ok) return rc;
        showProgress(ctx, 9, static_cast<std::int16_t>(i + 1));
    }
    return err::ok;
}

}  // namespace kesta
