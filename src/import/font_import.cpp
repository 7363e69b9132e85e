// The FONT section: every font the BIOS holds, in table order.
#include <vector>

#include "bios/catalogue.h"
#include "bios/directory.h"
#include "datafile/values.h"
#include "driver/context.h"
#include "import/import.h"

namespace kesta {

namespace {

constexpr std::size_t kRowChars = 8;

ErrorCode readGlyphRow(Context& ctx, std::uint8_t& row) {
    if (ErrorCode rc = readDataLine(ctx); rc != err::ok) return rc;
    std::string_view bits = ctx.imp.token(0);
    if (bits.size() != kRowChars) return err::fontBits;
    row = static_cast<std::uint8_t>(bitTextValue(bits));
    return err::ok;
}

ErrorCode copyIntoImage(BiosImage& image, std::uint16_t offset, const std::vector<std::uint8_t>& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (!image.writeByte(static_cast<std::uint16_t>(offset + i), bytes[i]))
            return err::invalidDataFormat;
    return err::ok;
}

ErrorCode importFont(Context& ctx, std::size_t i) {
    const FontInfo& font = FontInfoTable[i];
    BiosImage& image = ctx.image;
    if (ErrorCode rc = readDataLine(ctx); rc != err::ok) return rc;
    if (ctx.imp.token(0) != font.fontKeyword) return err::fontName;
    const auto rows = static_cast<std::size_t>(font.glyphBytes);
    std::uint16_t offset = ctx.dir.fontOffsets[i];
    if (font.fontKind == normalFont || font.fontKind == boldFont) {
        std::vector<std::uint8_t> glyph(rows);
        for (int g = 0; g < font.glyphCount; ++g) {
            for (std::uint8_t& row : glyph)
                if (ErrorCode rc = readGlyphRow(ctx, row); rc != err::ok) return rc;
            if (ErrorCode rc = copyIntoImage(image, offset, glyph); rc != err::ok) return rc;
            offset = static_cast<std::uint16_t>(offset + rows);
        }
        return err::ok;
    }
    if (font.fontKind != supplementFont) return err::ok;
    // The records that the image holds now decide how many must follow.
    const std::uint32_t records = countSupplementRecords(image, offset, font.glyphBytes);
    std::vector<std::uint8_t> record(1 + rows);
    for (std::uint32_t e = 0; e < records; ++e) {
        if (ErrorCode rc = readDataLine(ctx); rc != err::ok) return rc;
        std::uint16_t code = 0;
        if (ErrorCode rc = parseValue(ctx.imp.token(0), HEX_BYTE, code); rc != err::ok) return rc;
        record[0] = static_cast<std::uint8_t>(code);
        for (std::size_t r = 0; r < rows; ++r)
            if (ErrorCode rc = readGlyphRow(ctx, record[1 + r]); rc != err::ok) return rc;
        if (ErrorCode rc = copyIntoImage(image, offset, record); rc != err::ok) return rc;
        offset = static_cast<std::uint16_t>(offset + 1 + rows);
    }
    if (ErrorCode rc = readDataLine(ctx); rc != err::ok) return rc;
    return ctx.imp.token(0) == "00" ? err::ok : err::supplementEndExpected;
}

}  // namespace

ErrorCode importFonts(Context& ctx) {
    ImportState& imp = ctx.imp;
    showProgress(ctx, -1, 60);
    // The FONT_CONFIG_TABLE line opens the first FONT section of a run,
    // whether or not the BIOS holds any font.
    if (imp.fontHeaderPending) {
        imp.fontHeaderPending = false;
        if (ErrorCode rc = readDataLine(ctx); rc != err::ok) return rc;
        if (!imp.token(0).starts_with("FONT")) return err::fontConfigExpected;
    }
    for (std::size_t i = 0; i < kFontCount; ++i) {
        if (ctx.dir.fontOffsets[i] != 0xFFFF)
            if (ErrorCode rc = importFont(ctx, i); rc != err::ok) return rc;
        showProgress(ctx, -2, 4);
    }
    return err::ok;
}

}  // namespace kesta
