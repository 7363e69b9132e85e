// The import: a data file read front to back, every value patched into the
// image in memory. Writing the image back is the caller's next step, so a
// failed import changes no file.
#pragma once

#include "core/error_code.h"

namespace kesta {

struct BiosImage;
struct Directory;
class DataFileReader;
class Progress;
class ValueObserver;

// Reads the data file up to its END_OEM_DATA line: 144..162 and 256..258 for
// what the data file holds wrongly, with the reader at the line concerned. An observer, when
// given, is told of each value as it is stored (the report of value_report.h).
[[nodiscard]] ErrorCode runImport(DataFileReader& in, const Directory& dir, BiosImage& image,
                                  Progress& progress, ValueObserver* observer = nullptr);

}  // namespace kesta
