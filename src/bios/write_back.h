// Writing an imported image back: the configured mark, the checksum, and the
// replacement of the BIOS binary file's contents.
#pragma once

#include <cstdint>
#include <span>

#include "core/error_code.h"

namespace kesta {

struct BiosImage;
class BinaryFile;
class Platform;
class Progress;

void markConfigured(BiosImage& image);
// Whether the image carries the mark that markConfigured sets.
[[nodiscard]] bool configuredMarkSet(const BiosImage& image);
void fixChecksum(BiosImage& image);
// Both, as the image is written back: the mark first, since it counts in the checksum.
void sealImage(BiosImage& image);
// The low 8 bits of the sum of the image's first `count` bytes as readByte() reads them: those
// past the loaded bytes as 0, the offsets wrapping at 64 KB.
[[nodiscard]] std::uint8_t imageByteSum(const BiosImage& image, std::uint32_t count);
// Whether the bytes 0 .. imageSize - 1 (65535 for a 64 KB image) add up to 0.
[[nodiscard]] bool checksumHolds(std::span<const std::uint8_t> bytes, std::uint16_t imageSize);

// Marks the image, repairs its checksum and replaces the file's contents with
// the loaded blocks, keeping the rest of the file: 18 when that fails, and
// the file is left as it was.
[[nodiscard]] ErrorCode writeBackImage(BiosImage& image, BinaryFile& file, Platform& platform,
                                       Progress& progress);

}  // namespace kesta
