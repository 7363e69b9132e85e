#include "bios/write_back.h"

#include "bios/image.h"
#include "core/progress.h"
#include "platform/platform.h"

namespace kesta {

namespace {

constexpr std::uint16_t kConfiguredMarkOffset = 56;
constexpr std::uint8_t kConfiguredBit = 0x80;

bool writtenChecksumHolds(std::span<const std::uint8_t> written, const void* context) {
    return checksumHolds(written, static_cast<const BiosImage*>(context)->imageSize);
}

}  // namespace

bool checksumHolds(std::span<const std::uint8_t> bytes, std::uint16_t imageSize) {
    std::uint32_t last = static_cast<std::uint16_t>(imageSize - 1);
    if (last >= bytes.size()) return false;
    std::uint8_t sum = 0;
    for (std::uint32_t i = 0; i <= last; ++i) sum = static_cast<std::uint8_t>(sum + bytes[i]);
    return sum == 0;
}

void markConfigured(BiosImage& image) {
    (void)image.writeByte(kConfiguredMarkOffset, static_cast<std::uint8_t>(
                                                     image.readByte(kConfiguredMarkOffset) |
                                                     kConfiguredBit));
}

bool configuredMarkSet(const BiosImage& image) {
    return (image.readByte(kConfiguredMarkOffset) & kConfiguredBit) != 0;
}

void fixChecksum(BiosImage& image) {
    auto last = static_cast<std::uint16_t>(image.imageSize - 1);
    std::uint8_t sum = 0;
    for (std::uint32_t i = 0; i < last; ++i)
        sum = static_cast<std::uint8_t>(sum + image.readByte(static_cast<std::uint16_t>(i)));
    (void)image.writeByte(last, static_cast<std::uint8_t>(0 - sum));
}

ErrorCode writeBackImage(BiosImage& image, BinaryFile& file, Platform& platform,
                         Progress& progress) {
    markConfigured(image);
    fixChecksum(image);
    progress.show(-1, 90);
    // The loaded blocks go back as patched; the rest of the file is kept.
    std::span<const std::uint8_t> head(image.bytes->data(), image.loaded);
    if (!file.replaceContents(head, platform, writtenChecksumHolds, &image)) return err::writeFailed;
    return err::ok;
}

}  // namespace kesta
