#include "targets.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "datafile/values.h"
#include "driver/context.h"
#include "driver/messages.h"
#include "driver/run.h"
#include "import/import.h"
#include "platform/platform.h"

#ifndef KESTA_SAMPLE_BIOS
#define KESTA_SAMPLE_BIOS ""
#endif

namespace kesta::fuzz {

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kLongestReimport = 1 << 20;

// The console is thrown away, the clock stands still, there is always room on
// the disk and no ROM can be read: only the files differ between runs.
class FuzzPlatform : public Platform {
public:
    void consoleWrite(std::string_view) override {}
    CursorPos cursorPosition() override { return {1, 1}; }
    void moveCursor(CursorPos) override {}
    std::optional<std::uint64_t> freeBytes() override { return std::uint64_t {1} << 40; }
    LocalTime localTime() override { return {1, 11, 7, 10, 46, 0, 1992}; }
    bool readRom(std::uint16_t, std::span<std::uint8_t>) override { return false; }
};

// One directory per process for the files of a run, in memory where the
// machine has /dev/shm. Emptied before every run, removed at exit.
class Workspace {
public:
    static Workspace& get() {
        static Workspace workspace;
        return workspace;
    }
    std::string file(std::string_view name) const { return dir_ + "/" + std::string(name); }
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        if (DIR* d = ::opendir(dir_.c_str())) {
            while (const dirent* e = ::readdir(d)) {
                std::string name = e->d_name;
                if (name != "." && name != "..") names.push_back(name);
            }
            ::closedir(d);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    void clear() const {
        for (const std::string& name : entries()) ::unlink(file(name).c_str());
    }

private:
    Workspace() {
        std::string base = "/tmp";
        if (const char* t = std::getenv("TMPDIR"); t != nullptr && *t != '\0') base = t;
        struct stat st {};
        if (::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) && ::access("/dev/shm", W_OK) == 0)
            base = "/dev/shm";
        std::string pattern = base + "/kesta-fuzz-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (::mkdtemp(name.data()) == nullptr) std::abort();
        dir_ = name.data();
    }
    ~Workspace() {
        clear();
        ::rmdir(dir_.c_str());
    }
    std::string dir_;
};

void writeBytes(const std::string& path, std::span<const std::uint8_t> data) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) std::abort();
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n <= 0) std::abort();
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

Bytes readBytes(const std::string& path) {
    Bytes data;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return data;
    std::uint8_t chunk[65536];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n <= 0) break;
        data.insert(data.end(), chunk, chunk + n);
    }
    ::close(fd);
    return data;
}

bool endsWith(const Bytes& data, std::string_view tail) {
    return data.size() >= tail.size() &&
           std::memcmp(data.data() + data.size() - tail.size(), tail.data(), tail.size()) == 0;
}

int runKesta(std::initializer_list<std::string> args) {
    FuzzPlatform platform;
    std::vector<std::string> storage {"kesta"};
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<const char*> argv;
    for (const std::string& s : storage) argv.push_back(s.c_str());
    return runProgram(platform, static_cast<int>(argv.size()), argv.data());
}

// A run ends in success or in a code that the error reporter has a message
// for; the line readers' own results never get out.
Finding checkStatus(int rc, std::string_view run) {
    if (rc == err::ok) return {};
    if (rc == err::endOfFile || rc == err::headingLine || rc == err::endOfDataLine ||
        messageIndexOf(rc).index == 0)
        return std::string(run) + " ended with the unknown status " + std::to_string(rc);
    return {};
}

Finding checkEntries(std::vector<std::string> expected, std::string_view run) {
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> found = Workspace::get().entries();
    if (found == expected) return {};
    std::string list;
    for (const std::string& name : found) list += " " + name;
    return std::string(run) + " left the files" + list;
}

// An import either leaves the BIOS binary file as it was or replaces its
// loaded blocks by a marked image whose bytes add up to 0, keeping the rest.
Finding checkWriteBack(int rc, const Bytes& before, const Bytes& after) {
    if (rc != err::ok) {
        if (after != before) return "a failed import (" + std::to_string(rc) + ") changed the BIOS file";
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

Finding importData(std::span<const std::uint8_t> bios, std::span<const std::uint8_t> data) {
    Workspace& ws = Workspace::get();
    ws.clear();
    const std::string biosPath = ws.file("vgabios.bin");
    const std::string dataPath = ws.file("vgabios.txt");
    writeBytes(biosPath, bios);
    writeBytes(dataPath, data);
    const Bytes before(bios.begin(), bios.end());
    const int rc = runKesta({"-i", dataPath, biosPath});
    if (Finding f = checkStatus(rc, "the import"); !f.empty()) return f;
    if (Finding f = checkWriteBack(rc, before, readBytes(biosPath)); !f.empty()) return f;
    if (Finding f = checkEntries({"vgabios.bin", "vgabios.txt"}, "the import"); !f.empty()) return f;
    if (readBytes(dataPath) != Bytes(data.begin(), data.end())) return "the import changed the data file";
    return {};
}

// ------------------------------------------------------------ value checks

constexpr std::string_view kSeparators = " \t=:[]\n";

Finding checkParsers(std::string_view text) {
    for (int type = -1; type <= 10; ++type) {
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
    const std::size_t n = std::min<std::size_t>(input.size(), kWindowSize);
    std::copy_n(input.begin(), n, image.bytes->begin());
    image.loaded = static_cast<std::uint32_t>(n);
    const std::uint16_t base = image.readWord(0);
    const int index = image.readSignedByte(2);
    std::string out;
    for (int type = -1; type <= 10; ++type) {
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
        if (!good) return "the text form of type " + std::to_string(type) + " does not read back";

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
            return "a value of type " + std::to_string(type) + " was stored";
        }
    }
    return {};
}

// Reads the input as a data file the way the import does: lines through
// readDataLine, and after a BEGIN the raw text lines up to the END line.
Finding checkLineReader(std::span<const std::uint8_t> input) {
    Workspace& ws = Workspace::get();
    ws.clear();
    const std::string path = ws.file("vgabios.txt");
    writeBytes(path, input);
    FuzzPlatform platform;
    Context ctx(platform);
    ctx.run.dataIn = TextInput::open(path);
    if (!ctx.run.dataIn) return "the data file cannot be opened";
    ImportState& imp = ctx.imp;
    // Every line takes at least one byte, so the reader must end in time.
    for (std::size_t reads = 0; reads <= input.size() + 1; ++reads) {
        const ErrorCode rc = readDataLine(ctx);
        if (rc == err::endOfFile) return {};
        if (rc != err::ok && rc != err::invalidInput) return "readDataLine gave " + std::to_string(rc);
        if (imp.importRawLine.size() > ImportState::kMaxLineChars) return "a line longer than the buffer";
        const std::size_t limit = rc == err::ok ? ImportState::kMaxTokens : ImportState::kMaxTokens + 1;
        if (imp.lineTokens.empty() || imp.lineTokens.size() > limit) return "a line with the wrong token count";
        if (imp.lineTokens[0] == "REM") return "a comment line was returned";
        for (std::string_view token : imp.lineTokens) {
            if (token.empty() || token.find_first_of(kSeparators) != std::string_view::npos)
                return "a token holds a separator";
            if (token.data() < imp.lineBuffer.data() ||
                token.data() + token.size() > imp.lineBuffer.data() + imp.lineBuffer.size())
                return "a token lies outside the line";
            if (std::any_of(token.begin(), token.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
                return "a token is not upper case";
        }
        SectionKind kind {};
        int index = 0;
        (void)classifyHeading(ctx, imp.token(1), kind, index);
        if (imp.token(0) == "BEGIN") {
            std::string line;
            for (; reads <= input.size() + 1; ++reads) {
                if (!readRawLine(ctx, line)) return {};
                if (line.size() > ImportState::kMaxLineChars) return "a raw line longer than the buffer";
                if (line.starts_with("END")) break;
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
    Workspace& ws = Workspace::get();
    ws.clear();
    const std::string biosPath = ws.file("vgabios.bin");
    const std::string dataPath = ws.file("vgabios.txt");
    writeBytes(biosPath, input);
    const Bytes bios(input.begin(), input.end());
    const int rc = runKesta({"-ba", dataPath, biosPath});
    if (Finding f = checkStatus(rc, "the export"); !f.empty()) return f;
    if (readBytes(biosPath) != bios) return "the export changed the BIOS file";
    if (rc != err::ok) return checkEntries({"vgabios.bin"}, "a failed export");
    if (Finding f = checkEntries({"vgabios.bin", "vgabios.txt"}, "the export"); !f.empty()) return f;
    const Bytes data = readBytes(dataPath);
    if (!endsWith(data, "%%%\tEND_OEM_DATA \r\n")) return "the data file lacks its end line";
    // What the program wrote it must be able to read again. The longest
    // exports (registers by the million) are only written: reading them back
    // would take the fuzzer's time without reaching new code.
    if (data.size() > kLongestReimport) return {};
    return importData(bios, data);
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

}  // namespace kesta::fuzz
