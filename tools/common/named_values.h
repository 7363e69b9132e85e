// The values of a data file by name: every value line, string and glyph of
// the file as (section, entry, name, value), in the file's order. Export
// texts and edited data files are read alike, through the import's own line
// reader, so comments, empty lines, letter case and line ends do not count.
// Values stay text: what they mean is the import's affair.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error_code.h"
#include "reported_values.h"

namespace kesta {
class DataFileReader;
}

namespace kesta::tools {

// Where a string block ends: at a line that begins with END, as the import
// reads it, or, in an export, also where END follows the text's last
// characters on their line (a text stored without a line end).
enum class StringEnd { importRule, exportText };

// Reads the file up to its END_OEM_DATA line: 161 when it ends before, 154
// for a line of ten or more words, with the reader at the line concerned.
[[nodiscard]] ErrorCode readNamedValues(DataFileReader& in, StringEnd rule,
                                        std::vector<NamedValue>& out);

// The same walk, each value handed to `take` as it is read: nothing of the file is held.
[[nodiscard]] ErrorCode forEachNamedValue(DataFileReader& in, StringEnd rule,
                                          const std::function<void(NamedValue&&)>& take);

// Where a walk starts when it reads a piece of a file: the heading line of
// a section whose occurrence is given, or, with `fontSection`, the inside of
// the FONT section. The end of the piece ends the walk.
struct WalkStart {
    int occurrence = 1;
    bool fontSection = false;
};
// `expected`: about how many values the piece holds (its lines), to make room for at once.
[[nodiscard]] ErrorCode readPieceValues(DataFileReader& in, StringEnd rule, WalkStart start,
                                        std::vector<NamedValue>& out, std::size_t expected = 0);

}  // namespace kesta::tools
