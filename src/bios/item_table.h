// The OEM item table, walked entry by entry: the one reading of its bytes that the directory,
// the export, the import, the settings map and the companions share.
//
// The table begins with the offset word of the supported-chip list; 5-byte entries follow,
// each a type byte (an ItemType code), the image offset of the entry's first value and its
// count (of values; for a STRING the bytes of its area, NUL included). A type byte of FFh
// ends the table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "bios/image.h"

namespace kesta {

// The places in the table and in one of its entries.
inline constexpr std::uint16_t kItemTableFirstEntry = 2;  // after the chip list's offset word
inline constexpr std::uint16_t kItemEntryType = 0;
inline constexpr std::uint16_t kItemEntryOffset = 1;
inline constexpr std::uint16_t kItemEntryCount = 3;
inline constexpr std::uint16_t kItemEntrySize = 5;
inline constexpr std::uint8_t kItemTableEnd = 0xFF;

// The most entries a table may hold before its end byte; the directory refuses a longer one.
inline constexpr std::size_t kMaxItemEntries = 26;

struct OemItemEntry {
    std::uint8_t type = 0;
    std::uint16_t offset = 0;
    std::uint16_t count = 0;
};

// The entries of the table at `tableOffset` (the word at the OEM header + 4, oemItemTableOffset)
// in table order, up to the end byte. A table that runs on is walked to one entry past the
// bound, kMaxItemEntries + 1 entries at most, so that its reader can tell and refuse it; offsets
// wrap at 64 KB as every image offset does.
//
//     for (const OemItemEntry& e : OemItemTable(image, oemItemTableOffset(image))) ...
class OemItemTable {
public:
    OemItemTable(const BiosImage& image, std::uint16_t tableOffset) : image_(&image), table_(tableOffset) {}

    class Iterator {
    public:
        using value_type = OemItemEntry;
        using difference_type = std::ptrdiff_t;

        Iterator() = default;
        Iterator(const BiosImage& image, std::uint16_t at) : image_(&image), at_(at) { read(); }

        const OemItemEntry& operator*() const { return entry_; }
        const OemItemEntry* operator->() const { return &entry_; }
        Iterator& operator++() {
            ++number_;
            at_ = static_cast<std::uint16_t>(at_ + kItemEntrySize);
            read();
            return *this;
        }
        void operator++(int) { ++*this; }
        // The entry's place in the table, from 1: past kMaxItemEntries the table is too long.
        [[nodiscard]] std::size_t number() const { return number_; }
        [[nodiscard]] bool pastBound() const { return number_ > kMaxItemEntries; }
        friend bool operator==(const Iterator& it, std::default_sentinel_t) { return it.ended_; }

    private:
        void read() {
            const std::uint8_t type = image_->readByte(static_cast<std::uint16_t>(at_ + kItemEntryType));
            ended_ = type == kItemTableEnd || number_ > kMaxItemEntries + 1;
            if (ended_) return;
            entry_.type = type;
            entry_.offset = image_->readWord(static_cast<std::uint16_t>(at_ + kItemEntryOffset));
            entry_.count = image_->readWord(static_cast<std::uint16_t>(at_ + kItemEntryCount));
        }

        const BiosImage* image_ = nullptr;
        std::uint16_t at_ = 0;
        std::size_t number_ = 1;
        bool ended_ = true;
        OemItemEntry entry_ {};
    };

    [[nodiscard]] Iterator begin() const {
        return {*image_, static_cast<std::uint16_t>(table_ + kItemTableFirstEntry)};
    }
    [[nodiscard]] std::default_sentinel_t end() const { return {}; }

private:
    const BiosImage* image_;
    std::uint16_t table_;
};

}  // namespace kesta
