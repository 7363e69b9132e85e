#include "bios/image.h"

#include <algorithm>
#include <span>

#include "driver/context.h"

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

ErrorCode openDataFile(Context& ctx) {
    RunState& run = ctx.run;
    if (run.runMode == importToFile) {
        run.dataIn = TextInput::open(run.dataFileName);
        return run.dataIn ? err::ok : err::dataFileOpen;
    }
    // An export never writes over the BIOS binary file it reads.
    std::string other = run.runMode == exportFromFile ? run.biosFileName : std::string();
    auto result = TextOutput::open(run.dataFileName, other, run.dataOut);
    return result == TextOutput::OpenResult::ok ? err::ok : err::dataFileOpen;
}

}  // namespace

ErrorCode loadImageFile(Context& ctx) {
    RunState& run = ctx.run;
    BiosImage& image = ctx.image;
    run.biosFile = BinaryFile::open(run.biosFileName, run.runMode == importToFile);
    if (!run.biosFile) return err::biosFileOpen;
    image.biosFileSize = run.biosFile->size();
    // Whole 1024-byte blocks are loaded; the window holds at most 64 of them.
    auto blocks = static_cast<std::size_t>(image.biosFileSize / static_cast<std::int64_t>(kBlockSize));
    std::size_t wanted = std::min(blocks, kWindowSize / kBlockSize);
    std::size_t got = run.biosFile->readBlocks(*image.bytes, kBlockSize, wanted);
    if (got == 0) return err::biosFileRead;
    image.loaded = static_cast<std::uint32_t>(got * kBlockSize);
    if (got < wanted) return err::biosFileSize;
    if (image.readWord(0) != 0xAA55) return err::notBiosBinary;
    return err::ok;
}

std::string BiosImage::readText(std::uint16_t offset, bool stopAtLineEnd,
                                std::size_t maxChars) const {
    std::string text;
    for (std::uint32_t at = offset; at < kWindowSize && text.size() < maxChars; ++at) {
        auto c = static_cast<char>(readByte(static_cast<std::uint16_t>(at)));
        if (c == '\0') break;
        if (stopAtLineEnd && (c == '\r' || c == '\n')) break;
        text.push_back(c);
    }
    return text;
}

ErrorCode findMakerSignature(const BiosImage& image) {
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
    image.legacyXmodeLayout = false;
    for (const KnownVersion& known : kKnownVersionTexts)
        if (version.starts_with(known.text)) image.legacyXmodeLayout = true;
}

ErrorCode loadBiosImage(Context& ctx) {
    RunState& run = ctx.run;
    BiosImage& image = ctx.image;
    if (run.runMode != exportFromFile && run.runMode != importToFile &&
        run.runMode != exportFromRom)
        return err::unrecognized;

    if (ErrorCode rc = openDataFile(ctx); rc != err::ok) return rc;
    if (run.runMode == exportFromRom) {
        if (!ctx.platform.readRom(run.romSegment, *image.bytes)) return err::biosFileRead;
        image.loaded = kWindowSize;
    } else if (ErrorCode rc = loadImageFile(ctx); rc != err::ok) {
        return rc;
    }
    return readImageDirectory(ctx);
}

ErrorCode readImageDirectory(Context& ctx) {
    const RunState& run = ctx.run;
    BiosImage& image = ctx.image;
    image.imageSize = static_cast<std::uint16_t>((image.readByte(2) & 0x7F) * 512);
    // An import rewrites the checksum byte, so it must be one of the loaded bytes.
    if (run.runMode == importToFile &&
        static_cast<std::uint16_t>(image.imageSize - 1) >= image.loaded)
        return err::biosFileSize;
    if (findMakerSignature(image) != err::ok) return err::notMovaraBios;

    ctx.imp = ImportState {};
    ctx.progress.stageIndex = 0;

    locateOemData(image, ctx.dir);
    identifyVersion(image, ctx.dir.versionTextOffset);
    if (ErrorCode rc = readOemDirectory(image, ctx.dir); rc != err::ok) return rc;
    return collectXmodeNumbers(image, ctx.dir);
}

}  // namespace kesta
