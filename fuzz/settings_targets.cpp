// The fuzz target of kesta-set's engine: a list of settings applied to an image in memory,
// strictly, and the result read back. Whatever the input: each change that is claimed reads
// back as claimed from the marked and sealed image, no byte changes outside the changed
// settings' places, and a run without refusals starts from the values the image held.
#include <string>
#include <vector>

#include "bios/directory.h"
#include "bios/image.h"
#include "bios/settings_map.h"
#include "bios/write_back.h"
#include "setting_lists.h"
#include "settings/settings.h"
#include "targets.h"

namespace kesta::fuzz {

namespace {

// More edits than this make a run long without reaching anything new.
constexpr std::size_t kMostEdits = 64;

}  // namespace

Finding applySettingsList(std::span<const std::uint8_t> input) {
    if (input.size() < 2) return {};
    const std::size_t length = std::min<std::size_t>(input[0] | input[1] << 8, input.size() - 2);
    BiosImage image;
    if (loadImageBytes(input.subspan(2, length), image) != err::ok) return {};
    Directory dir;
    if (readImageDirectory(image, dir, ImageUse::importData) != err::ok) return {};
    SettingsMap map;
    if (map.build(image, dir) != err::ok) return {};
    const std::span<const std::uint8_t> rest = input.subspan(2 + length);
    std::vector<SettingEdit> edits;
    std::string problem;
    if (!tools::readSettingList({reinterpret_cast<const char*>(rest.data()), rest.size()}, edits, problem)) return {};
    if (edits.size() > kMostEdits) edits.resize(kMostEdits);
    for (SettingEdit& e : edits) e.optional = false;

    AppliedSettings applied;
    if (applySettings(image, dir, map, edits, applied) != err::ok) return "applySettings failed";
    if (applied.refusalCount + applied.changes.size() > edits.size()) return "more outcomes than edits";

    // Only the changed settings' bytes differ.
    std::vector<bool> place(kWindowSize, false);
    for (const SettingChange& c : applied.changes) {
        std::size_t span = c.value.length;
        if (c.value.kind == SettingKind::text) span = std::max<std::size_t>(span, c.newValue.size() + 1 + 4 * 200);
        for (std::size_t i = 0; i < span && i < kWindowSize; ++i) place[static_cast<std::uint16_t>(c.value.offset + i)] = true;
    }
    for (std::uint32_t at = 0; at < image.loaded(); ++at) {
        const auto offset = static_cast<std::uint16_t>(at);
        if (image.readByte(offset) != applied.patched.readByte(offset) && !place[at])
            return "the byte at " + std::to_string(at) + " changed outside the changed settings";
    }

    // Each change reads back as claimed from the image as it is written: marked and sealed.
    BiosImage sealed = applied.patched.copy();
    sealImage(sealed);
    Directory again;
    if (readImageDirectory(sealed, again, ImageUse::importData) != err::ok) return "the written image has no directory";
    SettingsMap after;
    if (after.build(sealed, again) != err::ok) return "the written image has no map";
    for (const SettingChange& c : applied.changes) {
        std::string name, unused;
        if (!splitSettingLine(c.setting + "=", name, unused)) return "a change's SETTING does not read back: " + c.setting;
        MapValue v;
        if (!after.find(name, v)) return c.setting + " is gone from the written image";
        if (settingValue(sealed, v) != c.newValue)
            return c.setting + " reads " + settingValue(sealed, v) + ", not " + c.newValue;
        MapValue before;
        if (!map.find(name, before) || settingValue(image, before) != c.oldValue)
            return c.setting + " did not hold " + c.oldValue;
    }
    return {};
}

}  // namespace kesta::fuzz
