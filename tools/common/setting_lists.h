// The lists of settings that kesta-set takes with --from: SETTING=VALUE lines
// as kesta-get prints them, or the --json output of kesta-get or of
// kesta-diff (its new values).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "settings/settings.h"

namespace kesta {
class Platform;
}

namespace kesta::tools {

// One argument SETTING=VALUE, split at its first '='; false for an argument without one.
[[nodiscard]] bool splitSetting(std::string_view arg, SettingEdit& out);

// The edits of a list, in its order, each `optional` (a saved list may name settings that a
// BIOS does not hold). False, with `problem` saying where, for a text of neither form.
[[nodiscard]] bool readSettingList(std::string_view text, std::vector<SettingEdit>& out,
                                   std::string& problem);


}  // namespace kesta::tools

namespace kesta::tools {


// "; did you mean A, B or C?" after an unknown name; nothing without names.
[[nodiscard]] std::string nearestNames(const std::vector<std::string>& names);

// A refused file on standard error, as the program's own: "kesta-get: A.BIN: MESSAGE
// (kesta's code 12)".
// Where the file refused as no BIOS image (codes 1, 2, 14, 16) holds a data file, a second line says so and
// gives `order`, the program's command line ("kesta-get BIOS-FILE [SETTING...]").
void reportFileError(Platform& platform, std::string_view program, std::string_view file, ErrorCode code,
                     std::string_view order = {});

}  // namespace kesta::tools
