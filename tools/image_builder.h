// Composes synthetic Movara VGA BIOS images for tests and for the sample image tool.
//
// A fresh ImageBuilder already holds a complete, loadable image: the 55 AA signature, the size
// byte, the maker signature, the OEM header chain, a two-name chip list with its trailer, a
// version text that does not select the legacy XMODE layout, an empty OEM item table, a group
// table of a single unexported XMODE record without entries, a font pointer table with every
// font absent and a parameter block whose extended mode count is 0. A test then replaces only
// the structure it is about and pokes its own values, tables and fonts into the free area.
//
// Every call writes into the image at once, so later calls overwrite earlier ones. Replacing a
// structure (chipList, itemTable, groupTable, versionText) first clears the bytes the previous
// version of it occupied. No call checks that the data makes sense: malformed tables are as
// easy to write as good ones. A write outside the file throws std::out_of_range, so the file
// must hold at least the default structures (2 KB); tests of shorter files need no builder.
// The size byte is file size / 512 as a byte (a 64 KB file gives 80h); sizeByte overrides it.
//
// Default layout (Layout below; every offset is an image offset):
//   0000h  55 AA, size byte (file size / 512)
//   0004h  word: OEM header offset H                  0015h  word: parameter block offset P
//   0038h  configured mark byte (bit 7), left 0       0040h  maker signature "Movara"
//   0100h  OEM header: H+2 group table G, H+4 OEM item table I
//   0110h  OEM item table: I+0 chip list S, then 5-byte entries and FFh (room for 27 entries)
//   01A0h  supported chip list, trailer right after it (room for 32 bytes with the trailer)
//   01C0h  font pointer table, 9 x (offset word, segment word)
//   0200h  parameter block: P-8 extended table, P-4 extended count, P+0 standard table
//   0220h  register group table (up to 047Fh)
//   0480h  version text (up to 160 bytes)
//   0520h  version text + 160: where STRING items live while the chip list has one name
//   0600h  standard parameter table, 29 x 64 bytes (zero unless a caller fills it)
//   0D40h  extended parameter table
//   1000h  onward: free for the caller's values, register tables and fonts
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kesta::build {

// OEM item type codes as the item table stores them.
namespace item {
inline constexpr std::uint8_t BIN_BYTE = 1;
inline constexpr std::uint8_t BIN_WORD = 2;
inline constexpr std::uint8_t DEC_BYTE = 3;
inline constexpr std::uint8_t DEC_WORD = 4;
inline constexpr std::uint8_t HEX_BYTE = 5;
inline constexpr std::uint8_t HEX_WORD = 6;
inline constexpr std::uint8_t Y_OR_N = 7;
inline constexpr std::uint8_t STRING = 8;
}  // namespace item

// Register group record flag bits; the layout kind is flags & kLayoutMask.
inline constexpr std::uint8_t kExported = 0x01;
inline constexpr std::uint8_t kHasModeCount = 0x20;
inline constexpr std::uint8_t kStoredCount = 0x40;
inline constexpr std::uint8_t kLayoutMask = 0x9C;
inline constexpr std::uint8_t kLayoutCountInRecord = 0x0C;

inline constexpr std::uint16_t kNone = 0xFFFF;
inline constexpr std::uint16_t kRomSegment = 0xC000;

struct ItemEntry {
    std::uint8_t type;
    std::uint16_t offset;
    std::uint16_t count;
};

struct GroupRecord {
    std::string name;
    std::uint8_t flags = 0;
    std::uint8_t headerBytes = 0;
    std::uint8_t entryCount = 0;     // the raw byte; the reader takes it as signed
    std::uint16_t listOrCount = 0;   // register list offset; register count for layout kind 0Ch
    std::uint16_t valueTable = kNone;
    std::uint8_t modeCount = 0;      // written only when the flags call for the byte
};

struct Layout {
    std::uint16_t oemHeader = 0x0100;
    std::uint16_t itemTable = 0x0110;
    std::uint16_t chipList = 0x01A0;
    std::uint16_t fontTable = 0x01C0;
    std::uint16_t parameterBlock = 0x0200;
    std::uint16_t groupTable = 0x0220;
    std::uint16_t versionText = 0x0480;
    std::uint16_t signature = 0x0040;
    std::uint16_t standardParm = 0x0600;
    std::uint16_t extendedParm = 0x0D40;
};

inline constexpr std::size_t kFreeArea = 0x1000;
inline constexpr std::string_view kDefaultVersionText = "MV-RX2210 VGA BIOS Version 2.20\r\n";
inline constexpr std::string_view kMakerSignature = "Movara";

class ImageBuilder {
public:
    explicit ImageBuilder(std::size_t fileSize = 32768, Layout layout = {})
        : image_(fileSize, 0), layout_(layout) {
        byte(0, 0x55);
        byte(1, 0xAA);
        sizeByte(static_cast<std::uint8_t>(fileSize / 512));
        word(4, layout_.oemHeader);
        word(21, layout_.parameterBlock);
        word(layout_.oemHeader + 2u, layout_.groupTable);
        word(layout_.oemHeader + 4u, layout_.itemTable);
        word(layout_.itemTable, layout_.chipList);
        text(layout_.signature, kMakerSignature, false);
        chipList({"RX2210", "RX22XX"});
        versionText(std::string(kDefaultVersionText));
        itemTable({});
        groupTable({{.name = "XMODE", .flags = kLayoutCountInRecord, .headerBytes = 15}});
        fontOffsets({kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone});
        parameterBlock(layout_.standardParm, layout_.extendedParm, 0);
    }

    [[nodiscard]] const Layout& layout() const { return layout_; }
    [[nodiscard]] std::size_t fileSize() const { return image_.size(); }

    // The size the image declares: (byte 2 & 7Fh) x 512, where 0 stands for 64 KB.
    [[nodiscard]] std::size_t imageSize() const {
        const std::size_t size = (image_[2] & 0x7Fu) * 512u;
        return size == 0 ? 0x10000 : size;
    }

    ImageBuilder& sizeByte(std::uint8_t value) { return byte(2, value); }

    ImageBuilder& byte(std::size_t at, std::uint8_t value) {
        check(at, 1);
        image_[at] = value;
        return *this;
    }

    ImageBuilder& word(std::size_t at, std::uint16_t value) {
        check(at, 2);
        image_[at] = static_cast<std::uint8_t>(value & 0xFF);
        image_[at + 1] = static_cast<std::uint8_t>(value >> 8);
        return *this;
    }

    ImageBuilder& bytes(std::size_t at, std::span<const std::uint8_t> data) {
        check(at, data.size());
        for (std::size_t i = 0; i < data.size(); ++i) image_[at + i] = data[i];
        return *this;
    }

    ImageBuilder& bytes(std::size_t at, std::initializer_list<std::uint8_t> data) {
        return bytes(at, std::span<const std::uint8_t>(data.begin(), data.size()));
    }

    ImageBuilder& words(std::size_t at, std::initializer_list<std::uint16_t> data) {
        for (const std::uint16_t value : data) {
            word(at, value);
            at += 2;
        }
        return *this;
    }

    ImageBuilder& fill(std::size_t at, std::size_t count, std::uint8_t value) {
        check(at, count);
        for (std::size_t i = 0; i < count; ++i) image_[at + i] = value;
        return *this;
    }

    // Writes the characters of s, followed by a NUL when nul is set.
    ImageBuilder& text(std::size_t at, std::string_view s, bool nul = true) {
        check(at, s.size() + (nul ? 1 : 0));
        for (std::size_t i = 0; i < s.size(); ++i) image_[at + i] = static_cast<std::uint8_t>(s[i]);
        if (nul) image_[at + s.size()] = 0;
        return *this;
    }

    // Moves the maker signature; withoutSignature removes it.
    ImageBuilder& signatureAt(std::size_t at) {
        withoutSignature();
        text(at, kMakerSignature, false);
        signatureAt_ = at;
        return *this;
    }

    ImageBuilder& withoutSignature() {
        if (signatureAt_ != kNoSignature) fill(signatureAt_, kMakerSignature.size(), 0);
        signatureAt_ = kNoSignature;
        return *this;
    }

    // Chip names, each NUL-terminated, one more NUL, then the trailer: T+1 the font table offset,
    // T+4 the version text offset (T = end of the list). The bytes at T and T+3 stay 0.
    ImageBuilder& chipList(const std::vector<std::string>& names) {
        std::vector<std::uint8_t> out;
        for (const std::string& name : names) {
            out.insert(out.end(), name.begin(), name.end());
            out.push_back(0);
        }
        out.push_back(0);
        if (names.empty()) out.push_back(0);
        const std::size_t trailer = out.size();
        out.resize(trailer + 6, 0);
        putWord(out, trailer + 1, layout_.fontTable);
        putWord(out, trailer + 4, layout_.versionText);
        replace(chipListBytes_, layout_.chipList, out);
        return *this;
    }

    // The version text as stored, line end included where the caller wants one, then a NUL.
    ImageBuilder& versionText(const std::string& s) {
        std::vector<std::uint8_t> out(s.begin(), s.end());
        out.push_back(0);
        replace(versionTextBytes_, layout_.versionText, out);
        return *this;
    }

    // The entries from I+2 on and the FFh end byte; I+0 keeps the chip list offset.
    ImageBuilder& itemTable(const std::vector<ItemEntry>& entries) {
        std::vector<std::uint8_t> out;
        for (const ItemEntry& entry : entries) {
            out.push_back(entry.type);
            pushWord(out, entry.offset);
            pushWord(out, entry.count);
        }
        out.push_back(0xFF);
        replace(itemTableBytes_, layout_.itemTable + 2u, out);
        return *this;
    }

    // The records back to back and the empty-name end record. Layout kind 0Ch records carry the
    // register count and never the mode count byte; the others carry the register list and, with
    // flag 20h, the mode count byte.
    ImageBuilder& groupTable(const std::vector<GroupRecord>& records) {
        std::vector<std::uint8_t> out;
        for (const GroupRecord& record : records) {
            out.insert(out.end(), record.name.begin(), record.name.end());
            out.push_back(0);
            out.push_back(record.flags);
            out.push_back(record.headerBytes);
            out.push_back(record.entryCount);
            pushWord(out, record.listOrCount);
            pushWord(out, record.valueTable);
            const bool countInRecord = (record.flags & kLayoutMask) == kLayoutCountInRecord;
            if (!countInRecord && (record.flags & kHasModeCount) != 0) out.push_back(record.modeCount);
        }
        out.push_back(0);
        replace(groupTableBytes_, layout_.groupTable, out);
        return *this;
    }

    // Nine fonts in catalogue order (8X14N, 8X8, 8X8H, 8X14S, 8X16N, 8X16S, 8X16B, 8X19N, 8X19B);
    // kNone marks an absent font. Present fonts get the ROM segment as their segment word.
    ImageBuilder& fontOffsets(const std::array<std::uint16_t, 9>& offsets) {
        for (std::size_t i = 0; i < offsets.size(); ++i) {
            const std::size_t at = layout_.fontTable + 4 * i;
            word(at, offsets[i]);
            word(at + 2, offsets[i] == kNone ? kNone : kRomSegment);
        }
        return *this;
    }

    // The three words of the parameter block that the program reads; its other bytes stay.
    ImageBuilder& parameterBlock(std::uint16_t standardParm, std::uint16_t extendedParm,
                                 std::uint16_t extendedCount) {
        const std::size_t p = layout_.parameterBlock;
        word(p - 8, extendedParm);
        word(p - 4, extendedCount);
        word(p, standardParm);
        return *this;
    }

    // A copy of the file; with fixChecksum the byte at imageSize - 1 makes bytes 0 .. imageSize - 1
    // add up to 0 modulo 256.
    [[nodiscard]] std::vector<std::uint8_t> build(bool fixChecksum = true) const {
        std::vector<std::uint8_t> out = image_;
        if (fixChecksum) {
            const std::size_t size = imageSize();
            if (size > out.size()) throw std::logic_error("image declares more bytes than the file holds");
            std::uint8_t sum = 0;
            for (std::size_t i = 0; i + 1 < size; ++i) sum = static_cast<std::uint8_t>(sum + out[i]);
            out[size - 1] = static_cast<std::uint8_t>(0x100 - sum);
        }
        return out;
    }

private:
    static constexpr std::size_t kNoSignature = static_cast<std::size_t>(-1);

    struct Extent {
        std::size_t at = 0;
        std::size_t size = 0;
    };

    static void pushWord(std::vector<std::uint8_t>& out, std::uint16_t value) {
        out.push_back(static_cast<std::uint8_t>(value & 0xFF));
        out.push_back(static_cast<std::uint8_t>(value >> 8));
    }

    static void putWord(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t value) {
        out[at] = static_cast<std::uint8_t>(value & 0xFF);
        out[at + 1] = static_cast<std::uint8_t>(value >> 8);
    }

    void check(std::size_t at, std::size_t count) const {
        if (at > image_.size() || count > image_.size() - at)
            throw std::out_of_range("write outside the image file");
    }

    void replace(Extent& previous, std::size_t at, const std::vector<std::uint8_t>& data) {
        if (previous.size != 0) fill(previous.at, previous.size, 0);
        bytes(at, data);
        previous = {at, data.size()};
    }

    std::vector<std::uint8_t> image_;
    Layout layout_;
    std::size_t signatureAt_ = layout_.signature;
    Extent chipListBytes_;
    Extent versionTextBytes_;
    Extent itemTableBytes_;
    Extent groupTableBytes_;
};

}  // namespace kesta::build
