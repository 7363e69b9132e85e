// kesta-get: every setting of an image under a name of its own, in the export's order, as
// text and as JSON; settings asked for by name.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "get_tool.h"
#include "json_reader.h"
#include "settings/settings.h"
#include "support/files.h"
#include "tool_files.h"

namespace kesta::get {
namespace {

using test::FakePlatform;
using test::TempDir;

// Builds the argument array main would receive, with the program name first, and returns the
// tool's exit status; the output stays in platform.console and platform.errors. The pointers in
// argv point into the strings of args, so args must not change once the loop has run. No null
// pointer follows the last argument, so argc is the only bound.
int runGet(FakePlatform& platform, std::vector<std::string> args) {
    args.insert(args.begin(), "kesta-get");
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    CauseLog causes = standardErrorLog(platform, "kesta-get");
    return runGetTool(platform, causes, static_cast<int>(argv.size()), argv.data());
}

// The names of a listing, each once, whatever its letter case; every setting found by its
// name and by its full place.
void expectUniqueNames(const std::string& bios) {
    tools::LoadedBios loaded;
    // A failed ASSERT here leaves only this helper, and the calling test goes on with its next
    // statement.
    ASSERT_EQ(tools::loadBiosBytes(test::readBytes(bios), ImageUse::exportData, loaded), err::ok);
    SettingsMap map;
    ASSERT_EQ(map.build(loaded.image, loaded.dir), err::ok);
    // The checks below run once for each value visited, so a nearly empty map would pass them all
    // without this floor.
    ASSERT_GT(map.countValues(), 1000u);
    std::set<std::string> names;
    class Check final : public MapVisitor {
    public:
        Check(const SettingsMap& map, std::set<std::string>& names) : map_(map), names_(names) {}
        bool value(const MapValue& v) override {
            const std::string name = map_.settingOf(v);
            std::string lower = name;
            // The cast comes first because std::tolower is undefined for a negative char.
            for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            EXPECT_TRUE(names_.insert(lower).second) << name;
            // A name has to survive on a command line without quoting, and a '=' in it would blur
            // where the name ends in SETTING=VALUE.
            EXPECT_EQ(name.find_first_of(" \t*?'\"$;&|<>()`\\="), std::string::npos) << name;
            MapValue back;
            EXPECT_TRUE(map_.find(name, back) && back.offset == v.offset && back.group == v.group) << name;
            const MapGroup& g = map_.groupOf(v);
            std::string place = settingPlace(g.section, g.entry, v.name());
            // Only repeats carry a number: the second turn of a name adds ".2" to its place, while
            // the first has no suffix.
            if (v.turn > 1) place += "." + std::to_string(v.turn);
            EXPECT_TRUE(map_.find(place, back) && back.offset == v.offset && back.ordinal == v.ordinal) << place;
            return true;
        }

    private:
        const SettingsMap& map_;
        std::set<std::string>& names_;
    } check(map, names);
    map.walk(check);
}

TEST(GetTool, EveryNameIsUniqueOnTheSampleAndTheBenchmarksImage) {
    expectUniqueNames(KESTA_SAMPLE_BIOS);
    TempDir dir;
    const std::string full = dir.file("FULL.BIN");
    // The image has to exist before it can be checked, so a generator that ends with any status
    // but 0 stops the test here.
    ASSERT_EQ(std::system((std::string(KESTA_BENCH_DIR "/make_full_image ") + full).c_str()), 0);
    expectUniqueNames(full);
}

TEST(GetTool, NamedSettingsInTheExportsOrderAndUnknownNames) {
    FakePlatform platform;
    // The requests are out of order on purpose, with one in lower case, and USER_OPTION_1 is asked
    // for twice, by name and by place.
    EXPECT_EQ(runGet(platform, {KESTA_SAMPLE_BIOS, "customer_sign_on_msg", "USER_OPTION_1", "PANEL/2/ER31",
                                "PARM/mode3/CR0A", "FONT_8X16N/41H", "HEX_BYTE/1/USER_OPTION_1"}),
              kPrinted)
        << platform.errors;
    // Only the text before the first PANEL is compared in full: USER_OPTION_1 leads although it
    // was asked for second, and appears once there. The line ends inside the message are printed
    // as a backslash and an n.
    EXPECT_EQ(platform.console.substr(0, platform.console.find("PANEL")),
              "USER_OPTION_1=[0a]\n"
              "CUSTOMER_SIGN_ON_MSG=Example Computer Model 100 Notebook VGA\\nDisplay BIOS for OEM evaluation\\n\n");
    EXPECT_NE(platform.console.find("\nPANEL/2/ER31=[0010-0100]\n"), std::string::npos);
    EXPECT_NE(platform.console.find("\nPARM/mode3/CR0A=["), std::string::npos);
    EXPECT_NE(platform.console.find("\nFONT_8X16N/41h=[00000000,"), std::string::npos);

    FakePlatform unknown;
    // One unknown name does not hold back the known one: its value is still printed, and only the
    // status and the error text tell of the other.
    EXPECT_EQ(runGet(unknown, {KESTA_SAMPLE_BIOS, "USER_OPTION_1", "USER_OPTON_2"}), kUnknown);
    EXPECT_EQ(unknown.console, "USER_OPTION_1=[0a]\n");
    EXPECT_NE(unknown.errors.find("kesta-get: VGABIOS.BIN: no setting is called USER_OPTON_2; did you mean "
                                  "USER_OPTION_2"),
              std::string::npos)
        << unknown.errors;

    FakePlatform missing;
    EXPECT_EQ(runGet(missing, {"NONE.BIN"}), kTrouble);
    EXPECT_NE(missing.errors.find("kesta-get: NONE.BIN: "), std::string::npos) << missing.errors;
    EXPECT_NE(missing.errors.find("(kesta's code 12)"), std::string::npos) << missing.errors;
    // The hint about a swapped data file must not appear for a file that does not exist.
    EXPECT_EQ(missing.errors.find("data file"), std::string::npos) << missing.errors;

    // A data file where the BIOS goes: kesta's message, then what it is and the order (a file
    // shorter than the image's first block is a read error).
    TempDir dir;
    const std::string data = dir.file("MY.TXT");
    test::writeFile(data, "%%%\tHEX_BYTE \r\nUSER_OPTION_1=[0a]\r\n%%%\tEND_OEM_DATA \r\n");
    FakePlatform swapped;
    EXPECT_EQ(runGet(swapped, {data, "USER_OPTION_1"}), kTrouble);
    EXPECT_EQ(swapped.errors, "kesta-get: " + data + ": BIOS binary file read error. (kesta's code 14)\nkesta-get: " + data +
                                  ": it is a data file, named where the BIOS binary file goes; the order is "
                                  "kesta-get [options] BIOS [SETTING ...]\n");
}

TEST(GetTool, JsonHoldsEverySettingWithItsPlace) {
    FakePlatform text, json;
    ASSERT_EQ(runGet(text, {KESTA_SAMPLE_BIOS}), kPrinted);
    ASSERT_EQ(runGet(json, {"--json", KESTA_SAMPLE_BIOS}), kPrinted);
    tools::JsonValue root;
    std::size_t where = 0;
    ASSERT_TRUE(tools::readJson(json.console, root, where)) << where;
    ASSERT_EQ(root.kind, tools::JsonValue::Kind::array);
    // Rebuilds the text listing from the JSON members, so one comparison proves that both forms
    // hold the same settings and values in the same order.
    std::string lines;
    for (const tools::JsonValue& v : root.items) {
        lines += v.member("setting")->text + "=" + v.member("value")->text + "\n";
        for (const char* key : {"section", "entry", "name"})
            EXPECT_EQ(v.member(key)->kind, tools::JsonValue::Kind::string);
        EXPECT_EQ(v.member("offset")->kind, tools::JsonValue::Kind::number);
    }
    EXPECT_EQ(lines, text.console);
    EXPECT_EQ(root.items.front().member("section")->text, "BIN_BYTE");
}

}  // namespace
}  // namespace kesta::get
