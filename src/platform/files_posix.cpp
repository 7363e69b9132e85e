// Files on a POSIX system: the data file as a DOS-style text stream, the BIOS
// binary file as blocks, and the replacement of a file that never leaves it
// half written.
#include "platform/platform.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kesta {

namespace {

constexpr std::size_t kOutputBufferSize = TextOutput::kBufferSize;
constexpr std::size_t kInputBufferSize = TextInput::kBufferSize;

bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::size_t readFull(int fd, std::uint8_t* data, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        ssize_t n = ::read(fd, data + got, size - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

std::string directoryOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Creates a new, empty file beside `path` with a unique name.
int makeTemporaryBeside(const std::string& path, std::string& temporary) {
    std::string pattern = directoryOf(path) + "/.kesta-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd >= 0) temporary.assign(name.data());
    return fd;
}

// The file a path names, through any symbolic links, so that a replacement
// lands on that file and the links keep pointing at it.
std::string resolved(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) return path;
    std::string result(real);
    std::free(real);
    return result;
}

void syncDirectoryOf(const std::string& path) {
    int dfd = ::open(directoryOf(path).c_str(), O_RDONLY | O_DIRECTORY);
    if (dfd >= 0) {
        (void)::fsync(dfd);
        ::close(dfd);
    }
}

}  // namespace

// ---------------------------------------------------------------- TextOutput

TextOutput::OpenResult TextOutput::open(const std::string& path, const std::string& mustDiffer,
                                        std::unique_ptr<TextOutput>& out) {
    if (path.empty()) return OpenResult::failed;
    struct stat target {};
    bool exists = ::stat(path.c_str(), &target) == 0;
    if (exists && S_ISDIR(target.st_mode)) return OpenResult::failed;
    if (exists && !mustDiffer.empty()) {
        struct stat other {};
        if (::stat(mustDiffer.c_str(), &other) == 0 && other.st_dev == target.st_dev &&
            other.st_ino == target.st_ino)
            return OpenResult::sameAsOther;
    }
    std::unique_ptr<TextOutput> output(new TextOutput());
    // Through a symbolic link the file it names takes the new contents.
    output->target_ = exists ? resolved(path) : path;
    if (exists && !S_ISREG(target.st_mode)) {
        output->inPlace_ = true;
        output->fd_ = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    } else {
        output->fd_ = makeTemporaryBeside(path, output->temporary_);
        // A new data file gets the permissions any new file gets.
        if (output->fd_ >= 0) {
            mode_t mask = ::umask(0);
            ::umask(mask);
            (void)::fchmod(output->fd_, 0666 & ~mask);
        }
    }
    if (output->fd_ < 0) return OpenResult::failed;
    output->buffer_.reserve(kOutputBufferSize + 512);
    out = std::move(output);
    return OpenResult::ok;
}

TextOutput::~TextOutput() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_ && !temporary_.empty()) ::unlink(temporary_.c_str());
}

bool TextOutput::flushBuffer() {
    if (!failed_ && !buffer_.empty() && !writeAll(fd_, buffer_.data(), buffer_.size()))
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
    if (::fsync(fd_) != 0) return false;
    if (::close(fd_) != 0) {
        fd_ = -1;
        return false;
    }
    fd_ = -1;
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) return false;
    committed_ = true;
    syncDirectoryOf(target_);
    return true;
}

// ----------------------------------------------------------------- TextInput

std::unique_ptr<TextInput> TextInput::open(const std::string& path) {
    if (path.empty()) return nullptr;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    std::unique_ptr<TextInput> input(new TextInput());
    input->fd_ = fd;
    input->buffer_.resize(kInputBufferSize);
    return input;
}

TextInput::~TextInput() {
    if (fd_ >= 0) ::close(fd_);
}

bool TextInput::fill() {
    if (ended_) return false;
    ssize_t n;
    do {
        n = ::read(fd_, buffer_.data(), buffer_.size());
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
        ended_ = true;
        return false;
    }
    pos_ = 0;
    len_ = static_cast<std::size_t>(n);
    return true;
}

// ---------------------------------------------------------------- BinaryFile

std::unique_ptr<BinaryFile> BinaryFile::open(const std::string& path, bool forUpdate) {
    if (path.empty()) return nullptr;
    int fd = ::open(path.c_str(), (forUpdate ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    std::unique_ptr<BinaryFile> file(new BinaryFile());
    file->fd_ = fd;
    file->path_ = resolved(path);
    return file;
}

BinaryFile::~BinaryFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::int64_t BinaryFile::size() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return 0;
    return static_cast<std::int64_t>(st.st_size);
}

std::size_t BinaryFile::readBlocks(std::span<std::uint8_t> out, std::size_t blockSize,
                                   std::size_t count) {
    std::size_t want = std::min(out.size() / blockSize, count) * blockSize;
    if (::lseek(fd_, 0, SEEK_SET) != 0) return 0;
    return readFull(fd_, out.data(), want) / blockSize;
}

bool BinaryFile::replaceContents(std::span<const std::uint8_t> head, Platform& platform,
                                 bool (*verify)(std::span<const std::uint8_t>, const void*),
                                 const void* context) {
    struct stat original {};
    if (::fstat(fd_, &original) != 0) return false;
    std::string temporary;
    int out = makeTemporaryBeside(path_, temporary);
    if (out < 0) return false;
    auto fail = [&] {
        if (out >= 0) ::close(out);
        ::unlink(temporary.c_str());
        return false;
    };
    if (::fchmod(out, original.st_mode & 07777) != 0) return fail();
    if (!writeAll(out, reinterpret_cast<const char*>(head.data()), head.size())) return fail();

    // The bytes after the head are the file's own, copied as they are.
    std::vector<std::uint8_t> chunk(kOutputBufferSize);
    auto tailStart = static_cast<off_t>(head.size());
    if (::lseek(fd_, tailStart, SEEK_SET) != tailStart) return fail();
    for (;;) {
        std::size_t n = readFull(fd_, chunk.data(), chunk.size());
        if (n == 0) break;
        if (!writeAll(out, reinterpret_cast<const char*>(chunk.data()), n)) return fail();
        if (n < chunk.size()) break;
    }
    if (::fsync(out) != 0) return fail();
    platform.temporaryFileWritten(temporary);

    // Read the temporary file back: the head must be exactly what was meant,
    // the tail the original's, and the whole file the original's length.
    std::vector<std::uint8_t> back(head.size());
    if (::lseek(out, 0, SEEK_SET) != 0) return fail();
    if (readFull(out, back.data(), back.size()) != back.size() ||
        std::memcmp(back.data(), head.data(), head.size()) != 0)
        return fail();
    if (!verify(back, context)) return fail();
    if (::lseek(fd_, tailStart, SEEK_SET) != tailStart) return fail();
    std::vector<std::uint8_t> mine(kOutputBufferSize);
    for (;;) {
        std::size_t a = readFull(fd_, chunk.data(), chunk.size());
        std::size_t b = readFull(out, mine.data(), mine.size());
        if (a != b || std::memcmp(chunk.data(), mine.data(), a) != 0) return fail();
        if (a < chunk.size()) break;
    }
    struct stat written {};
    if (::fstat(out, &written) != 0 || written.st_size != original.st_size) return fail();
    if (::close(out) != 0) {
        out = -1;
        return fail();
    }
    out = -1;
    if (::rename(temporary.c_str(), path_.c_str()) != 0) return fail();
    syncDirectoryOf(path_);
    return true;
}

}  // namespace kesta
