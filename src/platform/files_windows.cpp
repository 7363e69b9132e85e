// The file system calls on Windows.
//
// File names arrive in the ANSI code page, as the command line gives them;
// they are widened with that code page and opened through the wide API, so a
// name typed at the prompt opens the file it names. The handles live in C
// runtime descriptors, which is what the streams keep.
//
// Windows differs where its system does: a temporary file always has a name
// (it is removed when Ctrl+C or Ctrl+Break ends the run, not when the process
// is killed), the lock is a byte-range lock far past any file's end so that
// it keeps other writers out but not readers, and no open file is replaced,
// so the original's handle, and with it the lock, is given up for the moment
// of the replacement. ReplaceFileW keeps the file's attributes and security.
#include "platform/file_system.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

namespace kesta {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kMoveFlags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
// The lock's byte, far past the end of any BIOS or data file.
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;

// The name in the system's wide form; empty when it cannot be converted.
std::wstring widen(const std::string& name) {
    if (name.empty() || name.size() > INT_MAX || name.find('\0') != std::string::npos) return {};
    int size = static_cast<int>(name.size());
    int count = ::MultiByteToWideChar(CP_ACP, 0, name.data(), size, nullptr, 0);
    if (count <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(count), L'\0');
    if (::MultiByteToWideChar(CP_ACP, 0, name.data(), size, wide.data(), count) != count)
        return {};
    return wide;
}

std::string narrow(const std::wstring& name) {
    if (name.empty() || name.size() > INT_MAX) return {};
    int size = static_cast<int>(name.size());
    int count = ::WideCharToMultiByte(CP_ACP, 0, name.data(), size, nullptr, 0, nullptr, nullptr);
    if (count <= 0) return {};
    std::string text(static_cast<std::size_t>(count), '\0');
    if (::WideCharToMultiByte(CP_ACP, 0, name.data(), size, text.data(), count, nullptr,
                              nullptr) != count)
        return {};
    return text;
}

SystemError lastError() {
    DWORD error = ::GetLastError();
    return error == 0 ? static_cast<SystemError>(ERROR_GEN_FAILURE) : static_cast<SystemError>(error);
}

// Hands an open handle to the C runtime; the descriptor owns it from then on.
int adopt(HANDLE handle) {
    if (handle == INVALID_HANDLE_VALUE) return -1;
    int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
    if (fd < 0) ::CloseHandle(handle);
    return fd;
}

HANDLE handleOf(int fd) {
    if (fd < 0) return INVALID_HANDLE_VALUE;
    return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

bool seekTo(HANDLE handle, std::int64_t offset) {
    LARGE_INTEGER to {};
    to.QuadPart = static_cast<LONGLONG>(offset);
    return ::SetFilePointerEx(handle, to, nullptr, FILE_BEGIN) != 0;
}

HANDLE openExisting(const std::wstring& name, DWORD access) {
    return ::CreateFileW(name.c_str(), access, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
}

FileStatus statusOf(HANDLE handle) {
    FileStatus out;
    switch (::GetFileType(handle)) {
    case FILE_TYPE_DISK: break;
    case FILE_TYPE_PIPE: out.kind = FileKind::fifo; return out;
    default: out.kind = FileKind::device; return out;
    }
    BY_HANDLE_FILE_INFORMATION info {};
    if (!::GetFileInformationByHandle(handle, &info)) return out;
    out.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::directory
                                                                      : FileKind::regular;
    out.size = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) |
                                         info.nFileSizeLow);
    out.volume = info.dwVolumeSerialNumber;
    out.index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    out.links = info.nNumberOfLinks;
    return out;
}

// The directory part of a name, with its separator: "" for a bare name,
// "C:" for a name relative to a drive's current directory.
std::wstring directoryPrefix(const std::wstring& name) {
    auto slash = name.find_last_of(L"\\/");
    if (slash != std::wstring::npos) return name.substr(0, slash + 1);
    if (name.size() >= 2 && name[1] == L':') return name.substr(0, 2);
    return {};
}

void appendHex(std::wstring& text, std::uint64_t value, int digits) {
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        text.push_back(L"0123456789abcdef"[(value >> shift) & 0xF]);
}

// The temporary files that Ctrl+C or Ctrl+Break must remove. The handler
// runs on a thread of its own; a file still open there is removed when the
// process ends and its handles close.
constexpr std::size_t kNamedSlots = 4;
constexpr std::size_t kNameRoom = 1024;
wchar_t namedFiles[kNamedSlots][kNameRoom];
volatile LONG namedUsed[kNamedSlots];

BOOL WINAPI removeTemporaries(DWORD /*event*/) {
    for (std::size_t i = 0; i < kNamedSlots; ++i)
        if (namedUsed[i] != 0) ::DeleteFileW(namedFiles[i]);
    return FALSE;  // and the run ends as it would have
}

void registerName(const std::wstring& name) {
    static bool installed = false;
    if (!installed) installed = ::SetConsoleCtrlHandler(removeTemporaries, TRUE) != 0;
    if (name.size() >= kNameRoom) return;
    for (std::size_t i = 0; i < kNamedSlots; ++i) {
        if (namedUsed[i] != 0) continue;
        std::wmemcpy(namedFiles[i], name.c_str(), name.size() + 1);
        ::InterlockedExchange(&namedUsed[i], 1);
        return;
    }
}

void forgetName(const std::wstring& name) {
    for (std::size_t i = 0; i < kNamedSlots; ++i)
        if (namedUsed[i] != 0 && name == namedFiles[i]) ::InterlockedExchange(&namedUsed[i], 0);
}

class WindowsFileSystem final : public FileSystem {
public:
    SystemError finalName(const std::string& name, std::string& out) override {
        out = name;
        return 0;
    }

    SystemError open(const std::string& name, OpenMode mode, int& fd) override {
        fd = -1;
        std::wstring wide = widen(name);
        if (wide.empty()) return ERROR_INVALID_NAME;
        DWORD access = mode == OpenMode::read    ? GENERIC_READ
                       : mode == OpenMode::write ? GENERIC_WRITE
                                                 : GENERIC_READ | GENERIC_WRITE;
        HANDLE handle = openExisting(wide, access);
        if (handle == INVALID_HANDLE_VALUE) return lastError();
        fd = adopt(handle);
        return fd < 0 ? ERROR_TOO_MANY_OPEN_FILES : 0;
    }

    SystemError status(int fd, FileStatus& out) override {
        HANDLE handle = handleOf(fd);
        if (handle == INVALID_HANDLE_VALUE) return ERROR_INVALID_HANDLE;
        out = statusOf(handle);
        return 0;
    }

    SystemError status(const std::string& name, FileStatus& out) override {
        out = FileStatus {};
        std::wstring wide = widen(name);
        if (wide.empty()) return ERROR_INVALID_NAME;
        HANDLE handle = ::CreateFileW(wide.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            DWORD error = ::GetLastError();
            return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? 0 : lastError();
        }
        out = statusOf(handle);
        ::CloseHandle(handle);
        return 0;
    }

    SystemError lock(int fd) override {
        OVERLAPPED at {};
        at.OffsetHigh = kLockOffsetHigh;
        if (!::LockFileEx(handleOf(fd), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at)) return lastError();
        return 0;
    }

    SystemError readAt(int fd, std::int64_t offset, std::span<std::uint8_t> out,
                       std::size_t& got) override {
        got = 0;
        HANDLE handle = handleOf(fd);
        if (!seekTo(handle, offset)) return lastError();
        while (got < out.size()) {
            auto chunk = static_cast<DWORD>(std::min<std::size_t>(out.size() - got, 1u << 20));
            DWORD n = 0;
            if (!::ReadFile(handle, out.data() + got, chunk, &n, nullptr)) return lastError();
            if (n == 0) break;
            got += n;
        }
        return 0;
    }

    SystemError writeAt(int fd, std::int64_t offset, std::span<const std::uint8_t> data) override {
        HANDLE handle = handleOf(fd);
        if (!seekTo(handle, offset)) return lastError();
        return writeNext(fd, data);
    }

    SystemError readNext(int fd, std::span<std::uint8_t> out, std::size_t& got) override {
        got = 0;
        DWORD n = 0;
        auto want = static_cast<DWORD>(std::min<std::size_t>(out.size(), 1u << 20));
        if (!::ReadFile(handleOf(fd), out.data(), want, &n, nullptr)) {
            // A pipe whose writer has gone reads as the end of the file.
            return ::GetLastError() == ERROR_BROKEN_PIPE ? 0 : lastError();
        }
        got = n;
        return 0;
    }

    SystemError writeNext(int fd, std::span<const std::uint8_t> data) override {
        HANDLE handle = handleOf(fd);
        const std::uint8_t* at = data.data();
        std::size_t left = data.size();
        while (left > 0) {
            auto chunk = static_cast<DWORD>(std::min<std::size_t>(left, 1u << 20));
            DWORD written = 0;
            if (!::WriteFile(handle, at, chunk, &written, nullptr)) return lastError();
            if (written == 0) return ERROR_DISK_FULL;
            at += written;
            left -= written;
        }
        return 0;
    }

    SystemError resize(int fd, std::int64_t size) override {
        HANDLE handle = handleOf(fd);
        if (!seekTo(handle, size) || !::SetEndOfFile(handle)) return lastError();
        return 0;
    }

    SystemError flush(int fd) override {
        if (!::FlushFileBuffers(handleOf(fd))) return lastError();
        return 0;
    }

    SystemError close(int fd) override {
        if (fd >= 0 && ::_close(fd) != 0) return ERROR_INVALID_HANDLE;
        return 0;
    }

    SystemError createTemporary(const std::string& target, const FileStatus* /*like*/,
                                Temporary& out) override {
        // The replacement keeps the file's attributes and security (ReplaceFileW).
        out = Temporary {};
        std::wstring wide = widen(target);
        if (wide.empty()) return ERROR_INVALID_NAME;
        static std::uint32_t counter = 0;
        std::wstring prefix = directoryPrefix(wide) + L".kesta-";
        out.folder = narrow(directoryPrefix(wide));
        for (int attempt = 0; attempt < 64; ++attempt) {
            LARGE_INTEGER tick {};
            ::QueryPerformanceCounter(&tick);
            std::wstring candidate = prefix;
            appendHex(candidate, ::GetCurrentProcessId(), 4);
            appendHex(candidate, static_cast<std::uint64_t>(tick.QuadPart) ^ ++counter, 6);
            HANDLE handle = ::CreateFileW(candidate.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll,
                                          nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (handle == INVALID_HANDLE_VALUE) {
                DWORD error = ::GetLastError();
                if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
                return lastError();
            }
            registerName(candidate);
            out.name = narrow(candidate);
            out.fd = adopt(handle);
            // A name that the code page cannot hold could not be removed later.
            if (out.fd < 0 || out.name.empty() || widen(out.name) != candidate) {
                if (out.fd >= 0) ::_close(out.fd);
                ::DeleteFileW(candidate.c_str());
                forgetName(candidate);
                out = Temporary {};
                return ERROR_INVALID_NAME;
            }
            return 0;
        }
        return ERROR_FILE_EXISTS;
    }

    std::string temporaryPath(const Temporary& temporary) override { return temporary.name; }

    SystemError install(Temporary& temporary, const std::string& target, int& originalFd) override {
        std::wstring from = widen(temporary.name);
        std::wstring to = widen(target);
        if (from.empty() || to.empty()) return ERROR_INVALID_NAME;
        if (temporary.fd >= 0 && ::_close(temporary.fd) != 0) {
            temporary.fd = -1;
            return ERROR_INVALID_HANDLE;
        }
        temporary.fd = -1;
        SystemError error = 0;
        if (originalFd < 0) {
            if (!::MoveFileExW(from.c_str(), to.c_str(), kMoveFlags)) error = lastError();
        } else {
            // No open file is replaced here: the original's handle goes first
            // and is taken again afterwards. When ReplaceFileW has already
            // removed the old file but failed to rename the new one, the new
            // one is kept whatever follows.
            ::_close(originalFd);
            originalFd = -1;
            bool keep = false;
            if (!::ReplaceFileW(to.c_str(), from.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                                nullptr, nullptr)) {
                error = lastError();
                keep = error == ERROR_UNABLE_TO_MOVE_REPLACEMENT;
                if (::MoveFileExW(from.c_str(), to.c_str(), kMoveFlags))
                    error = 0;
                else if (keep) {
                    forgetName(from);
                    temporary.name.clear();
                }
            }
            originalFd = adopt(openExisting(to, GENERIC_READ | GENERIC_WRITE));
        }
        if (error == 0) {
            forgetName(from);
            temporary.name.clear();
        }
        return error;
    }

    void discard(Temporary& temporary) override {
        if (temporary.fd >= 0) ::_close(temporary.fd);
        temporary.fd = -1;
        if (temporary.name.empty()) return;
        std::wstring wide = widen(temporary.name);
        if (!wide.empty()) {
            ::DeleteFileW(wide.c_str());
            forgetName(wide);
        }
        temporary.name.clear();
    }

    // MoveFileExW writes through; there is no folder to flush.
    SystemError syncFolder(const std::string& /*target*/) override { return 0; }

    std::string spareFolder() override {
        wchar_t folder[MAX_PATH + 1] = {};
        DWORD n = ::GetTempPathW(MAX_PATH + 1, folder);
        std::wstring wide(folder, n > 0 && n <= MAX_PATH ? n : 0);
        while (!wide.empty() && (wide.back() == L'\\' || wide.back() == L'/')) wide.pop_back();
        std::string name = narrow(wide);
        return name.empty() ? "." : name;
    }

    std::string reason(SystemError error) override {
        char* text = nullptr;
        DWORD n = ::FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, static_cast<DWORD>(error), 0,
                                   reinterpret_cast<char*>(&text), 0, nullptr);
        std::string words = n > 0 && text != nullptr ? std::string(text, n) : std::string();
        if (text != nullptr) ::LocalFree(text);
        while (!words.empty() && (words.back() == '\r' || words.back() == '\n' ||
                                  words.back() == ' ' || words.back() == '.'))
            words.pop_back();
        return words.empty() ? "Error " + std::to_string(error) : words;
    }

    bool noRoom(SystemError error) override {
        return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL;
    }

    bool notAllowed(SystemError error) override {
        return error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT;
    }

    // A read-only file or one held by another program is refused before
    // anything is written, as its replacement would fail at the end.
    bool replacesUnwritableFiles() override { return false; }

    void holdSignals(bool hold) override {
        // Ctrl+C is ignored while held; it does not come again afterwards.
        if (hold && held_++ == 0) ::SetConsoleCtrlHandler(nullptr, TRUE);
        if (!hold && held_ > 0 && --held_ == 0) ::SetConsoleCtrlHandler(nullptr, FALSE);
    }

private:
    int held_ = 0;
};

}  // namespace

FileSystem& systemFileSystem() {
    static WindowsFileSystem files;
    return files;
}

// Windows has no other kind.
FileSystem& systemFileSystemWithNamedTemporaries() { return systemFileSystem(); }

}  // namespace kesta
