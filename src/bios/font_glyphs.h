// Where a font's glyphs lie in the image: the one reading of a font's layout that the export,
// the import, the settings map and the companions share.
//
// A complete font (normal or bold) holds glyphCount glyphs of glyphBytes rows back to back,
// glyph n being code firstCode + n. A supplement font holds records of a code byte and the
// glyph's rows; a code of 0 ends them, and only records that lie wholly inside the 64 KB
// window count, so a list without its end stops at the window's end.
//
//     const FontGlyphs glyphs(image, font, dir.fontOffsets[font]);
//     for (std::uint32_t n = 0, count = glyphs.count(); n < count; ++n)
//         use(glyphs.code(n), glyphs.rowsAt(n));   // rows: glyphs.rows() bytes
#pragma once

#include <cstddef>
#include <cstdint>

#include "bios/catalogue.h"
#include "bios/image.h"

namespace kesta {

class FontGlyphs {
public:
    // The font at catalogue index `font` (FontInfoTable), stored at `offset`.
    FontGlyphs(const BiosImage& image, std::size_t font, std::uint16_t offset)
        : image_(&image),
          info_(&FontInfoTable[font]),
          offset_(offset),
          rowsFrom_(info_->fontKind == FontKind::supplement ? 1u : 0u),
          stride_(static_cast<std::uint32_t>(info_->glyphBytes) + rowsFrom_) {}

    [[nodiscard]] const FontInfo& info() const { return *info_; }
    [[nodiscard]] std::uint16_t offset() const { return offset_; }
    [[nodiscard]] bool supplement() const { return rowsFrom_ != 0; }
    // A font of neither layout holds no glyphs (the catalogue has none such).
    [[nodiscard]] bool holdsGlyphs() const { return info_->complete() || supplement(); }
    // The rows of one glyph.
    [[nodiscard]] int rows() const { return info_->glyphBytes; }
    // The bytes from one glyph (or record) to the next.
    [[nodiscard]] std::uint32_t stride() const { return stride_; }

    // How many glyphs the font holds: a complete font's glyphCount; a supplement font's records
    // before the first code of 0, which this walks, so ask once.
    [[nodiscard]] std::uint32_t count() const {
        if (info_->complete()) return static_cast<std::uint32_t>(info_->glyphCount);
        if (!supplement()) return 0;
        return countSupplementRecords(*image_, offset_, info_->glyphBytes);
    }

    // Glyph n's first row; a supplement record's rows follow its code byte. Offsets wrap at
    // 64 KB, as every image offset does.
    [[nodiscard]] std::uint16_t rowsAt(std::uint32_t n) const {
        return static_cast<std::uint16_t>(recordAt(n) + rowsFrom_);
    }
    // Where glyph n's record begins: a supplement record's code byte, a complete glyph's first row.
    [[nodiscard]] std::uint16_t recordAt(std::uint32_t n) const {
        return static_cast<std::uint16_t>(offset_ + n * stride_);
    }
    // Glyph n's character code: firstCode + n, or a supplement record's code byte.
    [[nodiscard]] std::uint8_t code(std::uint32_t n) const {
        return supplement() ? image_->readByte(recordAt(n))
                            : static_cast<std::uint8_t>(static_cast<std::uint32_t>(info_->firstCode) + n);
    }

    // The records of a supplement font of `glyphBytes` rows at `offset`, before the first code
    // of 0, counting only those wholly inside the window.
    [[nodiscard]] static std::uint32_t countSupplementRecords(const BiosImage& image, std::uint16_t offset,
                                                              int glyphBytes) {
        std::uint32_t count = 0;
        const std::uint32_t step = static_cast<std::uint32_t>(glyphBytes) + 1;
        for (std::uint32_t at = offset; at + step <= kWindowSize; at += step) {
            if (image.readByte(static_cast<std::uint16_t>(at)) == 0) break;
            ++count;
        }
        return count;
    }

private:
    const BiosImage* image_;
    const FontInfo* info_;
    std::uint16_t offset_;
    std::uint32_t rowsFrom_;  // a supplement record's rows follow its code byte
    std::uint32_t stride_;
};

// The records of a supplement font (a code byte and its glyph) before the first code of 0.
[[nodiscard]] inline std::uint32_t countSupplementRecords(const BiosImage& image, std::uint16_t offset,
                                                          int glyphBytes) {
    return FontGlyphs::countSupplementRecords(image, offset, glyphBytes);
}

}  // namespace kesta
