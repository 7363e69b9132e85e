// Settings by name: every value of a BIOS that the data file carries, under a
// name that tells it apart from all the others, read through the export's
// report and changed through the import, so that nothing here reads or stores
// a value on its own.
//
// A setting's name (SETTING) is, for an OEM item or a register table's field,
// the name alone where no other setting has it (USER_OPTION_1,
// CUSTOMER_SIGN_ON_MSG, PANEL_TYPE); otherwise, and always for registers,
// parameters and glyphs, its place joined by slashes:
//   SECTION/ENTRY/NAME   HEX_BYTE/2/OTHER_HEX_BYTE_01, PANEL/2/ER31
//   PARM/MODE/NAME       PARM/mode3/CR0A, PARM/extended1/COLUMNS; the standard modes'
//                        labels with * as "star", + as "plus", / as "-" (PARM/modefstar,
//                        PARM/mode0-1plus)
//   FONT/CODE            FONT_8X16N/41h
// and ".2", ".3" ... after a name that an entry holds more than once (a register set
// twice). Every setting also answers to its full place, and names are matched in
// any letter case.
//
// A setting's value (VALUE) is written as the data file writes it: "[0a]",
// "[0001-1100]", "[0001-0001 0000-0000]"; a glyph's rows joined by commas,
// "[00000000,00011000,...]"; a string's text as one line, with "\n" for each
// line end, "\\" for a backslash, "\t", "\r" and "\xHH" for other bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bios/directory.h"
#include "bios/image.h"
#include "core/error_code.h"

namespace kesta {

enum class SettingKind : std::uint8_t {
    value,   // an OEM item, a register table's field or register, a parameter
    text,    // a string
    glyph,   // a character of a font
};

struct Setting {
    std::string item;   // the report's name: USER_OPTION_1, ER31, 41h
    std::string value;  // VALUE; for an edit's listing only a string's (SettingsListing::valueOf)
    std::uint32_t group = 0;  // its section and entry, in SettingsListing::groups
    std::uint16_t turn = 1;   // 2, 3 ... where its entry holds the name before
    bool alone = false;       // its SETTING is its name alone
    SettingKind kind = SettingKind::value;
    std::uint16_t offset = 0;     // image offset of its first byte
    std::uint16_t byteCount = 0;  // the bytes it takes (a string's text without its NUL)
    std::uint32_t line = 0;       // where it stands in the export
    std::uint32_t lineCount = 1;
};

// The settings of one section and entry, one after another in the listing.
struct SettingGroup {
    std::string section;  // the report's names: HEX_BYTE, PANEL, PARM, FONT, STRING
    std::string entry;    // "1", "standard mode 3", FONT_8X16N
    std::string place;    // how SETTING names it: PANEL/2, PARM/mode3, FONT_8X16N
    std::size_t first = 0;
    std::size_t count = 0;
};

// Every setting of an image, in the export's order, and the export they come from.
struct SettingsListing {
    std::vector<Setting> settings;
    std::vector<SettingGroup> groups;
    std::string dataFile;  // kept for applySettings only

    [[nodiscard]] const SettingGroup& groupOf(const Setting& s) const { return groups[s.group]; }
    [[nodiscard]] std::size_t indexOf(const Setting& s) const {
        return static_cast<std::size_t>(&s - settings.data());
    }
    // VALUE, as listed or as the export's line shows it.
    [[nodiscard]] std::string valueOf(const Setting& s) const;
    // SETTING, appended to `out` or made.
    void appendName(const Setting& s, std::string& out) const;
    [[nodiscard]] std::string nameOf(const Setting& s) const;
    // The setting called `name` (its SETTING or its full place, any letter case), or none.
    [[nodiscard]] const Setting* find(std::string_view name) const;
    // Up to `most` names of the listing that are nearest to `name`, nearest first.
    [[nodiscard]] std::vector<std::string> nearest(std::string_view name, std::size_t most = 3) const;

    std::unordered_map<std::string, std::size_t> aloneByName;   // lower-cased names
    std::unordered_map<std::string, std::size_t> groupByPlace;  // lower-cased places

    // Line n of dataFile (1 = first) with its line end, and where it begins (dataFile's end
    // for a line past it); the lines are found as far as they are asked for.
    [[nodiscard]] std::string_view line(std::uint32_t n) const;
    [[nodiscard]] std::size_t lineStart(std::uint32_t n) const;

private:
    mutable std::vector<std::size_t> lineStarts_;
};

// What a listing is for: only read (kesta-get), or edited, which keeps the export's text and
// makes the VALUE of a plain value or a glyph from it when asked.
enum class ListingUse { read, edit };

// Lists the settings: what the export of the image writes, by name. 19, 20 or
// 26 as the export refuses the image.
[[nodiscard]] ErrorCode listSettings(const BiosImage& image, const Directory& dir,
                                     SettingsListing& out, ListingUse use = ListingUse::edit);

// The full place of a setting, whatever its SETTING: SECTION/ENTRY/NAME.
[[nodiscard]] std::string settingPlace(std::string_view section, std::string_view entry,
                                       std::string_view item);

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

enum class Refusal : std::uint8_t {
    unknown,     // no setting of the image has that name
    notAsTyped,  // the import would store the value other than typed
    badValue,    // the value has not the form of the setting's values
    refused,     // the import refuses the value (its code)
    collateral,  // the edit would change other settings as well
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
    std::size_t setting = 0;  // in the listing
    std::string oldValue;
    std::string newValue;
};

struct AppliedSettings {
    BiosImage patched;  // the image with every accepted edit stored (not marked or sealed)
    std::vector<SettingChange> changes;       // the settings whose value changes, in listing order
    std::vector<SettingRefusal> refusals;     // in the order given
    std::vector<std::string> leftOut;         // optional edits of settings the image does not hold
    // The image's own export does not import again: its code (then every edit is refused).
    ErrorCode trouble = err::ok;
    std::uint16_t troubleLineNumber = 0;  // the line of the export it refuses, and its text
    std::string troubleRawLine;
};

// Applies the edits to a copy of the image, strictly: an edit is refused
// when its setting is unknown, its value has not the setting's form, the
// import refuses it, stores it other than typed, or the edit would change
// anything but its own setting. The accepted edits are stored into
// `out.patched` even when others are refused; the caller writes the image
// only when nothing is refused.
[[nodiscard]] ErrorCode applySettings(const BiosImage& image, const Directory& dir,
                                      const SettingsListing& listing,
                                      std::span<const SettingEdit> edits, AppliedSettings& out);

}  // namespace kesta
