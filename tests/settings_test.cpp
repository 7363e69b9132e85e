// Settings by name in the library, as the companion programs and the browser page use them:
// names found in every form, texts escaped both ways, edits applied strictly to a copy.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bios/directory.h"
#include "bios/image.h"
#include "settings/settings.h"
#include "support/files.h"

namespace kesta {
namespace {

const std::string kSample = KESTA_BINARY_DIR "/VGABIOS.BIN";

struct Loaded {
    BiosImage image;
    Directory dir;
    SettingsListing listing;
};

void load(Loaded& l, std::vector<std::uint8_t> bytes) {
    l.image.assign(bytes);
    ASSERT_EQ(readImageDirectory(l.image, l.dir, ImageUse::importData), err::ok);
    ASSERT_EQ(listSettings(l.image, l.dir, l.listing), err::ok);
}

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

TEST(Settings, EverySettingAnswersToItsNameAndItsPlace) {
    Loaded l;
    load(l, test::readBytes(kSample));
    const SettingsListing& listing = l.listing;
    const Setting* option = listing.find("USER_OPTION_1");
    ASSERT_NE(option, nullptr);
    EXPECT_EQ(listing.find("hex_byte/1/user_option_1"), option);
    EXPECT_EQ(listing.nameOf(*option), "USER_OPTION_1");
    // A field that every entry of its group has is named with its place.
    EXPECT_EQ(listing.find("PANEL_TYPE"), nullptr);
    ASSERT_NE(listing.find("PANEL/2/PANEL_TYPE"), nullptr);
    EXPECT_EQ(listing.valueOf(*listing.find("PANEL/2/PANEL_TYPE")), "[02]");
    EXPECT_EQ(listing.find("PARM/mode0-1plus/MISC"), listing.find("parm/MODE0-1PLUS/misc"));
    EXPECT_NE(listing.find("PARM/modefstar/ROWS"), nullptr);
    EXPECT_EQ(listing.find("FONT_8X16N/41h"), listing.find("font_8x16n/41H"));
    for (const char* none : {"", "/", "PANEL/9/ER31", "FONT_8X16N/41h.2", "USER_OPTION_1.1", "PARM/mode3"})
        EXPECT_EQ(listing.find(none), nullptr) << none;
}

TEST(Settings, AppliedEditsChangeTheirBytesOnly) {
    Loaded l;
    const std::vector<std::uint8_t> bytes = test::readBytes(kSample);
    load(l, bytes);
    const std::vector<SettingEdit> edits = {
        {"USER_OPTION_1", "[0b]"}, {"USER_OPTION_1", "0c"},  // the last one given counts
        {"PANEL/2/ER31", "[1111-0000]"}, {"USER_OPTION_2", "[00]"},  // no change
    };
    AppliedSettings applied;
    ASSERT_EQ(applySettings(l.image, l.dir, l.listing, edits, applied), err::ok);
    EXPECT_TRUE(applied.refusals.empty());
    ASSERT_EQ(applied.changes.size(), 2u);
    EXPECT_EQ(applied.changes[0].oldValue, "[0a]");
    EXPECT_EQ(applied.changes[0].newValue, "[0c]");
    EXPECT_EQ(applied.changes[1].newValue, "[1111-0000]");
    const std::uint16_t option = l.listing.find("USER_OPTION_1")->offset;
    const std::uint16_t reg = l.listing.find("PANEL/2/ER31")->offset;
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

TEST(Settings, AnEditThatWouldChangeAnotherSettingIsRefused) {
    // MOVARA_SIGN_ON_YN holds FFh, which the export writes as Y and the import stores as 01:
    // an edit of the other Y_OR_N value would change it too, unasked.
    std::vector<std::uint8_t> bytes = test::readBytes(kSample);
    Loaded probe;
    load(probe, bytes);
    const std::uint16_t yes = probe.listing.find("MOVARA_SIGN_ON_YN")->offset;
    bytes[yes] = 0xFF;
    Loaded l;
    load(l, bytes);
    AppliedSettings applied;
    const std::vector<SettingEdit> edits = {{"CUSTOMER_SIGN_ON_YN", "Y"}};
    ASSERT_EQ(applySettings(l.image, l.dir, l.listing, edits, applied), err::ok);
    ASSERT_EQ(applied.refusals.size(), 1u);
    EXPECT_EQ(applied.refusals[0].kind, Refusal::collateral);
    EXPECT_NE(applied.refusals[0].reason.find("offset " + std::to_string(yes)), std::string::npos)
        << applied.refusals[0].reason;
    EXPECT_TRUE(applied.changes.empty());
    EXPECT_EQ(applied.patched.readByte(yes), 0xFF);
}

}  // namespace
}  // namespace kesta
