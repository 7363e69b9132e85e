// Settings by name: every value of a BIOS that the data file carries, found
// through the settings map (bios/settings_map.h) by its place in the image,
// read as the export writes it and stored as the import stores that line.
//
// A setting's value (VALUE) is written as the data file writes it: "[0a]",
// "[0001-1100]", "[0001-0001 0000-0000]"; a glyph's rows joined by commas,
// "[00000000,00011000,...]"; a string's text as one line, with "\n" for each
// line end, "\\" for a backslash, "\t", "\r" and "\xHH" for other bytes.
//
// A SETTING that holds a character which a list of settings would read otherwise ('=', '#',
// '"', '\', a blank, a control character or a byte above 7Fh) is written in double quotes,
// with \" for a quote, \\ for a backslash and \xHH for a control character or a byte above
// 7Fh; kesta-set reads it back so.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bios/directory.h"
#include "bios/image.h"
#include "bios/settings_map.h"
#include "core/error_code.h"

namespace kesta {

// VALUE of a value, read from `image` at its place.
[[nodiscard]] std::string settingValue(const BiosImage& image, const MapValue& v);
void appendSettingValue(const BiosImage& image, const MapValue& v, std::string& out);

// SETTING as a list of settings writes it: quoted where it must be.
[[nodiscard]] bool settingNeedsQuotes(std::string_view setting);
void appendQuotedSetting(std::string_view setting, std::string& out);
// The SETTING of an argument or a list's line "SETTING=VALUE": a quoted one read back, an
// unquoted one up to the first '='. False for text without a SETTING and an '='.
[[nodiscard]] bool splitSettingLine(std::string_view line, std::string& setting, std::string& value);

// Up to `most` SETTINGs of the map nearest to `name`, nearest first. Bounded: a name that
// names a group is measured against that group's values, any other against the names that
// stand alone and the groups' places.
[[nodiscard]] std::vector<std::string> nearestSettings(const SettingsMap& map, std::string_view name,
                                                       std::size_t most = 3);

// The full place of a setting, whatever its SETTING: SECTION/ENTRY/NAME, as the map names
// the groups (PANEL/2/ER31, PARM/mode3/CR0A, FONT_8X16N/41h).
[[nodiscard]] std::string settingPlace(std::string_view section, std::string_view entry, std::string_view item);

// A string's stored text as a VALUE, and back; false for an escape that means nothing.
[[nodiscard]] std::string escapeText(std::string_view stored);
[[nodiscard]] bool unescapeText(std::string_view value, std::string& text);

struct SettingEdit {
    std::string name;
    std::string value;
    // An edit that may name a setting that the image does not hold, such as one
    // of a saved list taken from another BIOS: it is left out, not refused.
    bool optional = false;
};

// Hands the edits over one at a time, in their order; false when there are no more.
using EditSource = std::function<bool(SettingEdit&)>;

enum class Refusal : std::uint8_t {
    unknown,     // no setting of the image has that name
    notAsTyped,  // the import would store the value other than typed
    badValue,    // the value has not the form of the setting's values
    refused,     // the import refuses the value (its code)
    collateral,  // the edit would change other settings, or would not stay
};

struct SettingRefusal {
    std::size_t edit = 0;  // which of the edits
    std::string name;    // as given
    std::string value;   // as given
    Refusal kind = Refusal::unknown;
    std::string reason;  // what is wrong, in words
    ErrorCode code = err::ok;     // the import's code, for `refused`
    std::vector<std::string> nearest;  // for `unknown`: names like it
};

struct SettingChange {
    MapValue value;
    std::string setting;  // SETTING
    std::string oldValue;
    std::string newValue;
    std::uint64_t position = 0;  // in the map's walk
};

struct AppliedSettings {
    BiosImage patched;  // the image with every accepted edit stored (not marked or sealed)
    std::vector<SettingChange> changes;     // the settings whose value changes, in the map's order
    std::vector<SettingRefusal> refusals;   // in the order given, the first kMostRefusals of them
    std::size_t refusalCount = 0;           // all of them
    std::size_t leftOutCount = 0;           // optional edits of settings the image does not hold
    std::string firstLeftOut;
};

// The refusals kept with their reasons; the rest are counted.
inline constexpr std::size_t kMostRefusals = 1000;

// How strictly: `force` takes a value that only a check of its meaning refuses (a mode's
// timing that no monitor can show), never one that would not be stored as typed.
struct ApplyOptions {
    bool force = false;
};

// The word after a parameter entry's place that stands for its timing, typed as an X11
// modeline: PARM/mode12/TIMING=25.175 640 656 752 800 480 490 492 525 -hsync -vsync. It is
// turned into the register settings it changes, each applied as if typed.
inline constexpr std::string_view kTimingSetting = "TIMING";

// A setting explained: a standard register's name and the fields of its bits with their
// values; for a value that no public reference describes, its type and place only.
[[nodiscard]] std::string explainSetting(const SettingsMap& map, const MapValue& v);

// Applies the edits to a copy of the image, strictly: an edit is refused when its setting is
// unknown, its value has not the setting's form, the import refuses it or stores it other
// than typed, or it would not stay: it shares bytes with another setting that keeps another
// value, or with the table it belongs to, the mark or the checksum. The copy is read back
// through the map before anything is handed out: every edited setting reads as typed and
// no other setting reads otherwise. A form that changes nothing is no change. The accepted
// edits are stored into `out.patched` even when others are refused; the caller writes the
// image only when nothing is refused. Memory grows with the edits that change something,
// not with the number given.
[[nodiscard]] ErrorCode applySettings(const BiosImage& image, const Directory& dir, const SettingsMap& map,
                                      const EditSource& edits, AppliedSettings& out, ApplyOptions options = {});
[[nodiscard]] ErrorCode applySettings(const BiosImage& image, const Directory& dir, const SettingsMap& map,
                                      std::span<const SettingEdit> edits, AppliedSettings& out,
                                      ApplyOptions options = {});

}  // namespace kesta
