// make_full_image: writes the largest image the benchmark measures: a 64 KB Movara RX2210 BIOS
// (size byte 80h) that carries every OEM item type, six register groups, the 29 standard and 32
// extended parameter entries and all nine fonts, the two supplement fonts filling the rest of
// the image with character records. Its data file is about a megabyte.
//
//   make_full_image OUTPUT.BIN
//
// The glyph rows and table values come from a fixed pseudo-random sequence, so every run writes
// the same bytes and the rows use both binary digits. Prints nothing on success; on failure a
// message on standard error and exit status 1.

#include "image_builder.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

using kesta::build::GroupRecord;
using kesta::build::ImageBuilder;
using kesta::build::Layout;
namespace item = kesta::build::item;

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kFileSize = 65536;
constexpr std::uint8_t kSizeByte64K = 0x80;  // (80h & 7Fh) x 512 = 0, which stands for 64 KB
constexpr std::uint16_t kChecksumByte = 0xFFFF;

constexpr std::uint16_t kExtendedModes = 32;  // the most that the XMODE number list holds
constexpr std::uint16_t kStandardModes = 29;
constexpr std::uint16_t kParameterBytes = 64;

// The builder's default layout, with the extended parameter table moved to the free area so
// that it has room for 32 entries.
constexpr std::uint16_t kExtendedParm = 0x1000;

constexpr std::uint16_t kItemArea = 0x1800;
constexpr std::uint16_t kGroupArea = 0x1900;
constexpr std::uint16_t kFontArea = 0x1D00;

// A fixed xorshift sequence: the same image on every run.
class Bytestream {
public:
    std::uint8_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<std::uint8_t>(state_ >> 11);
    }
    Bytes take(std::size_t n) {
        Bytes out(n);
        for (std::uint8_t& b : out) b = next();
        return out;
    }

private:
    std::uint32_t state_ = 0x2545F491u;
};

struct Region {
    std::string name;
    std::size_t at;
    std::size_t size;
};

class Image {
public:
    Image() : builder_(kFileSize, layout()) { builder_.sizeByte(kSizeByte64K); }

    static Layout layout() {
        Layout l;
        l.extendedParm = kExtendedParm;
        return l;
    }

    ImageBuilder& builder() { return builder_; }

    void place(std::string name, std::size_t at, const Bytes& data) {
        builder_.bytes(at, data);
        regions_.push_back({std::move(name), at, data.size()});
    }

    // No two structures share a byte, and none reaches the checksum byte.
    [[nodiscard]] std::string overlap() const {
        std::vector<Region> r = regions_;
        std::sort(r.begin(), r.end(), [](const Region& a, const Region& b) { return a.at < b.at; });
        for (std::size_t i = 0; i < r.size(); ++i) {
            if (r[i].at + r[i].size > kChecksumByte) return r[i].name + " reaches the checksum byte";
            if (i > 0 && r[i - 1].at + r[i - 1].size > r[i].at) return r[i - 1].name + " overlaps " + r[i].name;
        }
        return {};
    }

private:
    ImageBuilder builder_;
    std::vector<Region> regions_;
};

void pushWord(Bytes& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

Bytes textArea(std::string_view text, std::size_t size) {
    Bytes out(size, 0);
    std::copy(text.begin(), text.end(), out.begin());
    return out;
}

// Every type, each with more values than it has names, so that both item blocks appear.
void placeItems(Image& image, Bytestream& random) {
    struct Area {
        std::uint8_t type;
        std::uint16_t count;
        std::uint16_t bytes;
    };
    constexpr std::array<Area, 7> kAreas = {{
        {item::BIN_BYTE, 8, 8},
        {item::BIN_WORD, 8, 16},
        {item::DEC_BYTE, 16, 16},
        {item::DEC_WORD, 8, 16},
        {item::HEX_BYTE, 16, 16},
        {item::HEX_WORD, 8, 16},
        {item::Y_OR_N, 4, 4},
    }};
    std::vector<kesta::build::ItemEntry> entries;
    auto at = kItemArea;
    for (const Area& area : kAreas) {
        Bytes values = random.take(area.bytes);
        if (area.type == item::Y_OR_N)
            for (std::uint8_t& v : values) v &= 1;
        image.place("items", at, values);
        entries.push_back({area.type, at, area.count});
        at = static_cast<std::uint16_t>(at + area.bytes);
    }
    constexpr std::uint16_t kMessageSize = 80;
    constexpr std::uint16_t kRevisionSize = 32;
    image.place("sign-on message", at,
                textArea("Example Computer Model 100 Notebook VGA\r\nDisplay BIOS for OEM evaluation\r\n",
                         kMessageSize));
    entries.push_back({item::STRING, at, kMessageSize});
    at = static_cast<std::uint16_t>(at + kMessageSize);
    image.place("revision text", at, textArea("OEM REVISION A1 1993-06", kRevisionSize));
    entries.push_back({item::STRING, at, kRevisionSize});
    image.builder().itemTable(entries);
}

void placeGroups(Image& image, Bytestream& random) {
    std::uint16_t at = kGroupArea;
    auto next = [&](std::uint16_t size) {
        const std::uint16_t here = at;
        at = static_cast<std::uint16_t>((at + size + 15) & ~15u);
        return here;
    };

    // XMODE: split layout 04h, six listed registers, one row of 15 header bytes and six values
    // per extended mode.
    const Bytes xmodeList = {0x0E, 0x0F, 0x11, 0x12, 0x1A, 0x1B, 0x00, 0x00};
    const auto xmodeListAt = next(static_cast<std::uint16_t>(xmodeList.size()));
    image.place("XMODE list", xmodeListAt, xmodeList);
    Bytes xmodeRows;
    for (std::uint16_t j = 0; j < kExtendedModes; ++j) {
        xmodeRows.push_back(static_cast<std::uint8_t>(0x50 + j));  // mode number
        pushWord(xmodeRows, static_cast<std::uint16_t>(0x100 + j));
        pushWord(xmodeRows, 640);
        pushWord(xmodeRows, 480);
        const Bytes rest = random.take(15 - 7 + 6);
        xmodeRows.insert(xmodeRows.end(), rest.begin(), rest.end());
    }
    const auto xmodeRowsAt = next(static_cast<std::uint16_t>(xmodeRows.size()));
    image.place("XMODE rows", xmodeRowsAt, xmodeRows);

    // PANEL: split layout 00h, five (index, mask) pairs, four rows of 11 header bytes and five
    // values.
    const Bytes panelList = {0x30, 0xF0, 0x31, 0x00, 0x32, 0x0F, 0x33, 0x00, 0x34, 0xC0, 0x00, 0x00};
    const auto panelListAt = next(static_cast<std::uint16_t>(panelList.size()));
    image.place("PANEL list", panelListAt, panelList);
    const auto panelRowsAt = next(4 * 16);
    image.place("PANEL rows", panelRowsAt, random.take(4 * 16));

    // UNLOCK: inline layout 10h, (port, index, mask, value) records and the zero word.
    const Bytes unlock = {0xC4, 0x03, 0x06, 0x00, 0x12, 0xD4, 0x03, 0x11, 0x7F, 0x00, 0xCE, 0x03,
                          0x0F, 0x00, 0x05, 0xD4, 0x03, 0x38, 0x00, 0x48, 0x00, 0x00};
    const auto unlockAt = next(static_cast<std::uint16_t>(unlock.size()));
    image.place("UNLOCK table", unlockAt, unlock);
    // HW: inline layout 14h, (port, index, value) records and the zero word.
    const Bytes hw = {0xC4, 0x03, 0x0F, 0x1A, 0xD4, 0x03, 0x30, 0x0B, 0xCE, 0x03, 0x0B,
                      0x02, 0xB4, 0x03, 0x31, 0x00, 0xC6, 0x03, 0x00, 0xFF, 0x00, 0x00};
    const auto hwAt = next(static_cast<std::uint16_t>(hw.size()));
    image.place("HW table", hwAt, hw);
    // POST: layout 0Ch, values only, the count in the record.
    const Bytes post = random.take(8);
    const auto postAt = next(static_cast<std::uint16_t>(post.size()));
    image.place("POST values", postAt, post);
    // CLOCK: layout 1Ch, a register count word then (port, value) records.
    const Bytes clock = {0x03, 0x00, 0xC2, 0x03, 0x67, 0xD6, 0x03, 0x41, 0xD7, 0x03, 0x1C};
    const auto clockAt = next(static_cast<std::uint16_t>(clock.size()));
    image.place("CLOCK table", clockAt, clock);
    if (at > kFontArea) throw std::length_error("register tables run into the fonts");

    image.builder().groupTable({
        {.name = "XMODE", .flags = 0x05, .headerBytes = 15, .entryCount = kExtendedModes,
         .listOrCount = xmodeListAt, .valueTable = xmodeRowsAt},
        {.name = "PANEL", .flags = 0x01, .headerBytes = 11, .entryCount = 4,
         .listOrCount = panelListAt, .valueTable = panelRowsAt},
        {.name = "UNLOCK", .flags = 0x11, .headerBytes = 0, .entryCount = 1,
         .listOrCount = unlockAt, .valueTable = kesta::build::kNone},
        {.name = "HW", .flags = 0x15, .headerBytes = 0, .entryCount = 1,
         .listOrCount = hwAt, .valueTable = kesta::build::kNone},
        {.name = "POST", .flags = 0x0D, .headerBytes = 0, .entryCount = 1,
         .listOrCount = static_cast<std::uint16_t>(post.size()), .valueTable = postAt},
        {.name = "CLOCK", .flags = 0x1D, .headerBytes = 2, .entryCount = 1,
         .listOrCount = kesta::build::kNone, .valueTable = clockAt},
    });
}

void placeParameterTables(Image& image, Bytestream& random) {
    const Layout& l = image.builder().layout();
    image.place("standard parameter table", l.standardParm, random.take(kStandardModes * kParameterBytes));
    image.place("extended parameter table", l.extendedParm, random.take(kExtendedModes * kParameterBytes));
    image.builder().parameterBlock(l.standardParm, l.extendedParm, kExtendedModes);
}

// Records of a code byte (never 0) and the glyph rows, then the 0 code that ends the font.
Bytes supplement(Bytestream& random, std::size_t records, std::size_t rows) {
    Bytes out;
    for (std::size_t n = 0; n < records; ++n) {
        out.push_back(static_cast<std::uint8_t>(1 + n % 255));
        const Bytes glyph = random.take(rows);
        out.insert(out.end(), glyph.begin(), glyph.end());
    }
    out.push_back(0);
    return out;
}

void placeFonts(Image& image, Bytestream& random) {
    // Catalogue order: 8X14N, 8X8, 8X8H, 8X14S, 8X16N, 8X16S, 8X16B, 8X19N, 8X19B.
    struct Full {
        std::size_t index;
        const char* name;
        std::size_t bytes;
    };
    constexpr std::array<Full, 7> kFull = {{
        {0, "FONT_8X14N", 256 * 14},
        {1, "FONT_8X8", 128 * 8},
        {2, "FONT_8X8H", 128 * 8},
        {4, "FONT_8X16N", 256 * 16},
        {6, "FONT_8X16B", 256 * 16},
        {7, "FONT_8X19N", 256 * 19},
        {8, "FONT_8X19B", 256 * 19},
    }};
    std::array<std::uint16_t, 9> offsets{};
    std::size_t at = kFontArea;
    for (const Full& font : kFull) {
        image.place(font.name, at, random.take(font.bytes));
        offsets[font.index] = static_cast<std::uint16_t>(at);
        at += font.bytes;
    }
    // The two supplement fonts share what is left before the checksum byte.
    const std::size_t room = kChecksumByte - at;
    const std::size_t records14 = (room / 2 - 1) / 15;
    const Bytes s14 = supplement(random, records14, 14);
    image.place("FONT_8X14S", at, s14);
    offsets[3] = static_cast<std::uint16_t>(at);
    at += s14.size();
    const std::size_t records16 = (kChecksumByte - at - 1) / 17;
    const Bytes s16 = supplement(random, records16, 16);
    image.place("FONT_8X16S", at, s16);
    offsets[5] = static_cast<std::uint16_t>(at);
    image.builder().fontOffsets(offsets);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_full_image OUTPUT.BIN\n");
        return 1;
    }
    Bytes out;
    try {
        Image image;
        Bytestream random;
        placeItems(image, random);
        placeGroups(image, random);
        placeParameterTables(image, random);
        placeFonts(image, random);
        if (const std::string fault = image.overlap(); !fault.empty()) {
            std::fprintf(stderr, "make_full_image: %s\n", fault.c_str());
            return 1;
        }
        out = image.builder().build();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_full_image: %s\n", e.what());
        return 1;
    }
    if (out.size() != kFileSize || out[2] != kSizeByte64K) {
        std::fprintf(stderr, "make_full_image: wrong image size\n");
        return 1;
    }
    std::FILE* file = std::fopen(argv[1], "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "make_full_image: cannot create %s\n", argv[1]);
        return 1;
    }
    const bool written = std::fwrite(out.data(), 1, out.size(), file) == out.size();
    if (std::fclose(file) != 0 || !written) {
        std::fprintf(stderr, "make_full_image: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
