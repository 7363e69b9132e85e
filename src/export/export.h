// The export: the data file written from a BIOS image and its directory.
#pragma once

#include <cstdint>
#include <string>

#include "core/error_code.h"
#include "core/local_time.h"

namespace kesta {

struct BiosImage;
struct Directory;
class TextSink;
class Progress;
class ValueObserver;

// What the data file holds: bit values of ExportRequest::selection.
enum ExportBits : std::uint16_t {
    selectOem = 1,         // the OEM items and the register tables
    selectParameters = 2,  // the video-mode parameter tables
    selectFonts = 4,       // the font patterns
    selectAll = selectOem | selectParameters | selectFonts,
};

struct ExportRequest {
    std::uint16_t selection = selectAll;
    std::string sourceLabel;  // what the data file says it was made from
    LocalTime createdAt;
    // Told of every value the export writes, by name, with its line in the
    // data file (see datafile/value_report.h); none costs nothing.
    ValueObserver* observer = nullptr;
};

// Writes the whole data file to `out` and finishes it: 19 when the sink
// fails, 20 or 26 for a directory that cannot be exported.
[[nodiscard]] ErrorCode runExport(const BiosImage& image, const Directory& dir,
                                       const ExportRequest& request, TextSink& out,
                                       Progress& progress);

// The creation time as the 24 characters "Mon Dec 07 10:46:00 1992".
[[nodiscard]] std::string formatCreationTime(const LocalTime& time);

}  // namespace kesta
