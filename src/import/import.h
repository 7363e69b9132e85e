// The import: reads the data file and patches the image, then writes it back.
#pragma once

#include <string>
#include <string_view>

#include "driver/errors.h"

namespace kesta {

struct Context;

enum class SectionKind { itemType = 1, registerGroup = 2, parameters = 3, fonts = 4 };

[[nodiscard]] ErrorCode runImport(Context& ctx);

// The next line that is neither empty nor a comment, upper-cased and split
// into tokens; 154 for a line of ten or more tokens, 464 at the end of file.
[[nodiscard]] ErrorCode readDataLine(Context& ctx);
// The next line as it stands, for the text of a string; false at the end.
[[nodiscard]] bool readRawLine(Context& ctx, std::string& line);
// A line between sections: 465 for a heading, 466 for the end line.
[[nodiscard]] ErrorCode readTopLevelLine(Context& ctx);
[[nodiscard]] ErrorCode classifyHeading(const Context& ctx, std::string_view keyword,
                                        SectionKind& kind, int& index);

[[nodiscard]] ErrorCode importOemItems(Context& ctx, int row);
// Further strings (a sub-heading and a bracketed text each) up to the next other line, which
// is held for the caller. The export writes the strings of STRING entries that follow entries
// of other types without a heading of their own, so they may also come between sections:
// continuesStrings tells whether the line just read at the top level is such a string.
[[nodiscard]] ErrorCode importFurtherStrings(Context& ctx);
[[nodiscard]] bool continuesStrings(const Context& ctx);
[[nodiscard]] ErrorCode importRegisterGroup(Context& ctx, int slot);
[[nodiscard]] ErrorCode importParameterTables(Context& ctx);
[[nodiscard]] ErrorCode importFonts(Context& ctx);

// Token 1 of the current line, parsed as `type`; 154 when the line has none.
[[nodiscard]] ErrorCode parseLineValue(const Context& ctx, int type, std::uint16_t& value);

}  // namespace kesta
