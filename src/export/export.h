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

// What the data file holds: a set of these bits.
enum class ExportBits : std::uint16_t {
    none = 0,
    oem = 1,         // the OEM items and the register tables
    parameters = 2,  // the video-mode parameter tables
    fonts = 4,       // the font patterns
    all = 7,
};

[[nodiscard]] constexpr ExportBits operator|(ExportBits a, ExportBits b) {
    return static_cast<ExportBits>(static_cast<std::uint16_t>(a) | static_cast<std::uint16_t>(b));
}
constexpr ExportBits& operator|=(ExportBits& a, ExportBits b) { return a = a | b; }
// True when `set` holds every bit of `bits`.
[[nodiscard]] constexpr bool holds(ExportBits set, ExportBits bits) {
    return (static_cast<std::uint16_t>(set) & static_cast<std::uint16_t>(bits)) ==
           static_cast<std::uint16_t>(bits);
}

struct ExportRequest {
    ExportBits selection = ExportBits::all;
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
