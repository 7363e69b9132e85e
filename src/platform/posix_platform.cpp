// The system's own platform on Linux and other POSIX systems.
#include "platform/platform.h"
#include "core/visible_text.h"
#include "platform/file_system.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <termios.h>
#include <unistd.h>

namespace kesta {

namespace {

// Writes all of `text` to a descriptor; the system's error number when that failed.
int writeTo(int fd, std::string_view text) {
    const char* data = text.data();
    std::size_t size = text.size();
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return ENOSPC;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

int writeOut(std::string_view text) { return writeTo(STDOUT_FILENO, text); }

// How long a terminal may take to answer the cursor query. Terminals answer
// within milliseconds; one that never does (a serial line, a log under
// script(1)) costs a run this much, which keeps the run within 0.1 s.
constexpr int kCursorReplyMs = 80;

// Whether the controlling terminal can be asked where its cursor is: one
// that says it is dumb cannot answer, a run whose input is not a terminal is
// not watched there, and a background job would be stopped by the system
// for changing the terminal's modes.
bool terminalCanAnswer(int tty) {
    const char* term = std::getenv("TERM");
    if (term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0) return false;
    if (::isatty(STDIN_FILENO) != 1) return false;
    return ::tcgetpgrp(tty) == ::getpgrp();
}

long long monotonicMs() {
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Asks the terminal where its cursor is (the ANSI device status report).
CursorPos queryTerminalCursor() {
    int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) return {};
    CursorPos result;
    termios saved {};
    if (terminalCanAnswer(tty) && ::tcgetattr(tty, &saved) == 0) {
        termios raw = saved;
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 0;
        if (::tcsetattr(tty, TCSANOW, &raw) == 0) {
            // Keys typed ahead would have to be read away to reach the reply:
            // leave them to the shell and go without the position.
            int pending = 0;
            if (::ioctl(tty, FIONREAD, &pending) == 0 && pending == 0 &&
                ::write(tty, "\x1b[6n", 4) == 4) {
                // A key pressed while the terminal answers comes before the
                // reply, which is ESC [ row ; column R.
                char reply[64] = {};
                std::size_t got = 0;
                bool inReply = false;
                const long long deadline = monotonicMs() + kCursorReplyMs;
                while (got + 1 < sizeof reply) {
                    const long long left = deadline - monotonicMs();
                    if (left <= 0) break;
                    pollfd p {tty, POLLIN, 0};
                    if (::poll(&p, 1, static_cast<int>(left)) <= 0) break;
                    ssize_t n = ::read(tty, reply + got, 1);
                    if (n <= 0) break;
                    const char c = reply[got++];
                    if (c == '\x1b') inReply = true;
                    if (c == 'R' && inReply) break;
                }
                const char* start = std::strstr(reply, "\x1b[");
                while (start != nullptr && std::strstr(start + 1, "\x1b[") != nullptr)
                    start = std::strstr(start + 1, "\x1b[");
                int row = 0, column = 0;
                if (start != nullptr && std::sscanf(start, "\x1b[%d;%dR", &row, &column) == 2 &&
                    row > 0 && column > 0)
                    result = {column, row};
            }
            ::tcsetattr(tty, TCSANOW, &saved);
        }
    }
    ::close(tty);
    return result;
}

// Opens the null device on each standard descriptor that is closed. open() takes the lowest
// free number, so the descriptors are filled from 0 up; where the null device cannot be
// opened, the root folder is, on which every read and write fails.
void openStandardDescriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        int opened = ::open("/dev/null", O_RDWR | O_NOCTTY);
        if (opened < 0) opened = ::open("/", O_RDONLY | O_DIRECTORY);
        if (opened == fd) continue;
        // The number is taken by another file, or none could be opened: the program cannot
        // keep its console away from its files, so it ends before it opens any.
        std::_Exit(127);
    }
}

class SystemPlatform final : public Platform {
public:
    SystemPlatform()
        : terminal_(::isatty(STDOUT_FILENO) == 1), errorTerminal_(::isatty(STDERR_FILENO) == 1),
          utf8_(terminal_ && utf8Locale()) {}

    void consoleWrite(std::string_view text) override { write(text); }

    void consoleWriteDosText(std::string_view text) override {
        if (!utf8_ || text.find('\xE1') == std::string_view::npos) {
            write(text);
            return;
        }
        // The version's beta sign is the code page 437 byte E1h, which a
        // UTF-8 terminal shows as the German sharp s.
        std::string shown;
        for (char c : text) {
            if (c == '\xE1')
                shown += "\xC3\x9F";
            else
                shown.push_back(c);
        }
        write(shown);
    }

    std::optional<std::string> finishConsole() override {
        // The first failure is the one that lost output; a close can still fail after
        // writes that went through (a file system that reports late).
        if (failure_ == 0 && ::close(STDOUT_FILENO) != 0 && errno != EINTR) failure_ = errno;
        // No file opened later takes the number.
        openStandardDescriptors();
        if (failure_ == 0) return std::nullopt;
        return std::string(std::strerror(failure_));
    }

    void errorWrite(std::string_view text) override {
        // Its lines name files, whose names may hold any byte; a terminal is not to act on them.
        (void)writeTo(STDERR_FILENO, errorTerminal_ ? visibleLine(text) : std::string(text));
    }

    bool consoleIsTerminal() override { return terminal_; }

    CursorPos cursorPosition() override {
        if (!terminal_) return {};
        return queryTerminalCursor();
    }

    void moveCursor(CursorPos pos) override {
        if (!terminal_ || pos.column <= 0 || pos.row <= 0) return;
        char seq[32];
        int n = std::snprintf(seq, sizeof seq, "\x1b[%d;%dH", pos.row, pos.column);
        if (n > 0) write(std::string_view(seq, static_cast<std::size_t>(n)));
    }

    std::optional<std::uint64_t> freeBytes(const std::string& fileName, CauseSink& causes) override {
        // A data file written through a symbolic link lands beside the file the link names.
        std::string target = fileName;
        if (char* real = ::realpath(fileName.c_str(), nullptr); real != nullptr) {
            target = real;
            std::free(real);
        }
        // A device or a pipe is written in place and takes no room on any file system.
        struct stat existing {};
        if (::stat(target.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode) &&
            !S_ISDIR(existing.st_mode))
            return std::numeric_limits<std::uint64_t>::max();
        const std::size_t slash = target.find_last_of('/');
        const std::string folder = slash == std::string::npos ? "."
                                   : slash == 0               ? "/"
                                                              : target.substr(0, slash);
        struct statvfs fs {};
        if (::statvfs(folder.c_str(), &fs) != 0) {
            causes.cause(folder, std::strerror(errno));
            return std::nullopt;
        }
        return static_cast<std::uint64_t>(fs.f_bavail) * static_cast<std::uint64_t>(fs.f_frsize);
    }

    LocalTime localTime() override {
        std::time_t now = std::time(nullptr);
        std::tm tm {};
        ::localtime_r(&now, &tm);
        return {tm.tm_wday, tm.tm_mon, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                tm.tm_year + 1900};
    }

    bool readRom(std::uint16_t segment, std::span<std::uint8_t> out, CauseSink& causes) override {
        const char* source = std::getenv("KESTA_ROM_SOURCE");
        std::string path = source != nullptr ? source : "/dev/mem";
        // Opened without waiting: a FIFO, socket or directory is refused at
        // once, a device such as /dev/mem is read.
        int fd = -1;
        FileSystem& files = systemFileSystem();
        if (SystemError error = files.open(path, OpenMode::read, fd); error != 0) {
            causes.cause(path, files.reason(error));
            return false;
        }
        FileStatus st;
        if (SystemError error = files.status(fd, st); error != 0 || st.kind == FileKind::fifo ||
                                                       st.kind == FileKind::socket ||
                                                       st.kind == FileKind::directory) {
            causes.cause(path, error != 0 ? files.reason(error)
                              : st.kind == FileKind::fifo ? "Is a named pipe"
                              : st.kind == FileKind::socket ? "Is a socket"
                                                            : "Is a directory");
            ::close(fd);
            return false;
        }
        auto base = static_cast<off_t>(segment) * 16;
        std::size_t got = 0;
        while (got < out.size()) {
            ssize_t n = ::pread(fd, out.data() + got, out.size() - got,
                                base + static_cast<off_t>(got));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) causes.cause(path, std::strerror(errno));
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        ::close(fd);
        if (got == 0) return false;
        std::fill(out.begin() + static_cast<std::ptrdiff_t>(got), out.end(), std::uint8_t {0});
        return true;
    }

private:
    void write(std::string_view text) {
        const int error = writeOut(text);
        if (failure_ == 0) failure_ = error;
    }

    static bool utf8Locale() {
        for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
            const char* value = std::getenv(name);
            if (value != nullptr && *value != '\0') {
                std::string v(value);
                for (char& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                return v.find("utf-8") != std::string::npos || v.find("utf8") != std::string::npos;
            }
        }
        return false;
    }

    bool terminal_;
    bool errorTerminal_;
    bool utf8_;
    int failure_ = 0;  // the first failed write's error number
};

}  // namespace

std::unique_ptr<Platform> makeSystemPlatform() {
    openStandardDescriptors();
    return std::make_unique<SystemPlatform>();
}

}  // namespace kesta
