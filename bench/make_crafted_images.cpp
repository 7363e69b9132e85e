// make_crafted_images: writes the hostile images whose exports the benchmark measures, to show
// how large a data file a crafted image can make.
//
//   make_crafted_images DIRECTORY
//
// writes into DIRECTORY:
//   WRAPPING.BIN  4 KB: 19 register groups of layout kind 0Ch with 127 entries each and the
//                 register count word FFFFh, whose reads wrap round the window again and again.
//                 The directory refuses it (status 20).
//   BOUND.BIN     64 KB: 19 register groups of 127 entries of 516 registers, the most register
//                 values that a group of 127 entries may hold (127 x 516 <= 65,536).
//   LARGEST.BIN   64 KB: every part at its largest: 26 OEM item entries of 65,535 binary words,
//                 19 register groups of 127 entries with 255 header bytes and 516 registers,
//                 20-character names for the 14 further groups, 255 extended parameter
//                 entries, the seven full fonts, and both supplement fonts running to the end of
//                 the window.
//
// The tables overlap: every one of them reads the same pseudo-random bytes, none of them 0, from
// 1000h to the end of the window. Prints nothing on success; on failure a message on standard
// error and exit status 1.

#include "image_builder.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace {

using kesta::build::GroupRecord;
using kesta::build::ImageBuilder;
namespace item = kesta::build::item;

constexpr std::uint16_t kData = 0x1000;  // where every table's values start
constexpr std::uint8_t kEntries = 127;   // the largest entry count a record can give
constexpr std::uint16_t kRegisters = 516;  // 127 x 516 = 65,532 register values
constexpr std::size_t kGroups = 19;        // the slots an export can fill, one left free
constexpr std::uint8_t kCountInRecord = 0x0D;  // layout kind 0Ch, exported

std::vector<GroupRecord> groups(std::uint8_t xmodeFlags, std::uint16_t xmodeList,
                                std::uint8_t headerBytes, std::uint16_t registers) {
    std::vector<GroupRecord> records;
    const bool xmodeCounted = (xmodeFlags & kesta::build::kLayoutMask) == 0x0C;
    records.push_back({.name = "XMODE", .flags = xmodeFlags,
                       .headerBytes = std::max<std::uint8_t>(headerBytes, 15),  // its named fields
                       .entryCount = kEntries,
                       .listOrCount = xmodeCounted ? registers : xmodeList, .valueTable = kData,
                       .modeCount = 255});
    for (const char* name : {"PANEL", "UNLOCK", "HW", "POST"})
        records.push_back({.name = name, .flags = kCountInRecord,
                           .headerBytes = std::max<std::uint8_t>(headerBytes, 10),
                           .entryCount = kEntries, .listOrCount = registers, .valueTable = kData});
    for (std::size_t i = records.size(); i < kGroups; ++i) {
        std::string name = "FURTHER_REGISTERS_" + std::to_string(10 + i);  // 20 characters
        records.push_back({.name = name, .flags = kCountInRecord, .headerBytes = headerBytes,
                           .entryCount = kEntries, .listOrCount = registers, .valueTable = kData});
    }
    return records;
}

// Bytes from 1000h to the window's end that are never 0, so that no walk stops early.
void fillData(ImageBuilder& b) {
    std::uint32_t state = 0x2545F491u;
    for (std::size_t at = kData; at < b.fileSize(); ++at) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        b.byte(at, static_cast<std::uint8_t>(1 + (state >> 11) % 255));
    }
}

ImageBuilder wrapping() {
    ImageBuilder b(4096);
    b.groupTable(groups(kCountInRecord, 0, 0, 0xFFFF));
    b.parameterBlock(b.layout().standardParm, b.layout().extendedParm, kEntries);
    return b;
}

ImageBuilder bound() {
    ImageBuilder b(65536);
    b.sizeByte(0x80);
    fillData(b);
    b.groupTable(groups(kCountInRecord, 0, 0, kRegisters));
    b.parameterBlock(b.layout().standardParm, kData, kEntries);
    return b;
}

ImageBuilder largest() {
    ImageBuilder b(65536);
    b.sizeByte(0x80);
    fillData(b);
    std::vector<kesta::build::ItemEntry> items(26, {item::BIN_WORD, kData, 0xFFFF});
    b.itemTable(items);
    // XMODE carries the mode count byte (255 extended parameter entries), which layout kind 0Ch
    // cannot: a split 04h table whose register count is stored before its list.
    constexpr std::uint16_t kXmodeList = 0x0F01;
    b.word(kXmodeList - 1u, kRegisters);
    b.groupTable(groups(0x65, kXmodeList, 255, kRegisters));
    b.parameterBlock(kData, kData, kEntries);
    constexpr std::uint16_t f = kData;
    b.fontOffsets({f, f, f, f, f, f, f, f, f});
    return b;
}

bool write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_crafted_images DIRECTORY\n");
        return 1;
    }
    const std::string dir = argv[1];
    try {
        for (const auto& [name, image] : {std::pair {"WRAPPING.BIN", wrapping()},
                                          std::pair {"BOUND.BIN", bound()},
                                          std::pair {"LARGEST.BIN", largest()}}) {
            if (!write(dir + "/" + name, image.build())) {
                std::fprintf(stderr, "make_crafted_images: cannot write %s/%s\n", dir.c_str(), name);
                return 1;
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_crafted_images: %s\n", e.what());
        return 1;
    }
    return 0;
}
