// The lists of settings that kesta-set takes with --from: SETTING=VALUE lines
// as kesta-get prints them, or the --json output of kesta-get or of
// kesta-diff (its new values).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "settings/settings.h"
#include "tool_files.h"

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

// The same, read from a file a piece at a time, so that a list of any length takes the memory
// of one piece: SETTING=VALUE lines one at a time (a UTF-8 byte order mark before them
// skipped), or kesta-get's or kesta-diff's JSON, read whole.
class SettingListReader {
public:
    explicit SettingListReader(BinaryFile& file);
    // The next edit; false at the end, or with `problem` for a line of neither form.
    [[nodiscard]] bool next(SettingEdit& edit, std::string& problem);
    [[nodiscard]] bool failed() const { return failed_; }

private:
    static constexpr std::size_t kPiece = 64 << 10;
    static constexpr std::size_t kLongestLine = 1 << 20;
    bool fill();
    BinaryFile& file_;
    std::string buffer_;
    std::size_t at_ = 0;
    std::int64_t offset_ = 0;
    std::size_t number_ = 0;
    bool ended_ = false, started_ = false, json_ = false, failed_ = false;
    std::vector<SettingEdit> jsonEdits_;
    std::size_t jsonNext_ = 0;
};


}  // namespace kesta::tools

namespace kesta::tools {


// A name or value as a message echoes it: whole up to kEchoedChars characters (more than
// any value an export writes), else its first kEchoedStart and its length, so that a value
// of any size gives a line that can be read.
inline constexpr std::size_t kEchoedChars = 256;
inline constexpr std::size_t kEchoedStart = 64;
[[nodiscard]] std::string echoedText(std::string_view text);

// "; did you mean A, B or C?" after an unknown name; nothing without names.
[[nodiscard]] std::string nearestNames(const std::vector<std::string>& names);

// A refused file on standard error, as the program's own: "kesta-get: A.BIN: MESSAGE
// (kesta's code 12)".
// Where the file refused as no BIOS image (codes 1, 2, 14, 16) holds a data file, a second line says so and
// gives `order`, the program's command line ("kesta-get BIOS-FILE [SETTING...]").
void reportFileError(Platform& platform, std::string_view program, std::string_view file, ErrorCode code,
                     std::string_view order = {});

}  // namespace kesta::tools
