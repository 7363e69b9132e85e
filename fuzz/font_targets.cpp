// The fuzz target of kesta-fonts' font files: the input read as a PSF, BDF or raw font for each
// font of the sample image, and a font it gives laid over that font. Whatever the input: the
// reading ends with a font or a reason, every glyph it gives is as high as the file says, and
// a load keeps the font's number of glyphs and each glyph's height. The sample's own fonts
// written in each format read back as themselves.
#include <string>

#include "bios/catalogue.h"
#include "bios/directory.h"
#include "bios/image.h"
#include "font_formats.h"
#include "font_set.h"
#include "targets.h"

namespace kesta::fuzz {

namespace {

const fonts::FontSet& sampleFonts() {
    static const fonts::FontSet fonts = [] {
        BiosImage image;
        Directory dir;
        fonts::FontSet out;
        if (loadImageBytes(sampleImage(), image) == err::ok &&
            readImageDirectory(image, dir, ImageUse::exportData) == err::ok)
            out = fonts::readImageFonts(image, dir);
        return out;
    }();
    return fonts;
}

Finding readBack(const fonts::FontSet& fonts) {
    for (std::size_t i = 0; i < kFontCount; ++i) {
        if (!fonts[i].present || fonts[i].glyphs.empty()) continue;
        for (fonts::FontFormat format : {fonts::FontFormat::psf, fonts::FontFormat::bdf, fonts::FontFormat::raw}) {
            if (format == fonts::FontFormat::raw && !fonts::rawRefusal(i).empty()) continue;
            const std::string bytes = fonts::fontFileBytes(format, i, fonts[i], "SAMPLE");
            fonts::FontFile file;
            fonts::LoadPlan plan;
            const std::span<const std::uint8_t> view(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
            if (!fonts::readFontFile(view, i, file).empty() || !fonts::planFontLoad(file, i, fonts[i], plan).empty() ||
                plan.after.glyphs != fonts[i].glyphs || !plan.keptCodes.empty())
                return std::string(FontInfoTable[i].fontKeyword) + " does not read back as itself";
        }
    }
    return {};
}

}  // namespace

Finding fontFiles(std::span<const std::uint8_t> input) {
    const fonts::FontSet& fonts = sampleFonts();
    static const Finding written = readBack(fonts);
    if (!written.empty()) return written;
    for (std::size_t i = 0; i < kFontCount; ++i) {
        fonts::FontFile file;
        const std::string refusal = fonts::readFontFile(input, i, file);
        if (!refusal.empty()) continue;
        if (file.height <= 0 || file.width <= 0 || file.width > 8) return "a font of glyphs " + std::to_string(file.width) + " x " + std::to_string(file.height);
        for (const fonts::FileGlyph& g : file.glyphs)
            if (g.rows.size() != static_cast<std::size_t>(file.height)) return "a glyph of another height than its font's";
        if (!fonts[i].present) continue;
        fonts::LoadPlan plan;
        if (!fonts::planFontLoad(file, i, fonts[i], plan).empty()) continue;
        if (plan.after.glyphs.size() != fonts[i].glyphs.size()) return "a load changed the number of glyphs";
        for (const fonts::Glyph& g : plan.after.glyphs)
            if (g.rows.size() != static_cast<std::size_t>(FontInfoTable[i].glyphBytes)) return "a load changed a glyph's height";
        if (plan.changed + plan.keptCodes.size() > plan.after.glyphs.size()) return "a load counted more glyphs than the font holds";
    }
    return {};
}

}  // namespace kesta::fuzz
