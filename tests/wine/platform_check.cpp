// Checks of the Windows platform layer that the program's command line cannot
// reach: a damaged or refused temporary file during the BIOS file's
// replacement, a file held open by another program, the ROM dump's
// addressing, and the console when standard output is not a console.
// Built by tests/wine/run.sh with the cross compiler and run under wine in an
// empty directory, with standard output redirected to a file.
#include "core/line_source.h"
#include "platform/platform.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

int passed = 0;
int failed = 0;

void check(bool ok, const char* what, int line) {
    if (ok) {
        ++passed;
    } else {
        ++failed;
        std::printf("FAIL line %d: %s\n", line, what);
    }
}
#define CHECK(expr) check((expr), #expr, __LINE__)

std::string readFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
}

// The names in the current directory other than . and ..
std::vector<std::string> entries() {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found {};
    HANDLE search = ::FindFirstFileA("*", &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        std::string name = found.cFileName;
        if (name != "." && name != "..") names.push_back(name);
    } while (::FindNextFileA(search, &found));
    ::FindClose(search);
    return names;
}

bool noTemporaryLeft() {
    for (const std::string& name : entries())
        if (name.rfind(".kesta-", 0) == 0) return false;
    return true;
}

// The causes of failures, kept: the checks look at the results.
kesta::CauseList causes;

class CheckPlatform : public kesta::Platform {
public:
    void consoleWrite(std::string_view) override {}
    void errorWrite(std::string_view) override {}
    kesta::CursorPos cursorPosition() override { return {}; }
    void moveCursor(kesta::CursorPos) override {}
    bool consoleIsTerminal() override { return false; }
    std::optional<std::uint64_t> freeBytes(const std::string&, kesta::CauseSink&) override { return std::nullopt; }
    kesta::LocalTime localTime() override { return {}; }
    bool readRom(std::uint16_t, std::span<std::uint8_t>, kesta::CauseSink&) override { return false; }
    void temporaryFileWritten(const std::string& path) override {
        seen = path;
        if (damage) {
            std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
            f.seekp(10);
            f.put('\x5A');
        }
    }
    bool damage = false;
    std::string seen;
};

bool acceptAll(std::span<const std::uint8_t>, const void*) { return true; }
bool refuseAll(std::span<const std::uint8_t>, const void*) { return false; }

void textFiles() {
    using kesta::TextOutput;
    std::unique_ptr<TextOutput> out;
    CHECK(TextOutput::open("DATA.TXT", "", out, causes) == TextOutput::OpenResult::ok);
    CHECK(out->write("REM\n\nA=[1]\n"));
    CHECK(::GetFileAttributesA("DATA.TXT") == INVALID_FILE_ATTRIBUTES);
    CHECK(out->commit());
    out.reset();
    CHECK(readFile("DATA.TXT") == "REM\r\n\r\nA=[1]\r\n");
    CHECK(entries() == std::vector<std::string> {"DATA.TXT"});

    // Uncommitted: the older file stays, the temporary file goes.
    CHECK(TextOutput::open("DATA.TXT", "", out, causes) == TextOutput::OpenResult::ok);
    CHECK(out->write("new\n"));
    out.reset();
    CHECK(readFile("DATA.TXT") == "REM\r\n\r\nA=[1]\r\n");
    CHECK(entries() == std::vector<std::string> {"DATA.TXT"});

    ::CreateDirectoryA("SUB", nullptr);
    CHECK(TextOutput::open("SUB", "", out, causes) == TextOutput::OpenResult::failed);
    CHECK(TextOutput::open("NO\\SUCH\\D.TXT", "", out, causes) == TextOutput::OpenResult::failed);
    writeFile("B.BIN", "bios");
    CHECK(TextOutput::open("b.bin", ".\\B.BIN", out, causes) == TextOutput::OpenResult::sameAsOther);
    CHECK(TextOutput::open("SUB\\..\\B.BIN", "B.BIN", out, causes) ==
          TextOutput::OpenResult::sameAsOther);
    CHECK(readFile("B.BIN") == "bios");
    // A device is written in place.
    CHECK(TextOutput::open("NUL", "", out, causes) == TextOutput::OpenResult::ok);
    CHECK(out && out->write("text\n") && out->commit());
    out.reset();

    writeFile("IN.TXT", "AB\r\nC\rD\n" + std::string(250, 'x') + "\nlast\x1A" "after\n");
    auto in = kesta::TextInput::open("IN.TXT", causes);
    CHECK(in != nullptr);
    std::vector<std::string> lines;
    std::string line;
    if (in) {
        kesta::DosLineReader reader(*in);
        while (reader.readLine(line, 199)) lines.push_back(line);
    }
    CHECK(lines == (std::vector<std::string> {"AB\n", "CD\n", std::string(199, 'x'),
                                              std::string(51, 'x') + "\n", "last"}));
    CHECK(kesta::TextInput::open("SUB", causes) == nullptr);
    CHECK(kesta::TextInput::open("MISSING.TXT", causes) == nullptr);
    ::DeleteFileA("DATA.TXT");
    ::DeleteFileA("IN.TXT");
    ::DeleteFileA("B.BIN");
}

void binaryFiles() {
    using kesta::BinaryFile;
    std::string original(3000, '\0');
    for (std::size_t i = 0; i < original.size(); ++i) original[i] = static_cast<char>(i * 7);
    writeFile("BIOS.BIN", original);
    CHECK(BinaryFile::open("SUB", false, causes) == nullptr);
    CHECK(BinaryFile::open("MISSING.BIN", false, causes) == nullptr);
    CHECK(BinaryFile::open("NUL", false, causes) == nullptr);
    auto file = BinaryFile::open("BIOS.BIN", true, causes);
    CHECK(file != nullptr);
    if (!file) return;
    CHECK(file->size() == 3000);
    std::vector<std::uint8_t> buffer(4096);
    CHECK(file->readBlocks(buffer, 1024, 4) == 2);

    std::vector<std::uint8_t> head(buffer.begin(), buffer.begin() + 2048);
    head[0] = 0xEE;
    CheckPlatform platform;

    // A temporary file damaged after writing, or refused by the check: the
    // file keeps its old contents and no temporary file is left.
    platform.damage = true;
    CHECK(!file->replaceContents(head, platform, acceptAll, nullptr));
    CHECK(platform.seen.rfind(".kesta-", 0) == 0);
    platform.damage = false;
    CHECK(!file->replaceContents(head, platform, refuseAll, nullptr));
    CHECK(readFile("BIOS.BIN") == original);
    CHECK(noTemporaryLeft());

    // Held open by a program that allows no deletion: it cannot be replaced.
    HANDLE holder = ::CreateFileA("BIOS.BIN", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    CHECK(holder != INVALID_HANDLE_VALUE);
    CHECK(!file->replaceContents(head, platform, acceptAll, nullptr));
    ::CloseHandle(holder);
    CHECK(readFile("BIOS.BIN") == original);
    CHECK(noTemporaryLeft());

    // The file can still be replaced after the failures: new head, own tail.
    CHECK(file->replaceContents(head, platform, acceptAll, nullptr));
    std::string expected = original;
    expected[0] = '\xEE';
    CHECK(readFile("BIOS.BIN") == expected);
    CHECK(entries() == (std::vector<std::string> {"BIOS.BIN", "SUB"}));
    CHECK(file->size() == 3000);
    file.reset();
    ::DeleteFileA("BIOS.BIN");
    ::RemoveDirectoryA("SUB");
}

void platformServices() {
    auto platform = kesta::makeSystemPlatform();
    // Standard output is a file here, not a console.
    CHECK(platform->cursorPosition() == kesta::CursorPos {});
    CHECK(!platform->consoleIsTerminal());
    // The free space of the folder that would receive a file of each name.
    for (const char* name : {"DATA.TXT", ".\\DATA.TXT", "C:DATA.TXT", "C:\\DATA.TXT", "C:/"}) {
        auto free = platform->freeBytes(name, causes);
        CHECK(free.has_value() && *free > 0);
    }
    CHECK(!platform->freeBytes("NO_SUCH_FOLDER\\DATA.TXT", causes).has_value());
    kesta::LocalTime now = platform->localTime();
    CHECK(now.year >= 2000 && now.month >= 0 && now.month <= 11 && now.weekday >= 0 &&
          now.weekday <= 6 && now.day >= 1);

    std::vector<std::uint8_t> rom(0x10000, 0xCC);
    ::SetEnvironmentVariableA("KESTA_ROM_SOURCE", nullptr);
    CHECK(!platform->readRom(0xC000, rom, causes));
    // A dump of memory from 0: the segment's bytes, zeros past the dump's end.
    std::string dump(0xC0000, '\0');
    dump += "\x55\xAA\x40ROM";
    writeFile("ROM.DMP", dump);
    ::SetEnvironmentVariableA("KESTA_ROM_SOURCE", "ROM.DMP");
    CHECK(platform->readRom(0xC000, rom, causes));
    CHECK(rom[0] == 0x55 && rom[1] == 0xAA && rom[5] == 'M' && rom[6] == 0 && rom[0xFFFF] == 0);
    CHECK(!platform->readRom(0xE000, rom, causes));
    ::SetEnvironmentVariableA("KESTA_ROM_SOURCE", "MISSING.DMP");
    CHECK(!platform->readRom(0xC000, rom, causes));
    ::SetEnvironmentVariableA("KESTA_ROM_SOURCE", nullptr);
    ::DeleteFileA("ROM.DMP");
}

}  // namespace

int main() {
    textFiles();
    binaryFiles();
    platformServices();
    std::printf("platform_check: %d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
