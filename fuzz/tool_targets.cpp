// The fuzz targets of the companion programs: kesta-diff's dry run and its comparison of two
// data files, and kesta-info of a BIOS binary file and of a data file, over the library in
// memory. Whatever the input: every run ends in one of kesta's codes, a data file compared
// with itself shows no difference, and neither output lets a control byte of the input through
// (the text as a terminal gets it, and the JSON).
#include <string>
#include <string_view>

#include "core/messages.h"
#include "bios/directory.h"
#include "bios/image.h"
#include "color.h"
#include "core/line_source.h"
#include "core/progress.h"
#include "datafile/reader.h"
#include "diff_output.h"
#include "diff_report.h"
#include "export/export.h"
#include "info_report.h"
#include "targets.h"
#include "tool_files.h"

namespace kesta::fuzz {

namespace {

// A run ends in success or in a code that the error reporter has a message for.
Finding knownStatus(ErrorCode rc, std::string_view run) {
    if (rc == err::ok || messageIndexOf(rc).index != 0) return {};
    return std::string(run) + " ended with the unknown status " + std::to_string(codeNumber(rc));
}

// Text for a terminal: no control byte but the line end and the tab.
Finding checkTerminalText(std::string_view text, std::string_view what) {
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F)
            return std::string(what) + " lets the control byte " + std::to_string(c) + " reach a terminal";
    }
    return {};
}

// JSON: printable ASCII and line ends only, every other byte escaped.
Finding checkJson(std::string_view text, std::string_view what) {
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c < 0x20 && c != '\n') || c >= 0x7F) return std::string(what) + " holds an unescaped byte";
    }
    return {};
}

// An image whose export passes this is left out: the companions hold an export in memory, and
// the fuzzer would spend its time on crafted register counts rather than on new code.
constexpr std::size_t kLongestCompanionExport = 1 << 19;

class CountingSink final : public TextSink {
public:
    [[nodiscard]] bool write(std::string_view text) override {
        size_ += text.size();
        return size_ <= kLongestCompanionExport;
    }

private:
    std::size_t size_ = 0;
};

bool exportFits(const tools::LoadedBios& bios) {
    CountingSink sink;
    NoProgress quiet;
    const ExportRequest request {ExportBits::all, {}, {}};
    return runExport(bios.image, bios.dir, request, sink, quiet) == err::ok;
}

Finding checkDiffOutputs(const diff::DiffReport& report, std::string_view what) {
    const std::string shown = diff::renderText(diff::visibleReport(report), tools::paletteFor(false));
    if (Finding f = checkTerminalText(shown, what); !f.empty()) return f;
    return checkJson(diff::renderJson(report), what);
}

// Two data files, the same one: no difference by name, whatever it holds.
Finding compareWithItself(std::string_view data) {
    diff::TextDataFiles files(data, data);
    DataFileReader* failed = nullptr;
    diff::DiffReport report;
    const ErrorCode rc = diff::compareDataFiles(files, report, failed);
    if (Finding f = knownStatus(rc, "the comparison of two data files"); !f.empty()) return f;
    if (rc != err::ok) return {};
    if (report.differs()) return "a data file differs from itself";
    return checkDiffOutputs(report, "kesta-diff of two data files");
}

Finding checkInfoOutputs(const info::InfoReport& report, std::string_view what) {
    if (Finding f = checkTerminalText(visibleLine(info::renderText(report)), what); !f.empty()) return f;
    return checkJson(info::renderJson(report), what);
}

}  // namespace

Finding diffDryRun(std::span<const std::uint8_t> input) {
    if (input.size() < 2) return {};
    const std::size_t length = std::min<std::size_t>(input[0] | input[1] << 8, input.size() - 2);
    const std::span<const std::uint8_t> image = input.subspan(2, length);
    const std::span<const std::uint8_t> rest = input.subspan(2 + length);
    std::string data(reinterpret_cast<const char*>(rest.data()), rest.size());
    if (Finding f = compareWithItself(data); !f.empty()) return f;

    tools::LoadedBios bios;
    ErrorCode rc = tools::loadBiosBytes(image, ImageUse::importData, bios);
    if (Finding f = knownStatus(rc, "the dry run's image"); !f.empty()) return f;
    if (rc != err::ok || !exportFits(bios)) return {};
    StringSource source(data);
    DataFileReader reader(source);
    BiosImage patched;
    diff::DiffReport report;
    rc = diff::dryRun(bios, reader, patched, report);
    if (Finding f = knownStatus(rc, "the dry run"); !f.empty()) return f;
    if (rc != err::ok) return {};
    if (!report.differs() && report.unnamed.count != 0) return "bytes beyond the seal change unreported";
    return checkDiffOutputs(report, "the dry run");
}

Finding infoOfBoth(std::span<const std::uint8_t> input) {
    {
        BiosImage image;
        const ErrorCode rc = loadImageBytes(input, image);
        if (Finding f = knownStatus(rc, "kesta-info's load"); !f.empty()) return f;
        info::InfoReport report;
        info::describeBios(image, rc, report);
        if (Finding f = checkInfoOutputs(report, "kesta-info of a BIOS"); !f.empty()) return f;
    }
    const std::string_view data(reinterpret_cast<const char*>(input.data()), input.size());
    StringSource values(data), head(data);
    DataFileReader reader(values);
    DosLineReader headLines(head);
    info::InfoReport report;
    const ErrorCode rc = info::describeData(reader, headLines, report);
    if (Finding f = knownStatus(rc, "kesta-info of a data file"); !f.empty()) return f;
    return checkInfoOutputs(report, "kesta-info of a data file");
}

}  // namespace kesta::fuzz
