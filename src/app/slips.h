// A word on standard error for the slips a user makes with file names: a BIOS
// image named as the data file of an export, the two names of a run the other
// way round, a data file saved as UTF-16. The words change neither the code
// nor standard output.
#pragma once

#include "core/error_code.h"

namespace kesta {

struct RunState;
class Platform;

// Why an export did not replace the file named as its data file.
void explainKeptDataFile(Platform& platform, const RunState& cmd);

// After a run that failed with `code` (other than the refusal above): what
// the files named hold, where that explains the failure.
void explainFailedRun(Platform& platform, const RunState& cmd, ErrorCode code);

}  // namespace kesta
