#include <gtest/gtest.h>

#include "bios/catalogue.h"
#include "bios/image.h"
#include "datafile/values.h"

namespace kesta {
namespace {

BiosImage imageWith(std::initializer_list<std::pair<std::uint16_t, std::uint8_t>> bytes,
                    std::uint32_t loaded = 0x1000) {
    BiosImage image;
    image.loaded = loaded;
    for (auto [at, v] : bytes) (*image.bytes)[at] = v;
    return image;
}

TEST(FormatValue, WritesEveryTextForm) {
    struct Case {
        int type;
        std::uint8_t low;
        std::uint8_t high;
        std::string text;
    } cases[] = {
        {BIN_BYTE, 0x01, 0, "0000-0001"},   {BIN_WORD, 0x02, 0x01, "0000-0010 0000-0001"},
        {DEC_BYTE, 7, 0, "07"},             {DEC_BYTE, 255, 0, "ff"},
        {DEC_BYTE, 254, 0, "254"},          {DEC_WORD, 0xFF, 0xFF, "ffff"},
        {DEC_WORD, 0xFE, 0xFF, "-2"},       {DEC_WORD, 0xE8, 0x03, "1000"},
        {HEX_BYTE, 0, 0, "00"},             {HEX_BYTE, 0xAB, 0, "ab"},
        {HEX_WORD, 5, 0, "05"},             {HEX_WORD, 0xBC, 0x0A, "abc"},
        {Y_OR_N, 0, 0, "N"},                {Y_OR_N, 0xFF, 0, "Y"},
    };
    for (const Case& c : cases) {
        BiosImage image = imageWith({{0x100, c.low}, {0x101, c.high}});
        std::string out;
        formatValue(image, c.type, 0x100, 0, out);
        EXPECT_EQ(out, c.text) << c.type;
    }
    BiosImage image = imageWith({{0x106, 0x34}, {0x107, 0x12}, {0x103, 0x7F}});
    std::string out = "kept";
    formatValue(image, 9, 0x100, 0, out);
    EXPECT_EQ(out, "kept");
    formatValue(image, HEX_WORD, 0x100, 3, out);
    EXPECT_EQ(out, "1234");
    formatValue(image, HEX_BYTE, 0x100, 3, out);
    EXPECT_EQ(out, "7f");
}

TEST(FormatValue, MasksAndRows) {
    EXPECT_EQ(formatBinaryByte(0xA5, 0x0F), "1010-xxxx");
    EXPECT_EQ(formatBitRow(0x7E), "01111110");
    EXPECT_EQ(formatBitRow(0x81), "10000001");
    EXPECT_EQ(formatNumber(0xFFFE, 10), "-2");
    EXPECT_EQ(formatNumber(0xFF85, 16), "ff85");
}

TEST(ParseValue, ReadsEveryTextForm) {
    struct Case {
        std::string text;
        int type;
        ErrorCode code;
        std::uint16_t value;
    } cases[] = {
        {"0000-0001", BIN_BYTE, err::ok, 1},
        {"00000001", BIN_BYTE, err::ok, 1},
        {"0000_0001", BIN_WORD, err::ok, 1},
        {"XXXX-0001", BIN_BYTE, err::ok, 1},
        {"0000001", BIN_BYTE, err::binaryDigits, 0},
        {"1111000011110000", BIN_BYTE, err::ok, 0xF0F0},
        {"FF", DEC_BYTE, err::ok, 0xFF},
        {"FF", DEC_WORD, err::ok, 0xFF},
        {"FFFF", DEC_BYTE, err::ok, 0xFFFF},
        {"-2", DEC_WORD, err::ok, 0xFFFE},
        {"-1", DEC_WORD, err::ok, 0xFFFF},
        {"ABC", DEC_WORD, err::ok, 0},
        {"12AB", DEC_WORD, err::ok, 12},
        {"70000", DEC_WORD, err::ok, 0x1170},
        {"+5", DEC_BYTE, err::ok, 5},
        {"1FF", HEX_BYTE, err::ok, 0x1FF},
        {"FFFF", HEX_WORD, err::ok, 0xFFFF},
        {"12345", HEX_WORD, err::badHex, 0},
        {"G1", HEX_WORD, err::badHex, 0},
        {"N", Y_OR_N, err::ok, 0},
        {"YES", Y_OR_N, err::ok, 1},
        {"X", Y_OR_N, err::yesOrNoExpected, 0},
    };
    for (const Case& c : cases) {
        std::uint16_t value = 0;
        EXPECT_EQ(parseValue(c.text, c.type, value), c.code) << c.text;
        if (c.code == err::ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
    std::uint16_t untouched = 77;
    EXPECT_EQ(parseValue("X", STRING, untouched), err::ok);
    EXPECT_EQ(untouched, 77);
}

TEST(StoreValue, WritesBytesAndWordsInsideTheLoadedBytes) {
    BiosImage image = imageWith({});
    EXPECT_EQ(storeValue(image, 0x100, 3, DEC_WORD, 0x1234), err::ok);
    EXPECT_EQ(image.readWord(0x106), 0x1234);
    EXPECT_EQ(storeValue(image, 0x100, 1, BIN_BYTE, 0xF0F0), err::ok);
    EXPECT_EQ(image.readByte(0x101), 0xF0);
    EXPECT_EQ(storeValue(image, 0x100, 0, STRING, 1), err::badOemData);
    EXPECT_EQ(image.readByte(0x100), 0);
    EXPECT_EQ(storeValue(image, 0x0FFF, 0, HEX_WORD, 1), err::invalidDataFormat);
    EXPECT_EQ(image.readByte(0x0FFF), 0);
    EXPECT_EQ(storeValue(image, 0xFFFF, 1, HEX_BYTE, 1), err::ok);  // wraps to offset 0
    EXPECT_EQ(image.readByte(0), 1);
}

}  // namespace
}  // namespace kesta
