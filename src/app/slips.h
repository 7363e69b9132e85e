// A word on standard error for the slips a user makes with file names: a BIOS
// image named as the data file of an export, the two names of a run the other
// way round, a data file saved as UTF-16. The words change neither the code
// nor standard output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/error_code.h"

namespace kesta {

class CauseSink;
struct RunState;
class Platform;

// Why a run refused one file named as both its data file and its BIOS binary file.
void explainOneFileForBoth(const RunState& cmd, CauseSink& causes);

// Why an export did not replace the file named as its data file.
void explainKeptDataFile(const RunState& cmd, CauseSink& causes);

// What an import that refused a line of its data file was reading there, gathered as it ran:
// only a refusal and the values that already warn are taken, so a clean import pays nothing.
struct ImportRefusal {
    bool told = false;  // the import said what belonged at the refused line
    std::string section, entry, expected;
    std::size_t room = 0, over = 0;
    bool lineEnds = false;
    // The first value of the section the import took by position whose label is another name.
    std::string mislabelSection, mislabelEntry, mislabelName, mislabelLabel;
    std::uint32_t mislabelLine = 0;
};

// The refused line, the line it stands at and the data file it came from.
struct RefusedImportLine {
    std::uint32_t number = 0;
    std::string_view text;
};

// After an import refused with `code`: lines in the warnings' form, one for each place of the
// slip that the refusal shows, saying what to do. The FONT sections' glyph labels are read
// from the data file only here.
[[nodiscard]] std::string explainRefusedImport(const RunState& cmd, ErrorCode code, const ImportRefusal& r,
                                               RefusedImportLine line, CauseSink& causes);

// After a run that failed with `code` (other than the refusal above): what
// the files named hold, where that explains the failure.
void explainFailedRun(const RunState& cmd, ErrorCode code, CauseSink& causes);

}  // namespace kesta
