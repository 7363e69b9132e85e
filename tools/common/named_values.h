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

namespace kesta {
class DataFileReader;
}

namespace kesta::tools {

// How a value's text is compared: as written (upper case), as binary digits
// (separators do not count), as glyph rows, or as a stored text (case kept).
enum class ValueForm : std::uint8_t { text, binary, glyph, string };

struct NamedValue {
    std::string section;  // the heading keyword: HEX_BYTE, XMODE, PARM, FONT; STRING for texts
    std::string entry;    // "1", "2" ...; "standard mode 3", "extended 1"; a font's keyword
    std::string name;     // USER_OPTION_1, SR07, CR00, 41h
    std::string value;    // upper case, words joined by one blank; a text's lines joined by "\n"
    ValueForm form = ValueForm::text;
    std::uint16_t line = 0;  // where it stood in its file
};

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

// Whether the import's reader splits words at this character.
[[nodiscard]] bool isSeparator(char c);

// The words of a line as the import's reader splits it, letter case kept;
// at most `limit` of them.
[[nodiscard]] std::vector<std::string_view> lineWords(std::string_view line, std::size_t limit);

// The same text, letter case aside (a stored text's case counts).
[[nodiscard]] bool sameText(std::string_view a, std::string_view b, ValueForm form);

// The same value under another spelling: equal once upper-cased, binary
// texts once their separators are dropped.
[[nodiscard]] bool sameValue(const std::string& a, const std::string& b, ValueForm form);

// The rows of a glyph's value, one word each.
[[nodiscard]] std::vector<std::string_view> glyphRows(std::string_view value);

// The key by which values of two files are matched: section, entry, name,
// and a running number for a name that repeats within its entry.
[[nodiscard]] std::vector<std::string> valueKeys(const std::vector<NamedValue>& values);

}  // namespace kesta::tools
