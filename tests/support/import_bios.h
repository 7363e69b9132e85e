// BIOS images with every kind of OEM data, for the import tests: values of every item type,
// register groups in every table layout, both parameter tables and fonts of every kind. Value,
// register and glyph bytes come from a fixed pseudo-random sequence, so that a value patched
// one byte off, or a byte written that should have been left alone, shows in a comparison.
//
// The builder records where it put each structure (BuiltBios), so that a test can name the
// bytes an edit must reach without working the layout out again.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "image_builder.h"

namespace kesta::test {

// One OEM item table entry. STRING entries store `text` (shorter than count) when it is given,
// or a text of their own; offset 0 places the values in the free area.
struct ItemSpec {
    std::uint8_t type = 0;
    std::uint16_t count = 0;
    std::string text{};
    std::uint16_t offset = 0;
};

// One register group record and its table. Inline tables with header bytes keep their register
// count in the image (flag 40h), as do 1Ch tables; the other tables are counted by walking them.
struct GroupSpec {
    std::string name;
    std::uint8_t kind = 0x00;  // the layout kind (flags & 9Ch)
    bool split = false;        // a shared register list and a separate value table
    std::uint8_t headerBytes = 0;
    std::uint8_t entries = 1;
    std::uint16_t registers = 3;
    bool exported = true;
};

// The XMODE record every group table starts with, here without entries and not exported.
inline GroupSpec noXmodeEntries() {
    return {.name = "XMODE",
            .kind = 0x0C,
            .split = true,
            .headerBytes = 15,
            .entries = 0,
            .registers = 0,
            .exported = false};
}

inline constexpr std::size_t kFonts = 9;
enum FontIndex : std::size_t { f8x14n, f8x8, f8x8h, f8x14s, f8x16n, f8x16s, f8x16b, f8x19n, f8x19b };
inline constexpr std::array<int, kFonts> kGlyphCount = {256, 128, 128, 0, 256, 0, 256, 256, 256};
inline constexpr std::array<int, kFonts> kGlyphRows = {14, 8, 8, 14, 16, 16, 16, 19, 19};

struct BiosSpec {
    std::size_t fileSize = 32768;
    std::vector<ItemSpec> items;
    std::vector<GroupSpec> groups;  // XMODE first; empty keeps the builder's XMODE record
    std::array<bool, kFonts> fonts{true, true, true, true, true, true, true, true, true};
    int records8x14s = 3;  // supplement font records
    int records8x16s = 0;
    bool singleChip = false;  // a chip list of one name: strings live behind the version text
    std::uint32_t seed = 1;
};

struct RegisterPlace {
    std::uint16_t port = 0, index = 0, mask = 0, value = 0;  // 0: the part is absent
};
struct EntryPlace {
    std::uint16_t start = 0;  // the entry's first header byte
    std::vector<RegisterPlace> registers;
};
struct GroupPlace {
    std::vector<EntryPlace> entries;
};

struct BuiltBios {
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint16_t> items;  // where each ItemSpec's values (or text) lie
    std::vector<GroupPlace> groups;
    std::array<std::uint16_t, kFonts> fonts{};
    std::uint16_t standardParm = 0;
    std::uint16_t extendedParm = 0;
};

namespace detail {

class Random {
public:
    explicit Random(std::uint32_t seed) : state_(seed != 0 ? seed : 1) {}
    std::uint8_t byte() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<std::uint8_t>(state_ >> 11);
    }
    std::uint8_t nonZero() {
        for (;;)
            if (std::uint8_t b = byte(); b != 0) return b;
    }
    template <std::size_t N>
    auto pick(const std::array<std::uint16_t, N>& from) {
        return from[byte() % N];
    }

private:
    std::uint32_t state_;
};

inline constexpr std::array<std::uint16_t, 5> kPorts = {0x3C4, 0x3D4, 0x3CE, 0x3B4, 0x3C0};
inline constexpr std::array<std::uint16_t, 4> kPortBytes = {0xC4, 0xD4, 0xCE, 0xC0};

// Bytes per register record: inline, and in a split table's shared list.
inline int inlineRecordBytes(std::uint8_t kind) {
    switch (kind) {
        case 0x00:
            return 3;
        case 0x04:
        case 0x08:
            return 2;
        case 0x10:
            return 5;
        case 0x14:
        case 0x18:
            return 4;
        default:
            throw std::logic_error("layout kind has no inline form here");
    }
}
inline int listRecordBytes(std::uint8_t kind) {
    switch (kind) {
        case 0x00:
            return 2;
        case 0x04:
        case 0x08:
            return 1;
        case 0x10:
            return 4;
        case 0x14:
        case 0x18:
            return 3;
        case 0x80:
            return 2;
        default:
            throw std::logic_error("layout kind has no register list");
    }
}
inline bool hasMask(std::uint8_t kind) {
    return kind == 0x00 || kind == 0x10;
}
inline bool hasPortWord(std::uint8_t kind) {
    return kind == 0x10 || kind == 0x14 || kind == 0x18;
}

class Placer {
public:
    Placer(build::ImageBuilder& image, Random& random) : image_(image), random_(random) {}

    std::uint16_t take(std::size_t size) {
        std::size_t at = next_;
        next_ += size;
        if (next_ >= image_.imageSize() - 1 || next_ > image_.fileSize())
            throw std::length_error("the image has no room for the structures asked for");
        return static_cast<std::uint16_t>(at);
    }
    void randomBytes(std::size_t at, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) image_.byte(at + i, random_.byte());
    }

private:
    build::ImageBuilder& image_;
    Random& random_;
    std::size_t next_ = build::kFreeArea;
};

inline std::string defaultText(bool named, std::size_t number) {
    return named ? std::string("KESTA test BIOS\r\nSign-on line 2\r\n")
                 : "Other text " + std::to_string(number);
}

inline void placeItems(const BiosSpec& spec, build::ImageBuilder& image, Placer& placer, Random& random,
                       BuiltBios& out) {
    std::vector<build::ItemEntry> entries;
    std::size_t strings = 0;
    for (const ItemSpec& item : spec.items) {
        const bool word = item.type == build::item::BIN_WORD || item.type == build::item::DEC_WORD ||
                          item.type == build::item::HEX_WORD;
        const std::size_t size = word ? 2u * item.count : item.count;
        std::uint16_t at = item.offset != 0 ? item.offset : placer.take(size);
        const bool inFile = at + size <= image.fileSize();
        if (item.type == build::item::STRING && item.count != 0) {
            std::string text = item.text.empty() ? defaultText(strings == 0, strings) : item.text;
            ++strings;
            if (text.size() >= item.count) throw std::logic_error("string does not fit its entry");
            std::uint16_t textAt = at;
            if (spec.singleChip) textAt = image.layout().versionText + 160;
            if (inFile) placer.randomBytes(at, size);
            image.text(textAt, text);
            out.items.push_back(textAt);
        } else {
            if (inFile) {
                placer.randomBytes(at, size);
                if (item.type == build::item::Y_OR_N)  // only 00h and 01h come back as they were
                    for (std::size_t i = 0; i < size; ++i) image.byte(at + i, random.byte() & 1);
            }
            out.items.push_back(at);
        }
        entries.push_back({item.type, at, item.count});
    }
    image.itemTable(entries);
}

inline void writePort(build::ImageBuilder& image, Random& random, std::uint16_t at) {
    image.word(at, random.pick(kPorts));
}

inline GroupPlace placeGroup(const GroupSpec& g, build::ImageBuilder& image, Placer& placer, Random& random,
                             build::GroupRecord& record) {
    const std::size_t f = g.headerBytes, n = g.registers, e = g.entries;
    record = {.name = g.name,
              .flags = static_cast<std::uint8_t>(g.kind | (g.exported ? build::kExported : 0)),
              .headerBytes = g.headerBytes,
              .entryCount = g.entries};
    GroupPlace place;
    auto storedCount = [&]() {
        // The count word lies at L - 1.
        std::uint16_t at = placer.take(2);
        image.word(at, static_cast<std::uint16_t>(n));
        record.flags |= build::kStoredCount;
        return static_cast<std::uint16_t>(at + 1);
    };
    if (g.kind == 0x0C) {
        const std::uint16_t v = placer.take(e * (f + n));
        placer.randomBytes(v, e * (f + n));
        record.listOrCount = static_cast<std::uint16_t>(n);
        record.valueTable = v;
        for (std::size_t j = 0; j < e; ++j) {
            EntryPlace entry{static_cast<std::uint16_t>(v + j * (f + n)), {}};
            for (std::size_t k = 0; k < n; ++k)
                entry.registers.push_back({0, 0, 0, static_cast<std::uint16_t>(entry.start + f + k)});
            place.entries.push_back(entry);
        }
        return place;
    }
    if (g.kind == 0x1C) {
        record.listOrCount = storedCount();
        const std::uint16_t v = placer.take(e * (f + 3 * n));
        record.valueTable = v;
        for (std::size_t j = 0; j < e; ++j) {
            EntryPlace entry{static_cast<std::uint16_t>(v + j * (f + 3 * n)), {}};
            placer.randomBytes(entry.start, f);
            for (std::size_t k = 0; k < n; ++k) {
                auto q = static_cast<std::uint16_t>(entry.start + f + 3 * k);
                writePort(image, random, q);
                image.byte(q + 2u, random.byte());
                entry.registers.push_back({q, 0, 0, static_cast<std::uint16_t>(q + 2)});
            }
            place.entries.push_back(entry);
        }
        return place;
    }
    if (g.split) {
        const std::size_t ls = static_cast<std::size_t>(listRecordBytes(g.kind));
        const std::uint16_t l = placer.take(n * ls + 2);  // two zero bytes end the list
        std::vector<RegisterPlace> shared;
        for (std::size_t k = 0; k < n; ++k) {
            auto r = static_cast<std::uint16_t>(l + k * ls);
            RegisterPlace reg;
            if (g.kind == 0x80) {
                image.byte(r, static_cast<std::uint8_t>(random.pick(kPortBytes)));
                reg.port = r;
                reg.index = static_cast<std::uint16_t>(r + 1);
            } else if (hasPortWord(g.kind)) {
                writePort(image, random, r);
                reg.port = r;
                reg.index = static_cast<std::uint16_t>(r + 2);
            } else {
                reg.index = r;
            }
            image.byte(reg.index, random.nonZero());
            if (hasMask(g.kind)) {
                reg.mask = static_cast<std::uint16_t>(reg.index + 1);
                image.byte(reg.mask, random.byte());
            }
            shared.push_back(reg);
        }
        const std::uint16_t v = placer.take(e * (f + n));
        placer.randomBytes(v, e * (f + n));
        record.listOrCount = l;
        record.valueTable = v;
        for (std::size_t j = 0; j < e; ++j) {
            EntryPlace entry{static_cast<std::uint16_t>(v + j * (f + n)), shared};
            for (std::size_t k = 0; k < n; ++k)
                entry.registers[k].value = static_cast<std::uint16_t>(entry.start + f + k);
            place.entries.push_back(entry);
        }
        return place;
    }
    const std::size_t s = static_cast<std::size_t>(inlineRecordBytes(g.kind));
    const std::size_t entryBytes = f + s * n + 2;  // each entry ends with a zero word
    // With header bytes in front of the records the walk cannot count them: the count word
    // lies at L - 1, its high byte being the first header byte.
    const std::uint16_t low = f != 0 ? placer.take(1) : 0;
    const std::uint16_t table = placer.take(e * entryBytes);
    if (f != 0) {
        image.byte(low, static_cast<std::uint8_t>(n & 0xFF));
        record.flags |= build::kStoredCount;
    }
    record.listOrCount = table;
    record.valueTable = build::kNone;
    for (std::size_t j = 0; j < e; ++j) {
        EntryPlace entry{static_cast<std::uint16_t>(table + j * entryBytes), {}};
        placer.randomBytes(entry.start, f);
        for (std::size_t k = 0; k < n; ++k) {
            auto r = static_cast<std::uint16_t>(entry.start + f + s * k);
            RegisterPlace reg;
            if (hasPortWord(g.kind)) {
                writePort(image, random, r);
                reg.port = r;
                reg.index = static_cast<std::uint16_t>(r + 2);
            } else {
                reg.index = r;
            }
            image.byte(reg.index, random.nonZero());
            if (hasMask(g.kind)) {
                reg.mask = static_cast<std::uint16_t>(reg.index + 1);
                image.byte(reg.mask, random.byte());
            }
            reg.value = static_cast<std::uint16_t>(reg.index + (hasMask(g.kind) ? 2 : 1));
            image.byte(reg.value, random.byte());
            entry.registers.push_back(reg);
        }
        place.entries.push_back(entry);
    }
    if (f != 0) image.byte(table, static_cast<std::uint8_t>(n >> 8));
    return place;
}

}  // namespace detail

inline BuiltBios buildBios(const BiosSpec& spec) {
    build::ImageBuilder image(spec.fileSize);
    detail::Random random(spec.seed);
    detail::Placer placer(image, random);
    BuiltBios out;
    if (spec.singleChip) image.chipList({"RX2210"});
    detail::placeItems(spec, image, placer, random, out);

    std::uint16_t xmodeEntries = 0;
    if (!spec.groups.empty()) {
        std::vector<build::GroupRecord> records;
        for (const GroupSpec& g : spec.groups) {
            build::GroupRecord record;
            out.groups.push_back(detail::placeGroup(g, image, placer, random, record));
            records.push_back(record);
            if (g.name == "XMODE") xmodeEntries = g.entries;
        }
        image.groupTable(records);
    }

    const build::Layout& layout = image.layout();
    out.standardParm = layout.standardParm;
    placer.randomBytes(out.standardParm, 29 * 64);
    const std::size_t extendedRoom = build::kFreeArea - layout.extendedParm;
    out.extendedParm =
        xmodeEntries * 64u <= extendedRoom ? layout.extendedParm : placer.take(xmodeEntries * 64u);
    placer.randomBytes(out.extendedParm, xmodeEntries * 64u);
    image.parameterBlock(out.standardParm, out.extendedParm, xmodeEntries);

    for (std::size_t i = 0; i < kFonts; ++i) {
        out.fonts[i] = build::kNone;
        if (!spec.fonts[i]) continue;
        const auto rows = static_cast<std::size_t>(kGlyphRows[i]);
        if (kGlyphCount[i] != 0) {
            const std::size_t size = static_cast<std::size_t>(kGlyphCount[i]) * rows;
            out.fonts[i] = placer.take(size);
            placer.randomBytes(out.fonts[i], size);
            continue;
        }
        const auto records = static_cast<std::size_t>(i == f8x14s ? spec.records8x14s : spec.records8x16s);
        out.fonts[i] = placer.take(records * (1 + rows) + 1);  // a code of 0 ends the font
        for (std::size_t r = 0; r < records; ++r) {
            const std::size_t at = out.fonts[i] + r * (1 + rows);
            image.byte(at, static_cast<std::uint8_t>(0x1D + 0x13 * r));
            placer.randomBytes(at + 1, rows);
        }
    }
    image.fontOffsets(out.fonts);
    out.bytes = image.build();
    return out;
}

}  // namespace kesta::test
