#include "targets.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/messages.h"
#include "datafile/grammar.h"
#include "bios/directory.h"
#include "bios/image.h"
#include "bios/mode_timing.h"
#include "bios/sign_on.h"
#include "bios/vga_registers.h"
#include "bios/write_back.h"
#include "core/progress.h"
#include "core/text_sink.h"
#include "datafile/reader.h"
#include "datafile/values.h"
#include "export/export.h"
#include "import/import.h"

#ifndef KESTA_SAMPLE_BIOS
#define KESTA_SAMPLE_BIOS ""
#endif

namespace kesta::fuzz {

namespace {

using Bytes = std::vector<std::uint8_t>;

// The exports that are read back as well; the export of the sample image (0.2 MB) is.
constexpr std::size_t kLongestReimport = 1 << 18;

// An export is cut, as by a full disk, once it passes this (twice the sample image's): what
// lies beyond is more of the same loops, over crafted counts or the last of nine fonts.
constexpr std::size_t kLongestExport = 1 << 19;

// The text of an export, kept from one run to the next so that its buffer grows once.
class ReusedSink final : public TextSink {
public:
    explicit ReusedSink(std::string& text) : text_(text) { text_.clear(); }
    [[nodiscard]] bool write(std::string_view text) override {
        if (text_.size() + text.size() > kLongestExport) return false;
        text_.append(text);
        return true;
    }

private:
    std::string& text_;
};

// What one run works in. The images are reused from run to run: bytes past the loaded ones
// are never read (they read as 0), so what an earlier run left there cannot show.
struct Scratch {
    BiosImage image;
    BiosImage imported;
    BiosImage slow;
    std::string text;
};

Scratch& scratch() {
    static Scratch s;
    return s;
}

Bytes readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A run ends in success or in a code that the error reporter has a message for.
Finding checkStatus(ErrorCode rc, std::string_view run) {
    if (rc == err::ok || messageIndexOf(rc).index != 0) return {};
    return std::string(run) + " ended with the unknown status " + std::to_string(codeNumber(rc));
}

// An import either leaves the BIOS binary file as it was or replaces its
// loaded blocks by a marked image whose bytes add up to 0, keeping the rest.
Finding checkWriteBack(ErrorCode rc, const Bytes& before, const Bytes& after) {
    if (rc != err::ok) {
        if (after != before) return "a failed import (" + std::to_string(codeNumber(rc)) + ") changed the BIOS file";
        return {};
    }
    if (after.size() != before.size()) return "the import changed the BIOS file's length";
    const std::size_t loaded = std::min<std::size_t>(before.size() / kBlockSize, 64) * kBlockSize;
    if (!std::equal(before.begin() + static_cast<std::ptrdiff_t>(loaded), before.end(),
                    after.begin() + static_cast<std::ptrdiff_t>(loaded)))
        return "the import changed bytes after the loaded blocks";
    // The size that the image declared when it was loaded: the data file may
    // have changed the size byte since.
    std::size_t size = (before.at(2) & 0x7Fu) * 512u;
    if (size == 0) size = kWindowSize;
    if (size > loaded) return "the import accepted an image larger than its loaded bytes";
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < size; ++i) sum = static_cast<std::uint8_t>(sum + after[i]);
    if (sum != 0) return "the imported image's checksum does not hold";
    if ((after[56] & 0x80) == 0) return "the imported image is not marked as configured";
    return {};
}

// The BIOS binary file as the import would write it back: the patched image, marked and with
// its checksum repaired, in place of the loaded blocks.
Bytes writtenBack(BiosImage& image, std::span<const std::uint8_t> bios) {
    sealImage(image);
    Bytes after(bios.begin(), bios.end());
    std::copy(image.loadedBytes().begin(), image.loadedBytes().end(), after.begin());
    return after;
}

// Imports the data file into the image of the BIOS binary file, in memory, as `kesta -i` would,
// the data file handed out `piece` bytes at a time; `line` and `raw` receive where the reader
// stopped.
ErrorCode importPieces(std::span<const std::uint8_t> bios, std::span<const std::uint8_t> data, std::size_t piece,
                       BiosImage& image, std::uint16_t& line, std::string& raw) {
    image.assign({});
    Directory dir;
    NoProgress progress;
    ErrorCode rc = loadImageBytes(bios, image);
    if (rc == err::ok) rc = readImageDirectory(image, dir, ImageUse::importData);
    if (rc != err::ok) return rc;
    StringSource source({reinterpret_cast<const char*>(data.data()), data.size()}, StringSource::EndOfTextMark::endsText,
                        piece);
    DataFileReader reader(source);
    rc = runImport(reader, dir, image, progress);
    line = reader.importLineNumber();
    raw = reader.importRawLine();
    return rc;
}

Finding importData(std::span<const std::uint8_t> bios, std::span<const std::uint8_t> data) {
    BiosImage& image = scratch().imported;
    std::uint16_t line = 0;
    std::string raw;
    const ErrorCode rc = importPieces(bios, data, std::string_view::npos, image, line, raw);
    // The reader takes the lines that stand whole in its chunk by quicker routes than those it
    // puts together across chunks: the data file handed out a byte at a time, which sends every
    // line the slow way, must give the same code, last line and bytes.
    BiosImage& slow = scratch().slow;
    std::uint16_t slowLine = 0;
    std::string slowRaw;
    const ErrorCode slowRc = importPieces(bios, data, 1, slow, slowLine, slowRaw);
    if (slowRc != rc || slowLine != line || slowRaw != raw ||
        !std::ranges::equal(slow.loadedBytes(), image.loadedBytes()))
        return "the import of the data file read a byte at a time differs from the import in one piece";
    if (Finding f = checkStatus(rc, "the import"); !f.empty()) return f;
    const Bytes before(bios.begin(), bios.end());
    return checkWriteBack(rc, before, rc == err::ok ? writtenBack(image, bios) : before);
}

// ------------------------------------------------------------ value checks

using grammar::kSeparators;

// Every type code from 0 to 10 and FFh, the valid ones and some that are not.
ItemType typeOfCode(int code) { return static_cast<ItemType>(static_cast<std::uint8_t>(code)); }

Finding checkParsers(std::string_view text) {
    using enum ItemType;
    for (int code = -1; code <= 10; ++code) {
        const ItemType type = typeOfCode(code);
        std::uint16_t value = 0;
        const ErrorCode rc = parseValue(text, type, value);
        if (rc == err::ok && type >= HEX_BYTE && type <= HEX_WORD) {
            std::uint16_t again = 0;
            if (parseValue(upperCase(formatNumber(value, 16)), type, again) != err::ok || again != value)
                return "a hexadecimal value does not read back";
        }
        if (type >= DEC_BYTE && type <= DEC_WORD) {
            std::uint16_t again = 0;
            if (rc != err::ok) return "a decimal text was refused";
            if (parseValue(formatNumber(value, 10), type, again) != err::ok || again != value)
                return "a decimal value does not read back";
        }
        if (rc == err::ok && type == Y_OR_N && value > 1) return "a Y_OR_N value beyond 1";
        if (rc == err::ok && (type == BIN_BYTE || type == BIN_WORD)) {
            std::uint16_t again = 0;
            const auto low = static_cast<std::uint8_t>(value);
            if (parseBinaryText(formatBinaryByte(low, 0), again) != err::ok || again != low)
                return "a binary value does not read back";
        }
    }
    (void)bitTextValue(text);
    return {};
}

Finding checkFormats(std::span<const std::uint8_t> input) {
    BiosImage image;
    image.assign(input);
    const std::uint16_t base = image.readWord(0);
    const int index = image.readSignedByte(2);
    std::string out;
    using enum ItemType;
    for (int code = -1; code <= 10; ++code) {
        const ItemType type = typeOfCode(code);
        out = "unchanged";
        formatValue(image, type, base, index, out);
        const auto byteAt = static_cast<std::uint16_t>(base + index);
        const auto wordAt = static_cast<std::uint16_t>(base + 2 * index);
        const std::uint8_t byte = image.readByte(byteAt);
        const std::uint16_t word = image.readWord(wordAt);
        std::uint16_t back = 0;
        bool good = true;
        switch (type) {
        case BIN_BYTE: good = parseBinaryText(out, back) == err::ok && back == byte; break;
        case BIN_WORD: {
            std::uint16_t low = 0, high = 0;
            good = out.size() == 19 && parseBinaryText(out.substr(0, 9), low) == err::ok &&
                   parseBinaryText(out.substr(10), high) == err::ok &&
                   (low | high << 8) == word;
            break;
        }
        case DEC_BYTE: good = parseValue(out, type, back) == err::ok && (back & 0xFF) == byte; break;
        case DEC_WORD: good = parseValue(out, type, back) == err::ok && back == word; break;
        case HEX_BYTE: good = parseValue(upperCase(out), type, back) == err::ok && back == byte; break;
        case HEX_WORD: good = parseValue(upperCase(out), type, back) == err::ok && back == word; break;
        case Y_OR_N: good = out == (byte != 0 ? "Y" : "N"); break;
        case STRING: good = out.size() <= kWindowSize && out.find('\0') == std::string::npos; break;
        default: good = out == "unchanged"; break;
        }
        if (!good) return "the text form of type " + std::to_string(code) + " does not read back";

        const std::uint16_t value = image.readWord(3);
        const ErrorCode rc = storeValue(image, base, index, type, value);
        const bool wordType = type == BIN_WORD || type == DEC_WORD || type == HEX_WORD;
        const bool byteType = type == BIN_BYTE || type == DEC_BYTE || type == HEX_BYTE || type == Y_OR_N;
        if (byteType) {
            if ((rc == err::ok) != image.writable(byteAt)) return "a byte store ignored the loaded bytes";
            if (rc == err::ok && image.readByte(byteAt) != static_cast<std::uint8_t>(value))
                return "a stored byte does not read back";
        } else if (wordType) {
            const bool fits = image.writable(wordAt) && image.writable(static_cast<std::uint16_t>(wordAt + 1));
            if ((rc == err::ok) != fits) return "a word store ignored the loaded bytes";
            if (rc == err::ok && image.readWord(wordAt) != value) return "a stored word does not read back";
        } else if (rc == err::ok) {
            return "a value of type " + std::to_string(code) + " was stored";
        }
    }
    return {};
}

// Reads the input as a data file the way the import does: lines through the reader, and
// after a BEGIN the raw text lines up to the END line.
Finding checkLineReader(std::span<const std::uint8_t> input) {
    StringSource source({reinterpret_cast<const char*>(input.data()), input.size()});
    DataFileReader reader(source);
    const Directory dir;
    // Every line takes at least one byte, so the reader must end in time.
    for (std::size_t reads = 0; reads <= input.size() + 1; ++reads) {
        const ErrorCode rc = reader.readDataLine();
        if (rc == err::noEndOfData) return {};
        if (rc != err::ok && rc != err::invalidInput)
            return "the reader gave " + std::to_string(codeNumber(rc));
        if (reader.importRawLine().size() > DataFileReader::kMaxLineChars) return "a line longer than the buffer";
        const std::size_t limit =
            rc == err::ok ? DataFileReader::kMaxTokens : DataFileReader::kMaxTokens + 1;
        if (reader.tokenCount() == 0 || reader.tokenCount() > limit) return "a line with the wrong token count";
        if (reader.token(0) == grammar::kComment) return "a comment line was returned";
        for (std::size_t i = 0; i < reader.tokenCount(); ++i) {
            const std::string_view token = reader.token(i);
            if (token.empty() || token.find_first_of(kSeparators) != std::string_view::npos)
                return "a token holds a separator";
            if (std::any_of(token.begin(), token.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
                return "a token is not upper case";
        }
        SectionKind kind {};
        int index = 0;
        (void)classifyHeading(dir, reader.token(1), kind, index);
        if (reader.token(0) == grammar::kStringBegin) {
            std::string line;
            for (; reads <= input.size() + 1; ++reads) {
                if (!reader.readRawLine(line)) return {};
                if (line.size() > DataFileReader::kMaxLineChars) return "a raw line longer than the buffer";
                if (line.starts_with(grammar::kStringEnd)) break;
            }
        }
    }
    return "the line reader does not reach the end of the file";
}

}  // namespace

std::span<const std::uint8_t> sampleImage() {
    static const Bytes sample = [] {
        const char* path = std::getenv("KESTA_SAMPLE_BIOS");
        Bytes bytes = readBytes(path != nullptr && *path != '\0' ? path : KESTA_SAMPLE_BIOS);
        if (bytes.empty()) std::abort();  // the build makes it; nothing to fuzz without it
        return bytes;
    }();
    return sample;
}

Finding exportBiosFile(std::span<const std::uint8_t> input) {
    BiosImage& image = scratch().image;
    image.assign({});
    Directory dir;
    NoProgress progress;
    ReusedSink sink(scratch().text);
    ErrorCode rc = loadImageBytes(input, image);
    if (rc == err::ok) rc = readImageDirectory(image, dir, ImageUse::exportData);
    if (rc == err::ok) {
        const ExportRequest request {ExportBits::all, "VGABIOS.BIN", {1, 11, 7, 10, 46, 0, 1992}};
        rc = runExport(image, dir, request, sink, progress);
    }
    if (Finding f = checkStatus(rc, "the export"); !f.empty()) return f;
    if (rc != err::ok) return {};
    const std::string& data = scratch().text;
    if (!data.ends_with(grammar::kEndLine)) return "the data file lacks its end line";
    // What the program wrote it must be able to read again. The longest
    // exports (registers by the million) are only written: reading them back
    // would take the fuzzer's time without reaching new code.
    if (data.size() > kLongestReimport) return {};
    return importData(input, {reinterpret_cast<const std::uint8_t*>(data.data()), data.size()});
}

Finding importIntoSample(std::span<const std::uint8_t> input) {
    return importData(sampleImage(), input);
}

Finding importIntoImage(std::span<const std::uint8_t> input) {
    if (input.size() < 2) return {};
    const std::size_t length = std::min<std::size_t>(input[0] | input[1] << 8, input.size() - 2);
    return importData(input.subspan(2, length), input.subspan(2 + length));
}

Finding valueParsers(std::span<const std::uint8_t> input) {
    const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
    if (Finding f = checkParsers(text); !f.empty()) return f;
    if (Finding f = checkFormats(input); !f.empty()) return f;
    return checkLineReader(input);
}

Finding modeTimings(std::span<const std::uint8_t> input) {
    std::array<std::uint8_t, kParameterEntryBytes> entry {};
    const std::size_t head = std::min(input.size(), entry.size());
    std::copy_n(input.begin(), head, entry.begin());
    const std::string_view text(reinterpret_cast<const char*>(input.data()) + head, input.size() - head);
    for (const bool extended : {false, true}) {
        const ModeTiming t = decodeModeTiming(entry, extended);
        (void)checkModeTiming(t);
        (void)timingLine(t);
        (void)timingFacts(t);
    }
    for (std::size_t at = 0; at < entry.size(); ++at) {
        const std::string_view name = entryRegisterName(at);
        if (!name.empty() && !explainParameterValue(name, entry[at])) return "no explanation of " + std::string(name);
    }
    const TimingEdit edit = timingEdits(entry, text);
    if (edit.refused() && !edit.changes.empty()) return "a refused timing with changes";
    if (!edit.refused()) {
        // The registers that a timing sets; every other byte keeps its value.
        constexpr std::string_view kTimingRegisters[] = {"MISC", "CR00", "CR01", "CR02", "CR03", "CR04", "CR05",
                                                         "CR06", "CR07", "CR09", "CR10", "CR11", "CR12", "CR15",
                                                         "CR16"};
        for (const RegisterChange& c : edit.changes) {
            if (std::find(std::begin(kTimingRegisters), std::end(kTimingRegisters), c.registerName) ==
                std::end(kTimingRegisters))
                return "a timing changes " + std::string(c.registerName);
            entry[c.entryOffset] = c.value;
        }
        if (!timingEdits(entry, text).changes.empty()) return "a timing typed twice changes the entry twice";
    }
    const SignOnScreen screen = layOutSignOn(text, head > 0 ? entry[0] : 0, head > 1 ? entry[1] : 0, true);
    (void)signOnCaption(screen);
    return {};
}

}  // namespace kesta::fuzz
