// The parts of the export, each writing its sections of the data file. A
// section stops at a write failure where it reports progress and at the next
// entry of a long table; the driver turns any failure of the writer into 19.
#pragma once

#include "bios/directory.h"
#include "bios/image.h"
#include "core/error_code.h"
#include "core/progress.h"
#include "datafile/writer.h"

namespace kesta {

struct ExportRequest;

struct ExportContext {
    const BiosImage& image;
    const Directory& dir;
    DataFileWriter& out;
    Progress& progress;
};

void writeFileHeader(DataFileWriter& out);
void writeIdentification(const ExportContext& ex, const ExportRequest& request);
[[nodiscard]] ErrorCode exportOemItems(const ExportContext& ex);
[[nodiscard]] ErrorCode exportRegisterGroups(const ExportContext& ex);
[[nodiscard]] ErrorCode exportParameterTables(const ExportContext& ex);
[[nodiscard]] ErrorCode exportFonts(const ExportContext& ex);

// Shows a progress step unless the writer has failed: then 19, so that the
// export stops where the failure happened.
[[nodiscard]] inline ErrorCode stepProgress(const ExportContext& ex, std::int16_t a,
                                            std::int16_t b) {
    if (ex.out.failed()) return err::writeError;
    ex.progress.showProgress(a, b);
    return err::ok;
}

// A comment block: an empty REM line, the text, an empty REM line.
inline void writeComment(DataFileWriter& out, std::string_view text) {
    out.writeLine({"REM\t", "\n", "REM\t", text, "\n", "REM\t", "\n"});
}

}  // namespace kesta
