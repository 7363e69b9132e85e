// The system's own platform on Windows: the console through the Win32
// console API, free space, the local clock, and the video ROM from a dump.
#include "platform/platform.h"
#include "platform/file_system.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <limits>

namespace kesta {

namespace {

// Writes all of `data` to a file or pipe handle, byte for byte.
void writeHandle(HANDLE handle, const char* data, std::size_t size) {
    while (size > 0) {
        auto chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 20));
        DWORD written = 0;
        if (!::WriteFile(handle, data, chunk, &written, nullptr) || written == 0) return;
        data += written;
        size -= written;
    }
}

void writeConsole(HANDLE handle, const char* data, std::size_t size) {
    while (size > 0) {
        auto chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 14));
        DWORD written = 0;
        if (!::WriteConsoleA(handle, data, chunk, &written, nullptr) || written == 0) return;
        data += written;
        size -= written;
    }
}

// The value of an environment variable in the system's wide form, so that a
// path in it need not fit the ANSI code page. Empty when it is not set.
std::wstring environmentValue(const wchar_t* name) {
    DWORD needed = ::GetEnvironmentVariableW(name, nullptr, 0);
    if (needed == 0) return {};
    std::wstring value(needed, L'\0');
    DWORD got = ::GetEnvironmentVariableW(name, value.data(), needed);
    if (got == 0 || got >= needed) return {};
    value.resize(got);
    return value;
}

// A name for messages, in the ANSI code page.
std::string narrowName(const std::wstring& name) {
    int count = ::WideCharToMultiByte(CP_ACP, 0, name.data(), static_cast<int>(name.size()), nullptr,
                                      0, nullptr, nullptr);
    if (count <= 0) return "KESTA_ROM_SOURCE";
    std::string text(static_cast<std::size_t>(count), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, name.data(), static_cast<int>(name.size()), text.data(), count,
                          nullptr, nullptr);
    return text;
}

class SystemPlatform final : public Platform {
public:
    SystemPlatform() : out_(::GetStdHandle(STD_OUTPUT_HANDLE)) {
        DWORD mode = 0;
        if (out_ == INVALID_HANDLE_VALUE) out_ = nullptr;
        console_ = out_ != nullptr && ::GetConsoleMode(out_, &mode) != 0;
    }

    void consoleWrite(std::string_view text) override {
        if (out_ == nullptr || text.empty()) return;
        // The text goes out unchanged: the program writes CR LF itself where
        // a file or pipe should get one, and the console shows its code
        // page's glyph for every byte (E1h is the beta sign in 437 and 850).
        if (console_)
            writeConsole(out_, text.data(), text.size());
        else
            writeHandle(out_, text.data(), text.size());
    }

    void errorWrite(std::string_view text) override {
        HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
        if (err == INVALID_HANDLE_VALUE || err == nullptr || text.empty()) return;
        writeHandle(err, text.data(), text.size());
    }

    bool consoleIsTerminal() override { return console_; }

    CursorPos cursorPosition() override {
        if (!console_) return {};
        CONSOLE_SCREEN_BUFFER_INFO info {};
        if (!::GetConsoleScreenBufferInfo(out_, &info)) return {};
        return {info.dwCursorPosition.X + 1, info.dwCursorPosition.Y + 1};
    }

    void moveCursor(CursorPos pos) override {
        if (!console_ || pos.column <= 0 || pos.row <= 0) return;
        constexpr int limit = std::numeric_limits<SHORT>::max();
        if (pos.column > limit || pos.row > limit) return;
        COORD at {static_cast<SHORT>(pos.column - 1), static_cast<SHORT>(pos.row - 1)};
        // A position outside the screen buffer is refused by the console.
        (void)::SetConsoleCursorPosition(out_, at);
    }

    // The name comes in the ANSI code page, as the command line gives it, which is what the
    // ANSI form of the query takes. The data file is written beside its name.
    std::optional<std::uint64_t> freeBytes(const std::string& fileName, CauseSink&) override {
        std::string folder = fileName.substr(0, fileName.find_last_of("\\/") + 1);
        if (folder.empty() && fileName.size() >= 2 && fileName[1] == ':')
            folder = fileName.substr(0, 2);  // relative to that drive's current directory
        if (folder.empty() || folder.back() == ':') folder += '.';
        ULARGE_INTEGER available {};
        if (!::GetDiskFreeSpaceExA(folder.c_str(), &available, nullptr, nullptr))
            return std::nullopt;
        return static_cast<std::uint64_t>(available.QuadPart);
    }

    LocalTime localTime() override {
        SYSTEMTIME now {};
        ::GetLocalTime(&now);
        return {now.wDayOfWeek, now.wMonth - 1, now.wDay,    now.wHour,
                now.wMinute,    now.wSecond,    now.wYear};
    }

    // There is no physical memory to map on Windows: the ROM comes only from
    // a dump file named by KESTA_ROM_SOURCE, addressed like memory from 0.
    bool readRom(std::uint16_t segment, std::span<std::uint8_t> out, CauseSink& causes) override {
        std::wstring source = environmentValue(L"KESTA_ROM_SOURCE");
        if (source.empty()) return false;
        HANDLE file = ::CreateFileW(source.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            causes.cause(narrowName(source), systemFileSystem().reason(static_cast<SystemError>(::GetLastError())));
            return false;
        }
        // A pipe or a directory is no ROM dump.
        BY_HANDLE_FILE_INFORMATION info {};
        if (::GetFileType(file) == FILE_TYPE_PIPE ||
            (::GetFileInformationByHandle(file, &info) &&
             (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)) {
            causes.cause(narrowName(source), ::GetFileType(file) == FILE_TYPE_PIPE ? "Is a named pipe" : "Is a directory");
            ::CloseHandle(file);
            return false;
        }
        std::size_t got = 0;
        LARGE_INTEGER base {};
        base.QuadPart = static_cast<LONGLONG>(segment) * 16;
        if (::SetFilePointerEx(file, base, nullptr, FILE_BEGIN)) {
            while (got < out.size()) {
                DWORD n = 0;
                auto want = static_cast<DWORD>(out.size() - got);
                if (!::ReadFile(file, out.data() + got, want, &n, nullptr) || n == 0) break;
                got += n;
            }
        }
        ::CloseHandle(file);
        if (got == 0) return false;
        std::fill(out.begin() + static_cast<std::ptrdiff_t>(got), out.end(), std::uint8_t {0});
        return true;
    }

private:
    HANDLE out_;
    bool console_ = false;
};

}  // namespace

std::unique_ptr<Platform> makeSystemPlatform() { return std::make_unique<SystemPlatform>(); }

}  // namespace kesta
