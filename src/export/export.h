// The export: writes the data file from the image.
#pragma once

#include <initializer_list>
#include <string_view>

#include "driver/errors.h"

namespace kesta {

struct Context;

[[nodiscard]] ErrorCode runExport(Context& ctx);

// Joins the texts and writes them to the data file; 19 when the write fails.
[[nodiscard]] ErrorCode writeLine(Context& ctx, std::initializer_list<std::string_view> texts);

[[nodiscard]] ErrorCode writeFileHeader(Context& ctx);
[[nodiscard]] ErrorCode writeIdentification(Context& ctx);
[[nodiscard]] ErrorCode exportOemItems(Context& ctx);
[[nodiscard]] ErrorCode exportRegisterGroups(Context& ctx);
[[nodiscard]] ErrorCode exportParameterTables(Context& ctx);
[[nodiscard]] ErrorCode exportFonts(Context& ctx);

// The creation time as the 24 characters "Mon Dec 07 10:46:00 1992".
std::string formatCreationTime(const struct LocalTime& time);

}  // namespace kesta
