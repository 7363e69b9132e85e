// A word on standard error for the slips a user makes with file names: a BIOS
// image named as the data file of an export, the two names of a run the other
// way round, a data file saved as UTF-16. The words change neither the code
// nor standard output.
#pragma once

#include "core/error_code.h"

namespace kesta {

class CauseSink;
struct RunState;
class Platform;

// Why an export did not replace the file named as its data file.
void explainKeptDataFile(const RunState& cmd, CauseSink& causes);

// After a run that failed with `code` (other than the refusal above): what
// the files named hold, where that explains the failure.
void explainFailedRun(const RunState& cmd, ErrorCode code, CauseSink& causes);

}  // namespace kesta
