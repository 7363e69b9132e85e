#include "bios/write_back.h"

#include <span>

#include "driver/context.h"

namespace kesta {

namespace {

constexpr std::uint16_t kConfiguredMarkOffset = 56;

// The image's bytes 0 .. imageSize - 1 (65535 for a 64 KB image) of the
// written file must add up to 0.
bool checksumHolds(std::span<const std::uint8_t> written, const void* context) {
    const auto& image = *static_cast<const BiosImage*>(context);
    std::uint32_t last = static_cast<std::uint16_t>(image.imageSize - 1);
    if (last >= written.size()) return false;
    std::uint8_t sum = 0;
    for (std::uint32_t i = 0; i <= last; ++i) sum = static_cast<std::uint8_t>(sum + written[i]);
    return sum == 0;
}

}  // namespace

void markConfigured(BiosImage& image) {
    (void)image.writeByte(kConfiguredMarkOffset,
                          static_cast<std::uint8_t>(image.readByte(kConfiguredMarkOffset) | 0x80));
}

void fixChecksum(BiosImage& image) {
    auto last = static_cast<std::uint16_t>(image.imageSize - 1);
    std::uint8_t sum = 0;
    for (std::uint32_t i = 0; i < last; ++i)
        sum = static_cast<std::uint8_t>(sum + image.readByte(static_cast<std::uint16_t>(i)));
    (void)image.writeByte(last, static_cast<std::uint8_t>(0 - sum));
}

ErrorCode writeBackImage(Context& ctx) {
    BiosImage& image = ctx.image;
    markConfigured(image);
    fixChecksum(image);
    showProgress(ctx, -1, 90);
    // The loaded blocks go back as patched; the rest of the file is kept.
    std::span<const std::uint8_t> head(image.bytes->data(), image.loaded);
    if (!ctx.run.biosFile->replaceContents(head, ctx.platform, checksumHolds, &image))
        return err::writeFailed;
    return err::ok;
}

}  // namespace kesta
