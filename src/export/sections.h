// The parts of the export, each writing its sections of the data file. A
// section stops at a write failure where it reports progress and at the next
// entry of a long table; the driver turns any failure of the writer into 19.
#pragma once

#include "bios/catalogue.h"
#include "bios/directory.h"
#include "bios/image.h"
#include "core/error_code.h"
#include "core/progress.h"
#include "datafile/grammar.h"
#include "datafile/value_report.h"
#include "datafile/writer.h"

namespace kesta {

struct ExportRequest;

// What the export tells its observer. A section asks for it only when the
// export has an observer, so an export without one does no more than before.
struct ValueReporter {
    ValueObserver& observer;
    DataFileWriter& lines;

    // A value whose first line is `linesAhead` lines after the next text's
    // first line; its bytes are read from the image at `offset`.
    void report(const BiosImage& image, std::string_view section, std::string_view entry,
                std::string_view name, std::string_view text, std::uint16_t offset,
                std::size_t byteCount, std::uint32_t linesAhead = 0,
                std::uint32_t lineCount = 1) const;
    // The same with the bytes given (a stored text).
    void report(std::string_view section, std::string_view entry, std::string_view name,
                std::string_view text, std::span<const std::uint8_t> bytes, std::uint16_t offset,
                std::uint32_t linesAhead, std::uint32_t lineCount) const;
};

struct ExportContext {
    const BiosImage& image;
    const Directory& dir;
    DataFileWriter& out;
    Progress& progress;
    const ValueReporter* reporter = nullptr;  // none without an observer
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
    out.writeLine({grammar::kCommentStart, "\n", grammar::kCommentStart, text, "\n", grammar::kCommentStart, "\n"});
}

}  // namespace kesta
