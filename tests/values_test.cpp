/*
 * Checks the conversions between a value's bytes in the BIOS image and its text, in both
 * directions, and the write back into the image. Small images are built in memory with a few
 * chosen bytes, so each expected result follows from bytes visible in the test. Formatting and
 * storing take a base offset and an index that counts items, not bytes; parsing works on text
 * alone.
 */
#include <gtest/gtest.h>

#include "bios/catalogue.h"
#include "bios/image.h"
#include "datafile/values.h"

namespace kesta {
namespace {

// Puts the listed bytes at their offsets and reports loaded as the size read, 1000h unless given;
// the store test depends on that size. The tests also expect bytes that are not listed to read as
// 0.
BiosImage imageWith(std::initializer_list<std::pair<std::uint16_t, std::uint8_t>> bytes,
                    std::uint32_t loaded = 0x1000) {
    BiosImage image;
    image.load([&](std::span<std::uint8_t> window) {
        for (auto [at, v] : bytes) window[at] = v;
        return loaded;
    });
    return image;
}

TEST(FormatValue, WritesEveryTextForm) {
    struct Case {
        ItemType type;
        std::uint8_t low;
        std::uint8_t high;
        std::string text;
    } cases[] = {
        {ItemType::BIN_BYTE, 0x01, 0, "0000-0001"},   {ItemType::BIN_WORD, 0x02, 0x01, "0000-0010 0000-0001"},
        {ItemType::DEC_BYTE, 7, 0, "07"},             {ItemType::DEC_BYTE, 255, 0, "ff"},
        {ItemType::DEC_BYTE, 254, 0, "254"},          {ItemType::DEC_WORD, 0xFF, 0xFF, "ffff"},
        {ItemType::DEC_WORD, 0xFE, 0xFF, "-2"},       {ItemType::DEC_WORD, 0xE8, 0x03, "1000"},
        {ItemType::HEX_BYTE, 0, 0, "00"},             {ItemType::HEX_BYTE, 0xAB, 0, "ab"},
        {ItemType::HEX_WORD, 5, 0, "05"},             {ItemType::HEX_WORD, 0xBC, 0x0A, "abc"},
        {ItemType::Y_OR_N, 0, 0, "N"},                {ItemType::Y_OR_N, 0xFF, 0, "Y"},
    };
    // The low byte lies first, so E8h 03h is the word 03E8h, written 1000.
    for (const Case& c : cases) {
        BiosImage image = imageWith({{0x100, c.low}, {0x101, c.high}});
        std::string out;
        formatValue(image, c.type, 0x100, 0, out);
        EXPECT_EQ(out, c.text) << int {itemTypeCode(c.type)};
    }
    // Index 3 from 100h is offset 106h for a word and 103h for a byte, so each type finds its own
    // bytes.
    BiosImage image = imageWith({{0x106, 0x34}, {0x107, 0x12}, {0x103, 0x7F}});
    std::string out = "kept";
    formatValue(image, static_cast<ItemType>(9), 0x100, 0, out);  // a code no type has
    EXPECT_EQ(out, "kept");
    // The text replaces what out held; it is not appended.
    formatValue(image, ItemType::HEX_WORD, 0x100, 3, out);
    EXPECT_EQ(out, "1234");
    formatValue(image, ItemType::HEX_BYTE, 0x100, 3, out);
    EXPECT_EQ(out, "7f");
}

TEST(FormatValue, MasksAndRows) {
    // Bits set in the mask are written as x: A5h is 1010-0101, and 0Fh hides the lower four.
    EXPECT_EQ(formatBinaryByte(0xA5, 0x0F), "1010-xxxx");
    EXPECT_EQ(formatBitRow(0x7E), "01111110");
    EXPECT_EQ(formatBitRow(0x81), "10000001");
    // Base 10 shows the word as signed, base 16 as unsigned.
    EXPECT_EQ(formatNumber(0xFFFE, 10), "-2");
    EXPECT_EQ(formatNumber(0xFF85, 16), "ff85");
}

TEST(ParseValue, ReadsEveryTextForm) {
    struct Case {
        std::string text;
        ItemType type;
        ErrorCode code;
        std::uint16_t value;
    } cases[] = {
        {"0000-0001", ItemType::BIN_BYTE, err::ok, 1},
        {"00000001", ItemType::BIN_BYTE, err::ok, 1},
        {"0000_0001", ItemType::BIN_WORD, err::ok, 1},
        {"XXXX-0001", ItemType::BIN_BYTE, err::ok, 1},
        {"0000001", ItemType::BIN_BYTE, err::binaryDigits, 0},
        {"1111000011110000", ItemType::BIN_BYTE, err::ok, 0xF0F0},
        {"FF", ItemType::DEC_BYTE, err::ok, 0xFF},
        {"FF", ItemType::DEC_WORD, err::ok, 0xFF},
        {"FFFF", ItemType::DEC_BYTE, err::ok, 0xFFFF},
        {"-2", ItemType::DEC_WORD, err::ok, 0xFFFE},
        {"-1", ItemType::DEC_WORD, err::ok, 0xFFFF},
        {"ABC", ItemType::DEC_WORD, err::ok, 0},
        {"12AB", ItemType::DEC_WORD, err::ok, 12},
        {"70000", ItemType::DEC_WORD, err::ok, 0x1170},
        {"+5", ItemType::DEC_BYTE, err::ok, 5},
        {"1FF", ItemType::HEX_BYTE, err::ok, 0x1FF},
        {"FFFF", ItemType::HEX_WORD, err::ok, 0xFFFF},
        {"12345", ItemType::HEX_WORD, err::badHex, 0},
        {"G1", ItemType::HEX_WORD, err::badHex, 0},
        {"N", ItemType::Y_OR_N, err::ok, 0},
        {"YES", ItemType::Y_OR_N, err::ok, 1},
        {"X", ItemType::Y_OR_N, err::yesOrNoExpected, 0},
    };
    for (const Case& c : cases) {
        std::uint16_t value = 0;
        EXPECT_EQ(parseValue(c.text, c.type, value), c.code) << c.text;
        // The number is compared only on success, so nothing is asked of it after an error. 70000
        // is 11170h and keeps its low 16 bits, 1170h.
        if (c.code == err::ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
    std::uint16_t untouched = 77;
    EXPECT_EQ(parseValue("X", ItemType::STRING, untouched), err::ok);
    EXPECT_EQ(untouched, 77);
}

TEST(StoreValue, WritesBytesAndWordsInsideTheLoadedBytes) {
    BiosImage image = imageWith({});
    EXPECT_EQ(storeValue(image, 0x100, 3, ItemType::DEC_WORD, 0x1234), err::ok);
    EXPECT_EQ(image.readWord(0x106), 0x1234);
    // Only the low byte of F0F0h is stored for a byte type.
    EXPECT_EQ(storeValue(image, 0x100, 1, ItemType::BIN_BYTE, 0xF0F0), err::ok);
    EXPECT_EQ(image.readByte(0x101), 0xF0);
    EXPECT_EQ(storeValue(image, 0x100, 0, ItemType::STRING, 1), err::badOemData);
    EXPECT_EQ(image.readByte(0x100), 0);
    // The word would need offsets 0FFFh and 1000h, but only 1000h bytes are loaded. The store is
    // refused as a whole, so the first byte stays 0.
    EXPECT_EQ(storeValue(image, 0x0FFF, 0, ItemType::HEX_WORD, 1), err::invalidDataFormat);
    EXPECT_EQ(image.readByte(0x0FFF), 0);
    EXPECT_EQ(storeValue(image, 0xFFFF, 1, ItemType::HEX_BYTE, 1), err::ok);  // wraps to offset 0
    EXPECT_EQ(image.readByte(0), 1);
}

}  // namespace
}  // namespace kesta
