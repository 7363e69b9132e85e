// The BIOS image: a 64 KB window over the loaded bytes. Every offset is
// 16-bit and wraps; bytes past the loaded ones read as 0 and cannot be
// written, so no access ever leaves the buffer, whatever an image holds.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "core/error_code.h"

namespace kesta {

class BinaryFile;
class CauseSink;
class Platform;
struct Directory;

inline constexpr std::uint32_t kWindowSize = 65536;
inline constexpr std::size_t kBlockSize = 1024;

// Image byte 2 gives the image's size in 512-byte units; its top bit is not part of it.
inline constexpr std::uint16_t kSizeByteOffset = 2;
// The size that a size byte declares, kept to 16 bits: a byte of 80h (64 KB) or 00h gives 0.
[[nodiscard]] constexpr std::uint16_t declaredImageSize(std::uint8_t sizeByte) {
    constexpr std::uint8_t kSizeUnitsMask = 0x7F;
    constexpr unsigned kSizeUnit = 512;
    return static_cast<std::uint16_t>((sizeByte & kSizeUnitsMask) * kSizeUnit);
}
// A declared size as a count of bytes, in which 0 stands for 64 KB.
[[nodiscard]] constexpr std::uint32_t imageBytes(std::uint16_t imageSize) {
    return imageSize == 0 ? kWindowSize : imageSize;
}

// The bytes are private: every read and write goes through the accessors
// below, which keep to the loaded bytes.
struct BiosImage {
    std::uint16_t imageSize = 0;    // declared size (declaredImageSize); 0 stands for 64 KB
    std::int64_t biosFileSize = 0;  // the BIOS binary file's length
    bool legacyXmodeLayout = false;

    // A second image with the same bytes and facts, to patch while this one stays.
    [[nodiscard]] BiosImage copy() const {
        BiosImage other;
        *other.bytes_ = *bytes_;
        other.loaded_ = loaded_;
        other.imageSize = imageSize;
        other.biosFileSize = biosFileSize;
        other.legacyXmodeLayout = legacyXmodeLayout;
        return other;
    }

    // How many bytes of the window hold image data, and those bytes.
    [[nodiscard]] std::uint32_t loaded() const { return loaded_; }
    [[nodiscard]] std::span<const std::uint8_t> loadedBytes() const {
        return {bytes_->data(), loaded_};
    }
    // Loads the image: `fill` is given the whole window and returns how many
    // of its first bytes it filled (the rest read as 0).
    template <class Fill>
    void load(Fill&& fill) {
        loaded_ = 0;
        const std::size_t filled = fill(std::span<std::uint8_t, kWindowSize>(*bytes_));
        loaded_ = static_cast<std::uint32_t>(filled < kWindowSize ? filled : kWindowSize);
    }
    // Loads the first window's worth of `from`.
    void assign(std::span<const std::uint8_t> from);

    [[nodiscard]] std::uint8_t readByte(std::uint16_t offset) const {
        return offset < loaded_ ? (*bytes_)[offset] : 0;
    }
    [[nodiscard]] std::int8_t readSignedByte(std::uint16_t offset) const {
        return static_cast<std::int8_t>(readByte(offset));
    }
    [[nodiscard]] std::uint16_t readWord(std::uint16_t offset) const {
        return static_cast<std::uint16_t>(readByte(offset) |
                                          readByte(static_cast<std::uint16_t>(offset + 1)) << 8);
    }
    [[nodiscard]] bool writable(std::uint16_t offset) const { return offset < loaded_; }
    // Stores a byte; false (and nothing stored) outside the loaded bytes.
    [[nodiscard]] bool writeByte(std::uint16_t offset, std::uint8_t value) {
        if (!writable(offset)) return false;
        (*bytes_)[offset] = value;
        return true;
    }
    [[nodiscard]] bool writeWord(std::uint16_t offset, std::uint16_t value) {
        auto high = static_cast<std::uint16_t>(offset + 1);
        if (!writable(offset) || !writable(high)) return false;
        (*bytes_)[offset] = static_cast<std::uint8_t>(value);
        (*bytes_)[high] = static_cast<std::uint8_t>(value >> 8);
        return true;
    }
    // Stores a run of bytes from `offset` on; false (and nothing stored) unless
    // every one of them lies in the loaded bytes, without wrapping at 64 KB.
    [[nodiscard]] bool writeBytes(std::uint16_t offset, std::span<const std::uint8_t> from) {
        if (offset + from.size() > loaded_) return false;
        std::copy(from.begin(), from.end(), bytes_->begin() + offset);
        return true;
    }
    // The text from `offset` up to (not including) the first NUL, or the
    // first CR or LF as well when `stopAtLineEnd`, at most `maxChars`
    // characters, and never past the end of the window.
    [[nodiscard]] std::string readText(std::uint16_t offset, bool stopAtLineEnd,
                                       std::size_t maxChars) const;

private:
    std::unique_ptr<std::array<std::uint8_t, kWindowSize>> bytes_ =
        std::make_unique<std::array<std::uint8_t, kWindowSize>>();
    std::uint32_t loaded_ = 0;
};

// Loads the whole 1024-byte blocks of a BIOS binary file, at most the 64 that
// fill the window: 14 when the file holds none, 16 when fewer could be read
// than it holds, 1 when the image does not start with AA55h.
[[nodiscard]] ErrorCode loadImageFile(BinaryFile& file, BiosImage& image);
// The same from a BIOS binary file's bytes in memory.
[[nodiscard]] ErrorCode loadImageBytes(std::span<const std::uint8_t> file, BiosImage& image);
// The image of the video ROM at `segment`, read in place: 14 when it cannot be read.
[[nodiscard]] ErrorCode loadImageRom(Platform& platform, std::uint16_t segment, BiosImage& image,
                                     CauseSink& causes);

// What the image is read for: an import rewrites the checksum byte, so it
// must lie among the loaded bytes.
enum class ImageUse { exportData, importData };

// Validates a loaded image (its declared size and the maker signature) and
// builds its OEM data directory.
[[nodiscard]] ErrorCode readImageDirectory(BiosImage& image, Directory& dir, ImageUse use);

// 0 when the maker signature occurs in the image, else 2.
[[nodiscard]] ErrorCode findMakerSignature(const BiosImage& image);

// Sets legacyXmodeLayout from the version text at the given offset.
void identifyVersion(BiosImage& image, std::uint16_t versionTextOffset);

}  // namespace kesta
