/*
 * Fills a BiosImage from a file, from bytes in memory or from the video ROM, then validates it and
 * builds its directory. The loaders go through BiosImage::load, which records how many bytes are
 * real. readImageDirectory comes second: it derives imageSize from the loaded bytes, and the
 * signature search depends on that size. The first failure ends the sequence with its error code.
 */
#include "bios/image.h"

#include <algorithm>
#include <span>

#include "bios/directory.h"
#include "platform/platform.h"

namespace kesta {

namespace {

constexpr std::string_view kMakerSignature = "Movara";
constexpr std::size_t kVersionTextChars = 199;

struct KnownVersion {
    std::string_view text;
};
constexpr KnownVersion kKnownVersionTexts[] = {
    {"MV-RX2210/RX2140 VGA BIOS Version 1.01"},
    {"MV-RX2210/RX2140 VGA BIOS Version 1.02"},
    {"MV-RX2210 VGA BIOS Version 2.10"},
    {"MV-RX2220 VGA BIOS Version 1.10"},
};

constexpr std::uint16_t kRomSignature = 0xAA55;
constexpr std::size_t kWindowBlocks = kWindowSize / kBlockSize;

// The blocks that a file of `fileSize` bytes holds whole, as many as the window takes.
std::size_t wantedBlocks(std::int64_t fileSize) {
    // The division drops a trailing partial block: a file of 1500 bytes counts as 1 block, one of
    // 1000 bytes as none.
    auto blocks = static_cast<std::size_t>(fileSize / static_cast<std::int64_t>(kBlockSize));
    return std::min(blocks, kWindowBlocks);
}

ErrorCode checkLoaded(const BiosImage& image, std::size_t got, std::size_t wanted) {
    // Tested first, because a file without a whole block has both counts at 0 and would pass the
    // next test.
    if (got == 0) return err::biosFileRead;
    if (got < wanted) return err::biosFileSize;
    if (image.readWord(0) != kRomSignature) return err::notBiosBinary;
    return err::ok;
}

}  // namespace

ErrorCode loadImageFile(BinaryFile& file, BiosImage& image) {
    // Keeps the file's full length, even where only its first 64 KB enter the window.
    image.biosFileSize = file.size();
    const std::size_t wanted = wantedBlocks(image.biosFileSize);
    std::size_t got = 0;
    image.load([&](std::span<std::uint8_t> window) {
        got = file.readBlocks(window, kBlockSize, wanted);
        return got * kBlockSize;
    });
    return checkLoaded(image, got, wanted);
}

ErrorCode loadImageBytes(std::span<const std::uint8_t> file, BiosImage& image) {
    image.biosFileSize = static_cast<std::int64_t>(file.size());
    const std::size_t wanted = wantedBlocks(image.biosFileSize);
    image.assign(file.first(wanted * kBlockSize));
    // The bytes are already in memory, so no read can fall short; only the tests for no block and
    // for the ROM signature can fail here.
    return checkLoaded(image, wanted, wanted);
}

ErrorCode loadImageRom(Platform& platform, std::uint16_t segment, BiosImage& image, CauseSink& causes) {
    bool read = false;
    image.load([&](std::span<std::uint8_t> window) {
        read = platform.readRom(segment, window, causes);
        // A failed read reports 0 bytes, so whatever it left in the window reads as 0.
        return read ? window.size() : 0;
    });
    return read ? err::ok : err::biosFileRead;
}

void BiosImage::assign(std::span<const std::uint8_t> from) {
    load([from](std::span<std::uint8_t> window) {
        const std::size_t n = std::min(from.size(), window.size());
        std::copy_n(from.begin(), n, window.begin());
        return n;
    });
}

std::string BiosImage::readText(std::uint16_t offset, bool stopAtLineEnd,
                                std::size_t maxChars) const {
    std::string text;
    // The counter is 32 bits wide so that it can reach 65536 and end the loop; a 16-bit one would
    // wrap to 0.
    for (std::uint32_t at = offset; at < kWindowSize && text.size() < maxChars; ++at) {
        auto c = static_cast<char>(readByte(static_cast<std::uint16_t>(at)));
        if (c == '\0') break;
        if (stopAtLineEnd && (c == '\r' || c == '\n')) break;
        text.push_back(c);
    }
    return text;
}

ErrorCode findMakerSignature(const BiosImage& image) {
    // For a declared size of 0 (64 KB) the cast wraps the negative difference to 65530, so the
    // search still covers the large image.
    auto bound = static_cast<std::uint16_t>(image.imageSize - kMakerSignature.size());
    for (std::uint32_t i = 0; i < bound; ++i) {
        bool equal = true;
        for (std::size_t k = 0; k < kMakerSignature.size() && equal; ++k)
            equal = image.readByte(static_cast<std::uint16_t>(i + k)) ==
                    static_cast<std::uint8_t>(kMakerSignature[k]);
        if (equal) return err::ok;
    }
    return err::notMovaraBios;
}

void identifyVersion(BiosImage& image, std::uint16_t versionTextOffset) {
    // A NUL ends the text for the comparison as well as a CR or LF does.
    std::string version = image.readText(versionTextOffset, true, kVersionTextChars);
    // Cleared first, so that a flag from an earlier image does not survive. A known text needs to
    // match only the beginning of the version line.
    image.legacyXmodeLayout = false;
    for (const KnownVersion& known : kKnownVersionTexts)
        if (version.starts_with(known.text)) image.legacyXmodeLayout = true;
}

ErrorCode readImageDirectory(BiosImage& image, Directory& dir, ImageUse use) {
    image.imageSize = declaredImageSize(image.readByte(kSizeByteOffset));
    // The cast turns a size of 0 into a last offset of 65535, so such an import needs all 64 KB
    // loaded.
    if (use == ImageUse::importData &&
        static_cast<std::uint16_t>(image.imageSize - 1) >= image.loaded())
        return err::biosFileSize;
    if (findMakerSignature(image) != err::ok) return err::notMovaraBios;

    // Starts from an empty directory, so nothing from an earlier image remains. The version text's
    // offset is read from it after locateOemData has run.
    dir = Directory {};
    locateOemData(image, dir);
    identifyVersion(image, dir.versionTextOffset);
    if (ErrorCode rc = readOemDirectory(image, dir); rc != err::ok) return rc;
    return collectXmodeNumbers(image, dir);
}

}  // namespace kesta
