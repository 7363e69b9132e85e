/*
 * Seals an image in memory and puts its loaded bytes back into the file. Sealing sets the
 * configured bit, then chooses the image's last byte so that all its bytes add up to 0 modulo 256.
 * The same sum test is handed to the file replacement as its check.
 */
#include "bios/write_back.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "bios/image.h"
#include "core/byte_block.h"
#include "core/progress.h"
#include "platform/platform.h"

namespace kesta {

namespace {

constexpr std::uint16_t kConfiguredMarkOffset = 56;
constexpr std::uint8_t kConfiguredBit = 0x80;

// The low 8 bits of the sum of the bytes.
std::uint8_t byteSum(std::span<const std::uint8_t> bytes) {
    return ByteBlock::lowByteOfSum(bytes.data(), bytes.size());
}

bool writtenChecksumHolds(std::span<const std::uint8_t> written, const void* context) {
    return checksumHolds(written, static_cast<const BiosImage*>(context)->imageSize);
}

}  // namespace

std::uint8_t imageByteSum(const BiosImage& image, std::uint32_t count) {
    std::uint8_t sum = 0;
    // Each window starts again at the image's first byte, which is how the offsets wrap; bytes
    // past the loaded ones add nothing.
    for (std::uint32_t from = 0; from < count; from += kWindowSize) {
        const std::uint32_t part = std::min(count - from, kWindowSize);
        sum = static_cast<std::uint8_t>(sum + byteSum(image.loadedBytes().first(std::min(part, image.loaded()))));
    }
    return sum;
}

bool checksumHolds(std::span<const std::uint8_t> bytes, std::uint16_t imageSize) {
    // An imageSize of 0 wraps to a last offset of 65535; held in 32 bits, last + 1 is then 65536,
    // not 0.
    std::uint32_t last = static_cast<std::uint16_t>(imageSize - 1);
    if (last >= bytes.size()) return false;
    return byteSum(bytes.first(last + 1)) == 0;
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
    // The bytes before the checksum byte; those past the loaded ones read as 0.
    auto last = static_cast<std::uint16_t>(image.imageSize - 1);
    // The old checksum byte is left out of the sum. A sum of 35h, for example, stores CBh, and the
    // two make 100h, whose low byte is 0.
    const std::uint8_t sum = imageByteSum(image, last);
    (void)image.writeByte(last, static_cast<std::uint8_t>(0 - sum));
}

void sealImage(BiosImage& image) {
    markConfigured(image);
    fixChecksum(image);
}

ErrorCode writeBackImage(BiosImage& image, BinaryFile& file, Platform& platform,
                         Progress& progress) {
    // Changes the caller's image, which stays sealed even if the write fails.
    sealImage(image);
    progress.showProgress(-1, 90);
    // The loaded blocks go back as patched; the rest of the file is kept.
    std::span<const std::uint8_t> head = image.loadedBytes();
    if (!file.replaceContents(head, platform, writtenChecksumHolds, &image)) return err::writeFailed;
    return err::ok;
}

}  // namespace kesta
