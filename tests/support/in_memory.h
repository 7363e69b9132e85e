// A BIOS binary file's bytes and a data file, exported and imported the way
// the program does it but in memory: the library's export and import, no
// file and no console.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bios/directory.h"
#include "bios/image.h"
#include "bios/write_back.h"
#include "core/line_source.h"
#include "core/progress.h"
#include "core/text_sink.h"
#include "datafile/reader.h"
#include "export/export.h"
#include "import/import.h"
#include "datafile/value_notes.h"
#include "datafile/value_report.h"
#include "support/files.h"

namespace kesta::test {

// The import's warnings, one line each, as kesta -i gives them after the program's name and
// the file's name.
struct WarningLines final : ValueObserver {
    std::string lines;
    [[nodiscard]] bool warnedOnly() const override { return true; }
    void value(const ReportedValue& v) override {
        if (!hasWarning(v)) return;
        const ValueWarnings w = warningsOf(v);
        for (int i = 0; i < w.count; ++i)
            lines += std::to_string(w.items[i].line) + ": " + w.items[i].text + "\n";
    }
};

class MemoryBios {
public:
    explicit MemoryBios(std::vector<std::uint8_t> file) : file_(std::move(file)) {}

    [[nodiscard]] const std::vector<std::uint8_t>& biosBytes() const { return file_; }
    // The data file as a file holds it, with CR LF line ends.
    [[nodiscard]] const std::string& dataText() const { return data_; }
    void setData(std::string_view text) { data_ = text; }

    // Everything exported into the data file.
    [[nodiscard]] ErrorCode exportAll() {
        BiosImage image;
        Directory dir;
        if (ErrorCode rc = load(image, dir, ImageUse::exportData); rc != err::ok) return rc;
        StringSink sink;
        NoProgress progress;
        const ExportRequest request {ExportBits::all, "BIOS.BIN", {1, 11, 7, 10, 46, 0, 1992}};
        if (ErrorCode rc = runExport(image, dir, request, sink, progress); rc != err::ok)
            return rc;
        data_ = dosText(sink.text());
        return err::ok;
    }

    // The data file imported; on success the file's loaded blocks are the marked image with
    // its checksum repaired, as the write-back leaves them, and the rest of the file is kept.
    [[nodiscard]] ErrorCode import(ValueObserver* observer = nullptr) {
        BiosImage image;
        Directory dir;
        if (ErrorCode rc = load(image, dir, ImageUse::importData); rc != err::ok) return rc;
        StringSource source(data_);
        DataFileReader reader(source);
        NoProgress progress;
        if (ErrorCode rc = runImport(reader, dir, image, progress, observer); rc != err::ok) return rc;
        sealImage(image);
        std::copy(image.loadedBytes().begin(), image.loadedBytes().end(), file_.begin());
        return err::ok;
    }

private:
    [[nodiscard]] ErrorCode load(BiosImage& image, Directory& dir, ImageUse use) const {
        if (ErrorCode rc = loadImageBytes(file_, image); rc != err::ok) return rc;
        return readImageDirectory(image, dir, use);
    }

    std::vector<std::uint8_t> file_;
    std::string data_;
};

}  // namespace kesta::test
