// Files on Windows: the data file as a DOS-style text stream, the BIOS binary
// file as blocks, and the replacement of a file that never leaves it half
// written.
//
// File names arrive in the ANSI code page, as the command line gives them;
// they are widened with that code page and opened through the wide API, so a
// name typed at the prompt opens the file it names. The handles live in C
// runtime descriptors, which is what the classes keep.
#include "platform/platform.h"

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

namespace kesta {

namespace {

constexpr std::size_t kOutputBufferSize = TextOutput::kBufferSize;
constexpr std::size_t kInputBufferSize = TextInput::kBufferSize;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kMoveFlags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;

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

bool closeDescriptor(int& fd) {
    if (fd < 0) return true;
    bool ok = ::_close(fd) == 0;
    fd = -1;
    return ok;
}

bool writeAll(HANDLE handle, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        auto chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 20));
        DWORD written = 0;
        if (!::WriteFile(handle, data, chunk, &written, nullptr) || written == 0) return false;
        data += written;
        size -= written;
    }
    return true;
}

std::size_t readFull(HANDLE handle, std::uint8_t* data, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        auto chunk = static_cast<DWORD>(std::min<std::size_t>(size - got, 1u << 20));
        DWORD n = 0;
        if (!::ReadFile(handle, data + got, chunk, &n, nullptr) || n == 0) break;
        got += n;
    }
    return got;
}

bool seekTo(HANDLE handle, std::uint64_t offset) {
    LARGE_INTEGER to {};
    to.QuadPart = static_cast<LONGLONG>(offset);
    return ::SetFilePointerEx(handle, to, nullptr, FILE_BEGIN) != 0;
}

std::int64_t sizeOf(HANDLE handle) {
    LARGE_INTEGER size {};
    if (!::GetFileSizeEx(handle, &size)) return -1;
    return static_cast<std::int64_t>(size.QuadPart);
}

bool isDirectory(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info {};
    return ::GetFileInformationByHandle(handle, &info) &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

HANDLE openExisting(const std::wstring& name, DWORD access) {
    return ::CreateFileW(name.c_str(), access, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Identifies a file by its volume and file index; false when it cannot be
// opened (it does not exist).
struct FileIdentity {
    DWORD volume = 0;
    DWORD indexHigh = 0;
    DWORD indexLow = 0;
    bool operator==(const FileIdentity&) const = default;
};

bool identify(const std::wstring& name, FileIdentity& id) {
    HANDLE handle = ::CreateFileW(name.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info {};
    bool ok = ::GetFileInformationByHandle(handle, &info) != 0;
    ::CloseHandle(handle);
    if (ok) id = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
    return ok;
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

// Creates a new, empty file beside `name` with a unique name.
HANDLE createTemporaryBeside(const std::wstring& name, std::wstring& temporary) {
    static std::uint32_t counter = 0;
    std::wstring prefix = directoryPrefix(name) + L".kesta-";
    for (int attempt = 0; attempt < 64; ++attempt) {
        LARGE_INTEGER tick {};
        ::QueryPerformanceCounter(&tick);
        std::wstring candidate = prefix;
        appendHex(candidate, ::GetCurrentProcessId(), 4);
        appendHex(candidate, static_cast<std::uint64_t>(tick.QuadPart) ^ ++counter, 6);
        HANDLE handle = ::CreateFileW(candidate.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll,
                                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            temporary = candidate;
            return handle;
        }
        DWORD error = ::GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
    }
    return INVALID_HANDLE_VALUE;
}

}  // namespace

// ---------------------------------------------------------------- TextOutput

TextOutput::OpenResult TextOutput::open(const std::string& path, const std::string& mustDiffer,
                                        std::unique_ptr<TextOutput>& out) {
    std::wstring target = widen(path);
    if (target.empty()) return OpenResult::failed;
    DWORD attributes = ::GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return OpenResult::failed;
    FileIdentity targetId;
    if (!mustDiffer.empty() && identify(target, targetId)) {
        FileIdentity otherId;
        std::wstring other = widen(mustDiffer);
        if (!other.empty() && identify(other, otherId) && otherId == targetId)
            return OpenResult::sameAsOther;
    }
    std::unique_ptr<TextOutput> output(new TextOutput());
    output->target_ = path;
    // A device (NUL, CON, a pipe) is written in place; a disk file is written
    // beside its name and takes it on commit. A file that exists but cannot
    // be written (read-only, or held by another program) fails here, before
    // anything is written, as the rename over it would fail at the end.
    HANDLE existing = openExisting(target, GENERIC_WRITE);
    if (existing == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_NOT_FOUND)
        return OpenResult::failed;
    if (existing != INVALID_HANDLE_VALUE && ::GetFileType(existing) != FILE_TYPE_DISK) {
        output->inPlace_ = true;
        output->fd_ = adopt(existing);
    } else {
        if (existing != INVALID_HANDLE_VALUE) ::CloseHandle(existing);
        std::wstring temporary;
        output->fd_ = adopt(createTemporaryBeside(target, temporary));
        if (output->fd_ >= 0) output->temporary_ = narrow(temporary);
        if (output->fd_ >= 0 && output->temporary_.empty()) {
            // A name that the code page cannot hold could not be removed later.
            closeDescriptor(output->fd_);
            ::DeleteFileW(temporary.c_str());
        }
    }
    if (output->fd_ < 0) return OpenResult::failed;
    output->buffer_.reserve(kOutputBufferSize + 512);
    out = std::move(output);
    return OpenResult::ok;
}

TextOutput::~TextOutput() {
    closeDescriptor(fd_);
    if (!committed_ && !temporary_.empty()) {
        std::wstring temporary = widen(temporary_);
        if (!temporary.empty()) ::DeleteFileW(temporary.c_str());
    }
}

bool TextOutput::flushBuffer() {
    if (!failed_ && !buffer_.empty() &&
        !writeAll(handleOf(fd_), reinterpret_cast<const std::uint8_t*>(buffer_.data()),
                  buffer_.size()))
        failed_ = true;
    buffer_.clear();
    return !failed_;
}

bool TextOutput::commit() {
    if (!flushBuffer()) return false;
    if (inPlace_) {
        committed_ = true;
        return true;
    }
    if (!::FlushFileBuffers(handleOf(fd_))) return false;
    if (!closeDescriptor(fd_)) return false;
    std::wstring temporary = widen(temporary_);
    std::wstring target = widen(target_);
    if (temporary.empty() || target.empty()) return false;
    if (!::MoveFileExW(temporary.c_str(), target.c_str(), kMoveFlags)) return false;
    committed_ = true;
    return true;
}

// ----------------------------------------------------------------- TextInput

std::unique_ptr<TextInput> TextInput::open(const std::string& path) {
    std::wstring name = widen(path);
    if (name.empty()) return nullptr;
    HANDLE handle = openExisting(name, GENERIC_READ);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    if (::GetFileType(handle) == FILE_TYPE_DISK && isDirectory(handle)) {
        ::CloseHandle(handle);
        return nullptr;
    }
    int fd = adopt(handle);
    if (fd < 0) return nullptr;
    std::unique_ptr<TextInput> input(new TextInput());
    input->fd_ = fd;
    input->buffer_.resize(kInputBufferSize);
    return input;
}

TextInput::~TextInput() { closeDescriptor(fd_); }

bool TextInput::fill() {
    if (ended_) return false;
    DWORD n = 0;
    // A pipe whose writer has gone reads as the end of the file.
    if (!::ReadFile(handleOf(fd_), buffer_.data(), static_cast<DWORD>(buffer_.size()), &n,
                    nullptr) ||
        n == 0) {
        ended_ = true;
        return false;
    }
    pos_ = 0;
    len_ = n;
    return true;
}

// ---------------------------------------------------------------- BinaryFile

std::unique_ptr<BinaryFile> BinaryFile::open(const std::string& path, bool forUpdate) {
    std::wstring name = widen(path);
    if (name.empty()) return nullptr;
    HANDLE handle = openExisting(name, forUpdate ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    if (::GetFileType(handle) != FILE_TYPE_DISK || isDirectory(handle)) {
        ::CloseHandle(handle);
        return nullptr;
    }
    int fd = adopt(handle);
    if (fd < 0) return nullptr;
    std::unique_ptr<BinaryFile> file(new BinaryFile());
    file->fd_ = fd;
    file->path_ = path;
    return file;
}

BinaryFile::~BinaryFile() { closeDescriptor(fd_); }

std::int64_t BinaryFile::size() const { return std::max<std::int64_t>(sizeOf(handleOf(fd_)), 0); }

std::size_t BinaryFile::readBlocks(std::span<std::uint8_t> out, std::size_t blockSize,
                                   std::size_t count) {
    std::size_t want = std::min(out.size() / blockSize, count) * blockSize;
    HANDLE handle = handleOf(fd_);
    if (!seekTo(handle, 0)) return 0;
    return readFull(handle, out.data(), want) / blockSize;
}

bool BinaryFile::replaceContents(std::span<const std::uint8_t> head, Platform& platform,
                                 bool (*verify)(std::span<const std::uint8_t>, const void*),
                                 const void* context) {
    HANDLE original = handleOf(fd_);
    std::int64_t originalSize = sizeOf(original);
    std::wstring target = widen(path_);
    if (originalSize < 0 || target.empty()) return false;
    std::wstring temporary;
    HANDLE out = createTemporaryBeside(target, temporary);
    if (out == INVALID_HANDLE_VALUE) return false;
    bool keepTemporary = false;
    auto fail = [&] {
        if (out != INVALID_HANDLE_VALUE) ::CloseHandle(out);
        if (!keepTemporary) ::DeleteFileW(temporary.c_str());
        return false;
    };
    if (!writeAll(out, head.data(), head.size())) return fail();

    // The bytes after the head are the file's own, copied as they are.
    std::vector<std::uint8_t> chunk(kOutputBufferSize);
    if (!seekTo(original, head.size())) return fail();
    for (;;) {
        std::size_t n = readFull(original, chunk.data(), chunk.size());
        if (n == 0) break;
        if (!writeAll(out, chunk.data(), n)) return fail();
        if (n < chunk.size()) break;
    }
    if (!::FlushFileBuffers(out)) return fail();
    platform.temporaryFileWritten(narrow(temporary));

    // Read the temporary file back: the head must be exactly what was meant,
    // the tail the original's, and the whole file the original's length.
    std::vector<std::uint8_t> back(head.size());
    if (!seekTo(out, 0)) return fail();
    if (readFull(out, back.data(), back.size()) != back.size() ||
        (!head.empty() && std::memcmp(back.data(), head.data(), head.size()) != 0))
        return fail();
    if (!verify(back, context)) return fail();
    if (!seekTo(original, head.size())) return fail();
    std::vector<std::uint8_t> mine(kOutputBufferSize);
    for (;;) {
        std::size_t a = readFull(original, chunk.data(), chunk.size());
        std::size_t b = readFull(out, mine.data(), mine.size());
        if (a != b || std::memcmp(chunk.data(), mine.data(), a) != 0) return fail();
        if (a < chunk.size()) break;
    }
    if (sizeOf(out) != originalSize) return fail();
    bool closed = ::CloseHandle(out) != 0;
    out = INVALID_HANDLE_VALUE;
    if (!closed) return fail();

    // Windows replaces no file that is still open here, so the file's own
    // handle is given up first and taken again afterwards. ReplaceFileW keeps
    // the file's attributes and security; where it cannot be used, the file
    // is renamed over. When ReplaceFileW has already removed the old file
    // but failed to rename the new one, the new one is kept whatever follows.
    closeDescriptor(fd_);
    bool replaced = ::ReplaceFileW(target.c_str(), temporary.c_str(), nullptr,
                                   REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0;
    if (!replaced) {
        keepTemporary = ::GetLastError() == ERROR_UNABLE_TO_MOVE_REPLACEMENT;
        replaced = ::MoveFileExW(temporary.c_str(), target.c_str(), kMoveFlags) != 0;
    }
    fd_ = adopt(openExisting(target, GENERIC_READ | GENERIC_WRITE));
    if (!replaced) return fail();
    return true;
}

}  // namespace kesta
