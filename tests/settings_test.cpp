// Settings by name in the library, as the companion programs and the browser page use them:
// names found in every form and quoted for a list, texts escaped both ways, and edits stored
// at their places in a copy, read back, and refused with the reason where they would not
// stay as typed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bios/directory.h"
#include "bios/image.h"
#include "bios/settings_map.h"
#include "settings/settings.h"
#include "support/files.h"

namespace kesta {
namespace {

const std::string kSample = KESTA_BINARY_DIR "/VGABIOS.BIN";

struct Loaded {
    BiosImage image;
    Directory dir;
    SettingsMap map;
};

void load(Loaded& l, const std::vector<std::uint8_t>& bytes) {
    l.image.assign(bytes);
    ASSERT_EQ(readImageDirectory(l.image, l.dir, ImageUse::importData), err::ok);
    ASSERT_EQ(l.map.build(l.image, l.dir), err::ok);
}

MapValue found(const Loaded& l, std::string_view name) {
    MapValue v;
    EXPECT_TRUE(l.map.find(name, v)) << name;
    return v;
}

AppliedSettings apply(const Loaded& l, const std::vector<SettingEdit>& edits) {
    AppliedSettings applied;
    EXPECT_EQ(applySettings(l.image, l.dir, l.map, edits, applied), err::ok);
    return applied;
}

std::string reasons(const AppliedSettings& a) {
    std::string text;
    for (const SettingRefusal& r : a.refusals) text += r.name + ": " + r.reason + "\n";
    return text;
}

// The sample with its HEX_BYTE entry's values moved to `offset`, onto another table's bytes.
std::vector<std::uint8_t> sampleWithHexBytesAt(std::uint16_t offset) {
    std::vector<std::uint8_t> bytes = test::readBytes(kSample);
    BiosImage image;
    image.assign(bytes);
    std::uint16_t at = static_cast<std::uint16_t>(oemItemTableOffset(image) + 2);
    while (bytes[at] != 0xFF && bytes[at] != itemTypeCode(ItemType::HEX_BYTE)) at = static_cast<std::uint16_t>(at + 5);
    bytes[at + 1u] = static_cast<std::uint8_t>(offset);
    bytes[at + 2u] = static_cast<std::uint8_t>(offset >> 8);
    return bytes;
}

// The HEX_BYTE values on the DEC_BYTE values at 1008h.
std::vector<std::uint8_t> overlappingSample() { return sampleWithHexBytesAt(0x1008); }

TEST(Settings, TextsEscapeBothWays) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Two\r\nlines\r\n", "Two\\nlines\\n"},
        {"back\\slash", "back\\\\slash"},
        {"tab\tcr\rlf\n", "tab\\tcr\\rlf\\x0a"},
        {std::string("\x81\x00\x7f", 3), "\\x81\\x00\\x7f"},
        {"", ""},
    };
    for (const auto& [stored, value] : cases) {
        EXPECT_EQ(escapeText(stored), value);
        std::string back;
        ASSERT_TRUE(unescapeText(value, back)) << value;
        EXPECT_EQ(back, stored);
    }
    std::string ignored;
    for (const char* bad : {"\\", "\\q", "\\x4", "\\xg0"}) EXPECT_FALSE(unescapeText(bad, ignored)) << bad;
}

TEST(Settings, NamesThatAListWouldReadOtherwiseAreQuotedAndReadBack) {
    for (const std::string& name : {std::string("PANEL/2/ER31"), std::string("#L=K/1/ER31"), std::string("A \"B\"/1/X\\Y"),
                                   std::string("\xE9T\x01/1/ER31"), std::string("A=B/1/X=[01]")}) {
        std::string line;
        appendQuotedSetting(name, line);
        EXPECT_EQ(line.front() == '"', name.find_first_of("=#\" \\\x01\xE9") != std::string::npos) << line;
        line += "=[0a]";
        std::string setting, value;
        ASSERT_TRUE(splitSettingLine(line, setting, value)) << line;
        EXPECT_EQ(setting, name);
        EXPECT_EQ(value, "[0a]");
    }
    std::string setting, value;
    for (const char* bad : {"=[0a]", "\"unclosed=[0a]", "\"A\"[0a]", "\"\\q\"=1", "no equals"})
        EXPECT_FALSE(splitSettingLine(bad, setting, value)) << bad;
}

TEST(Settings, EverySettingAnswersToItsNameAndItsPlace) {
    Loaded l;
    load(l, test::readBytes(kSample));
    const MapValue option = found(l, "USER_OPTION_1");
    EXPECT_EQ(l.map.settingOf(found(l, "hex_byte/1/user_option_1")), "USER_OPTION_1");
    EXPECT_EQ(found(l, "hex_byte/1/user_option_1").offset, option.offset);
    // A field that every entry of its group has is named with its place.
    MapValue v;
    EXPECT_FALSE(l.map.find("PANEL_TYPE", v));
    EXPECT_EQ(settingValue(l.image, found(l, "PANEL/2/PANEL_TYPE")), "[02]");
    EXPECT_EQ(found(l, "PARM/mode0-1plus/MISC").offset, found(l, "parm/MODE0-1PLUS/misc").offset);
    EXPECT_EQ(found(l, "FONT_8X16N/41h").offset, found(l, "font_8x16n/41H").offset);
    for (const char* none : {"", "/", "PANEL/9/ER31", "FONT_8X16N/41h.2", "USER_OPTION_1.1", "PARM/mode3",
                             "OTHER_HEX_BYTE_1", "OTHER_HEX_BYTE_00", "PARM/mode3/CR19"})
        EXPECT_FALSE(l.map.find(none, v)) << none;
}

TEST(Settings, AppliedEditsChangeTheirBytesOnly) {
    Loaded l;
    const std::vector<std::uint8_t> bytes = test::readBytes(kSample);
    load(l, bytes);
    const AppliedSettings applied = apply(l, {
        {"USER_OPTION_1", "[0b]"}, {"USER_OPTION_1", "0c"},  // the last one given counts
        {"PANEL/2/ER31", "[1111-0000]"}, {"USER_OPTION_2", "[00]"},  // no change
    });
    EXPECT_TRUE(applied.refusals.empty()) << reasons(applied);
    ASSERT_EQ(applied.changes.size(), 2u);
    EXPECT_EQ(applied.changes[0].oldValue, "[0a]");
    EXPECT_EQ(applied.changes[0].newValue, "[0c]");
    EXPECT_EQ(applied.changes[1].newValue, "[1111-0000]");
    const std::uint16_t option = found(l, "USER_OPTION_1").offset;
    const std::uint16_t reg = found(l, "PANEL/2/ER31").offset;
    std::size_t changed = 0;
    for (std::uint32_t at = 0; at < l.image.loaded(); ++at) {
        const auto offset = static_cast<std::uint16_t>(at);
        if (l.image.readByte(offset) == applied.patched.readByte(offset)) continue;
        ++changed;
        EXPECT_TRUE(offset == option || offset == reg) << at;
    }
    EXPECT_EQ(changed, 2u);
    // The image given is left as it was.
    EXPECT_EQ(std::vector<std::uint8_t>(l.image.loadedBytes().begin(), l.image.loadedBytes().end()), bytes);
}

TEST(Settings, AnEditLeavesTheOtherValuesOfItsSectionAsTheyAre) {
    // MOVARA_SIGN_ON_YN holds FFh, which the export writes as Y: an edit of the other Y_OR_N value
    // stores that value alone and leaves the FFh.
    std::vector<std::uint8_t> bytes = test::readBytes(kSample);
    Loaded probe;
    load(probe, bytes);
    const std::uint16_t yes = found(probe, "MOVARA_SIGN_ON_YN").offset;
    bytes[yes] = 0xFF;
    Loaded l;
    load(l, bytes);
    const AppliedSettings applied = apply(l, {{"CUSTOMER_SIGN_ON_YN", "Y"}, {"MOVARA_SIGN_ON_YN", "Yes"}});
    EXPECT_TRUE(applied.refusals.empty()) << reasons(applied);
    ASSERT_EQ(applied.changes.size(), 1u);
    EXPECT_EQ(applied.changes[0].setting, "CUSTOMER_SIGN_ON_YN");
    EXPECT_EQ(applied.patched.readByte(yes), 0xFF);
}

TEST(Settings, FormsOfTheValueASettingHoldsChangeNothing) {
    Loaded l;
    load(l, test::readBytes(kSample));
    const AppliedSettings applied = apply(l, {
        {"MOVARA_SIGN_ON_ROW", "+2"}, {"MOVARA_SIGN_ON_ROW", "2"}, {"MOVARA_SIGN_ON_ROW", "[02]"},
        {"USER_OPTION_1", "0A"}, {"MOVARA_SIGN_ON_YN", "yes"}, {"CUSTOMER_SIGN_ON_YN", "no"},
        {"CUSTOMER_SIGN_ON_ROW", "ff"}, {"PANEL/1/ER30", "xxxx-0010"}, {"OTHER_BIN_WORD_01", "00010001 00000000"},
    });
    EXPECT_TRUE(applied.refusals.empty()) << reasons(applied);
    EXPECT_TRUE(applied.changes.empty());
}

TEST(Settings, ValuesThatWouldBeStoredOtherThanTypedAreRefusedWithTheReason) {
    Loaded l;
    load(l, test::readBytes(kSample));
    struct Case {
        const char* setting;
        std::string value;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"OTHER_BIN_WORD_01", "0001-00010000-0001", "write 0001-0001 0000-0001"},
        {"OTHER_BIN_WORD_01", "0001-0001", "two groups of eight digits"},
        {"READ_DIP_SWITCH", "0000-001", "eight digits"},
        {"PANEL/1/ER31", "a0001-1110", "'a' is no binary digit"},
        {"PANEL/1/ER30", "1111-0010", "kept by the register's mask: the BIOS holds 0 there"},
        {"READ_DIP_SWITCH", "0000-000x", "keeps the BIOS's bit only where the register's mask keeps it"},
        {"USER_OPTION_1", "0x0b", "two hexadecimal digits, such as 0b"},
        {"USER_OPTION_1", "0bh", "two hexadecimal digits, such as 0b"},
        {"MOVARA_SIGN_ON_ROW", "300", "0 to 255"},
        {"MOVARA_SIGN_ON_ROW", "2a", "a number from 0 to 255"},
        {"MOVARA_SIGN_ON_YN", "maybe", "Y or N"},
        {"CUSTOMER_SIGN_ON_MSG", "A\\x1aB", "no 1Ah"},
        {"CUSTOMER_SIGN_ON_MSG", "A\\x00B", "no NUL"},
        {"CUSTOMER_SIGN_ON_MSG", "A\\rB", "only together"},
        {"CUSTOMER_SIGN_ON_MSG", "Hello\\nEND of it", "may not begin with END"},
        {"CUSTOMER_SIGN_ON_MSG", "", "an empty text is not stored"},
        {"CUSTOMER_SIGN_ON_MSG", std::string(200, 'x'), "this string has room for"},
        {"OTHER_STRING_01", "one\\ntwo", "one line"},
        {"FONT_8X16N/41h", "[00000000]", "has 16 rows; 1 given"},
        {"USER_OPTION_1", "0b 0c", "no blank"},
    };
    for (const Case& c : cases) {
        const AppliedSettings applied = apply(l, {{c.setting, c.value}});
        ASSERT_EQ(applied.refusals.size(), 1u) << c.setting << "=" << c.value;
        EXPECT_NE(applied.refusals[0].reason.find(c.reason), std::string::npos)
            << c.setting << "=" << c.value << ": " << applied.refusals[0].reason;
        EXPECT_TRUE(applied.changes.empty());
    }
}

TEST(Settings, TextsThatLookLikeHeadingsAreTextAndLaterEditsStillWork) {
    Loaded l;
    load(l, test::readBytes(kSample));
    const AppliedSettings first = apply(l, {{"CUSTOMER_SIGN_ON_MSG", "%%%\tPANEL \\nend"}});
    ASSERT_TRUE(first.refusals.empty()) << reasons(first);
    ASSERT_EQ(first.changes.size(), 1u);
    EXPECT_EQ(first.changes[0].newValue, "%%%\\tPANEL \\nend\\n");
    Loaded again;
    load(again, std::vector<std::uint8_t>(first.patched.loadedBytes().begin(), first.patched.loadedBytes().end()));
    EXPECT_EQ(settingValue(again.image, found(again, "CUSTOMER_SIGN_ON_MSG")), "%%%\\tPANEL \\nend\\n");
    const AppliedSettings second = apply(again, {{"USER_OPTION_1", "0b"}});
    EXPECT_TRUE(second.refusals.empty()) << reasons(second);
    EXPECT_EQ(second.changes.size(), 1u);
}

TEST(Settings, ValuesOnSharedBytesAreRefusedUnlessTheListGivesThemTheSameBytes) {
    Loaded l;
    load(l, overlappingSample());
    // DEC_BYTE's values come first in the data file; HEX_BYTE's, stored after them, on the same bytes.
    AppliedSettings a = apply(l, {{"MOVARA_SIGN_ON_ROW", "05"}});
    ASSERT_EQ(a.refusals.size(), 1u);
    EXPECT_NE(a.refusals[0].reason.find("MOVARA_SIGN_ON_ROW shares 1008h with USER_OPTION_1 (HEX_BYTE entry 1), "
                                        "whose value is stored after it: the value would not stay"),
              std::string::npos)
        << a.refusals[0].reason;
    EXPECT_TRUE(a.changes.empty());

    a = apply(l, {{"USER_OPTION_1", "05"}});
    ASSERT_EQ(a.refusals.size(), 1u);
    EXPECT_NE(a.refusals[0].reason.find("whose value would change too ([02] -> [05])"), std::string::npos)
        << a.refusals[0].reason;

    a = apply(l, {{"MOVARA_SIGN_ON_ROW", "05"}, {"USER_OPTION_1", "06"}});
    EXPECT_EQ(a.refusals.size(), 2u) << reasons(a);

    a = apply(l, {{"MOVARA_SIGN_ON_ROW", "05"}, {"USER_OPTION_1", "05"}});
    EXPECT_TRUE(a.refusals.empty()) << reasons(a);
    ASSERT_EQ(a.changes.size(), 2u);
    EXPECT_EQ(a.patched.readByte(0x1008), 0x05);
}

TEST(Settings, AnEditOnTheBytesThatNameAnotherSettingIsRefused) {
    // The HEX_BYTE values moved onto a supplement glyph's code byte, and onto a register's index
    // byte: USER_OPTION_1 lies there, and an edit of it would rename the other setting.
    struct Case {
        const char* other;
        std::uint16_t MapValue::*nameByte;
        const char* value;
    };
    const std::vector<Case> cases = {
        {"FONT_8X14S/1dh", &MapValue::codeAt, "41"},
        {"PANEL/1/ER31", &MapValue::indexAt, "3f"},
    };
    Loaded l;
    load(l, test::readBytes(kSample));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.other);
        const std::uint16_t at = found(l, c.other).*c.nameByte;
        ASSERT_NE(at, 0);
        Loaded moved;
        load(moved, sampleWithHexBytesAt(at));
        const AppliedSettings a = apply(moved, {{"USER_OPTION_1", c.value}});
        ASSERT_EQ(a.refusals.size(), 1u) << reasons(a);
        EXPECT_NE(a.refusals[0].reason.find(std::string("which tells the name or the mask of ") + c.other),
                  std::string::npos)
            << a.refusals[0].reason;
    }
}

TEST(Settings, UnknownNamesAreRefusedWithTheNearestOnesAndOptionalOnesLeftOut) {
    Loaded l;
    load(l, test::readBytes(kSample));
    AppliedSettings a = apply(l, {{"USER_OPTON_1", "0b"}, {"PANEL/3/ER31", "[0001-1100]"}, {"NOT_HERE", "1", true}});
    ASSERT_EQ(a.refusals.size(), 2u);
    EXPECT_EQ(a.refusals[0].kind, Refusal::unknown);
    ASSERT_FALSE(a.refusals[0].nearest.empty());
    EXPECT_EQ(a.refusals[0].nearest[0], "USER_OPTION_1");
    EXPECT_EQ(a.refusals[1].nearest, (std::vector<std::string> {"PANEL/1/ER31", "PANEL/2/ER31"}));
    EXPECT_EQ(a.leftOutCount, 1u);
    EXPECT_EQ(a.firstLeftOut, "NOT_HERE");
}

}  // namespace
}  // namespace kesta
