// The BIOS image: a 64 KB window over the loaded bytes. Every offset is
// 16-bit and wraps; bytes past the loaded ones read as 0 and cannot be
// written, so no access ever leaves the buffer, whatever an image holds.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "core/error_code.h"

namespace kesta {

class BinaryFile;
struct Directory;

inline constexpr std::uint32_t kWindowSize = 65536;
inline constexpr std::size_t kBlockSize = 1024;

struct BiosImage {
    std::unique_ptr<std::array<std::uint8_t, kWindowSize>> bytes =
        std::make_unique<std::array<std::uint8_t, kWindowSize>>();
    std::uint32_t loaded = 0;       // bytes of the window that hold image data
    std::uint16_t imageSize = 0;    // declared size; 0 stands for 64 KB
    std::int64_t biosFileSize = 0;  // the BIOS binary file's length
    bool legacyXmodeLayout = false;

    // A second image with the same bytes and facts, to patch while this one stays.
    [[nodiscard]] BiosImage copy() const {
        BiosImage other;
        *other.bytes = *bytes;
        other.loaded = loaded;
        other.imageSize = imageSize;
        other.biosFileSize = biosFileSize;
        other.legacyXmodeLayout = legacyXmodeLayout;
        return other;
    }

    [[nodiscard]] std::uint8_t readByte(std::uint16_t offset) const {
        return offset < loaded ? (*bytes)[offset] : 0;
    }
    [[nodiscard]] std::int8_t readSignedByte(std::uint16_t offset) const {
        return static_cast<std::int8_t>(readByte(offset));
    }
    [[nodiscard]] std::uint16_t readWord(std::uint16_t offset) const {
        return static_cast<std::uint16_t>(readByte(offset) |
                                          readByte(static_cast<std::uint16_t>(offset + 1)) << 8);
    }
    [[nodiscard]] bool writable(std::uint16_t offset) const { return offset < loaded; }
    // Stores a byte; false (and nothing stored) outside the loaded bytes.
    [[nodiscard]] bool writeByte(std::uint16_t offset, std::uint8_t value) {
        if (!writable(offset)) return false;
        (*bytes)[offset] = value;
        return true;
    }
    [[nodiscard]] bool writeWord(std::uint16_t offset, std::uint16_t value) {
        auto high = static_cast<std::uint16_t>(offset + 1);
        if (!writable(offset) || !writable(high)) return false;
        (*bytes)[offset] = static_cast<std::uint8_t>(value);
        (*bytes)[high] = static_cast<std::uint8_t>(value >> 8);
        return true;
    }
    // The text from `offset` up to (not including) the first NUL, or the
    // first CR or LF as well when `stopAtLineEnd`, at most `maxChars`
    // characters, and never past the end of the window.
    [[nodiscard]] std::string readText(std::uint16_t offset, bool stopAtLineEnd,
                                       std::size_t maxChars) const;
};

// Loads the whole 1024-byte blocks of a BIOS binary file, at most the 64 that
// fill the window: 14 when the file holds none, 16 when fewer could be read
// than it holds, 1 when the image does not start with AA55h.
[[nodiscard]] ErrorCode loadImageFile(BinaryFile& file, BiosImage& image);
// The same from a BIOS binary file's bytes in memory.
[[nodiscard]] ErrorCode loadImageBytes(std::span<const std::uint8_t> file, BiosImage& image);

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
