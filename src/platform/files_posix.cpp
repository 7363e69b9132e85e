// The file system calls on a POSIX system. Temporary files have no name until
// they are complete where Linux allows it (O_TMPFILE); a named one is removed
// when an interrupt, terminate, hang-up or broken-pipe signal ends the run.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/xattr.h>
#endif

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <algorithm>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace kesta {

namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// The named temporary files that a signal must remove. Only written while
// the signals are blocked, so the handler sees whole names.
constexpr std::size_t kNamedSlots = 4;
constexpr std::size_t kNameRoom = 4096;
char namedFiles[kNamedSlots][kNameRoom];
volatile std::sig_atomic_t namedUsed[kNamedSlots];
bool handlersInstalled = false;

extern "C" void removeTemporariesAndEnd(int signal) {
    for (std::size_t i = 0; i < kNamedSlots; ++i)
        if (namedUsed[i] != 0) (void)::unlink(namedFiles[i]);
    // Then end as the signal would have ended the run.
    std::signal(signal, SIG_DFL);
    (void)::raise(signal);
}

sigset_t endingSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kEndingSignals) sigaddset(&set, s);
    return set;
}

void installHandlers() {
    if (handlersInstalled) return;
    handlersInstalled = true;
    for (int s : kEndingSignals) {
        struct sigaction old {};
        if (::sigaction(s, nullptr, &old) != 0) continue;
        // A signal that the run was told to ignore stays ignored.
        if (old.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = removeTemporariesAndEnd;
        action.sa_mask = endingSignals();
        (void)::sigaction(s, &action, nullptr);
    }
}

// Blocks the ending signals for its lifetime; nests.
class SignalsHeld {
public:
    SignalsHeld() {
        if (depth_++ == 0) {
            sigset_t set = endingSignals();
            (void)::sigprocmask(SIG_BLOCK, &set, &saved_);
        }
    }
    ~SignalsHeld() {
        if (--depth_ == 0) (void)::sigprocmask(SIG_SETMASK, &saved_, nullptr);
    }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    static inline int depth_ = 0;
    static inline sigset_t saved_ {};
};

// Call with the signals held.
bool registerName(const std::string& name) {
    if (name.size() >= kNameRoom) return false;
    installHandlers();
    for (std::size_t i = 0; i < kNamedSlots; ++i) {
        if (namedUsed[i] != 0) continue;
        std::memcpy(namedFiles[i], name.c_str(), name.size() + 1);
        namedUsed[i] = 1;
        return true;
    }
    return false;
}

void forgetName(const std::string& name) {
    for (std::size_t i = 0; i < kNamedSlots; ++i)
        if (namedUsed[i] != 0 && name == namedFiles[i]) namedUsed[i] = 0;
}

// A descriptor that closes itself.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    [[nodiscard]] int get() const { return fd_; }

private:
    int fd_ = -1;
};

// Folders are opened to be walked from, not to be read.
#if defined(O_PATH)
constexpr int kFolderOpen = O_PATH | O_DIRECTORY | O_CLOEXEC;
#elif defined(O_SEARCH)
constexpr int kFolderOpen = O_SEARCH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kFolderOpen = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
// As the system's own resolution: at most this many links on one name.
constexpr int kMostLinks = 40;

std::vector<std::string> partsOf(std::string_view path) {
    std::vector<std::string> parts;
    for (std::size_t at = 0; at <= path.size();) {
        std::size_t slash = path.find('/', at);
        if (slash == std::string_view::npos) slash = path.size();
        if (slash > at) parts.emplace_back(path.substr(at, slash - at));
        at = slash + 1;
    }
    return parts;
}

std::string joined(const std::string& folder, std::string_view part) {
    std::string out = folder == "/" ? std::string() : folder;
    out += '/';
    out += part;
    return out;
}

// Whether the link `link` in the folder `folder` is one that a file written or replaced is
// not reached through: in a folder that all may write and whose sticky bit keeps each entry
// its owner's (as /tmp), a link is followed only when it is the follower's own or the
// folder owner's; another user could else point it at any file of the follower's.
bool plantedLink(const struct stat& folder, const struct stat& link) {
    const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    return shared && link.st_uid != ::geteuid() && link.st_uid != folder.st_uid;
}

// Opens the folder `folder` (a name without links, as finalName() gives it) one part at a
// time, each from the one before it and none through a link: what is found is what was
// judged, even when someone renames or replaces a part meanwhile.
SystemError openFolderWithoutLinks(const std::string& folder, Descriptor& out) {
    out.reset(::open(folder.starts_with('/') ? "/" : ".", kFolderOpen));
    if (out.get() < 0) return errno;
    for (const std::string& part : partsOf(folder)) {
        const int next = ::openat(out.get(), part.c_str(), kFolderOpen | O_NOFOLLOW);
        if (next < 0) return errno == ENOTDIR ? ELOOP : errno;
        // O_PATH opens a link itself where O_NOFOLLOW meets one: that is refused as well.
        struct stat st {};
        if (::fstat(next, &st) != 0 || !S_ISDIR(st.st_mode)) {
            ::close(next);
            return ELOOP;
        }
        out.reset(next);
    }
    return 0;
}

std::string directoryOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A name beside `folder` that is most likely free.
std::string candidateName(const std::string& folder) {
    static unsigned counter = 0;
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    unsigned long long seed = static_cast<unsigned long long>(now.tv_nsec) ^
                              (static_cast<unsigned long long>(::getpid()) << 20) ^
                              (static_cast<unsigned long long>(++counter) * 0x9E3779B97F4A7C15ull);
    std::string name = folder + "/.kesta-";
    for (int i = 0; i < 6; ++i) {
        name.push_back("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"[seed % 62]);
        seed /= 62;
    }
    return name;
}

FileKind kindOf(mode_t mode) {
    if (S_ISREG(mode)) return FileKind::regular;
    if (S_ISDIR(mode)) return FileKind::directory;
    if (S_ISFIFO(mode)) return FileKind::fifo;
    if (S_ISSOCK(mode)) return FileKind::socket;
    return FileKind::device;
}

#ifdef __linux__
// The extended attribute in which Linux keeps a file's access control list.
constexpr char kAccessListAttribute[] = "system.posix_acl_access";

bool hasAccessList(int fd) {
    return ::fgetxattr(fd, kAccessListAttribute, nullptr, 0) > 0;
}

// Whether an extended attribute is one that a replacement carries over: the access control
// list and the user's own attributes. Those of the system (security labels) are the system's.
bool carriedOver(std::string_view name) {
    return name == kAccessListAttribute || name.starts_with("user.");
}

// The value of one attribute, grown to whatever size it has.
SystemError attributeValue(int fd, const char* name, std::vector<char>& value) {
    for (;;) {
        const ssize_t size = ::fgetxattr(fd, name, nullptr, 0);
        if (size < 0) return errno;
        value.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::fgetxattr(fd, name, value.data(), value.size());
        if (got >= 0 && static_cast<std::size_t>(got) <= value.size()) {
            value.resize(static_cast<std::size_t>(got));
            return 0;
        }
        if (got < 0 && errno != ERANGE) return errno;
    }
}

SystemError attributeNames(int fd, std::vector<char>& names) {
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0) return errno == ENOTSUP ? 0 : errno;
        names.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::flistxattr(fd, names.data(), names.size());
        if (got >= 0) {
            names.resize(static_cast<std::size_t>(got));
            return 0;
        }
        if (errno != ERANGE) return errno;
    }
}
#endif

FileStatus statusFrom(const struct stat& st) {
    FileStatus out;
    out.kind = kindOf(st.st_mode);
    out.size = static_cast<std::int64_t>(st.st_size);
    out.volume = static_cast<std::uint64_t>(st.st_dev);
    out.index = static_cast<std::uint64_t>(st.st_ino);
    out.links = static_cast<std::uint64_t>(st.st_nlink);
    out.mode = static_cast<std::uint32_t>(st.st_mode);
    out.owner = static_cast<std::uint32_t>(st.st_uid);
    out.group = static_cast<std::uint32_t>(st.st_gid);
    return out;
}

#ifdef O_TMPFILE
std::string descriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }
bool unnamedFilesLinkable() {
    static const bool available = ::access("/proc/self/fd", X_OK) == 0;
    return available;
}
#endif

class PosixFileSystem final : public FileSystem {
public:
    explicit PosixFileSystem(bool unnamed) : unnamed_(unnamed) {}

    SystemError finalName(const std::string& name, std::string& out) override {
        // Walked one part at a time from the folder that holds it, so that each link is
        // judged by that folder; the system's own resolution (realpath) judges none.
        out = name;
        std::string at;  // the folder reached, without links
        Descriptor folder;
        if (name.starts_with('/')) {
            at = "/";
        } else {
            char* here = ::getcwd(nullptr, 0);
            if (here == nullptr) return errno;
            at = here;
            std::free(here);
        }
        folder.reset(::open(at.c_str(), kFolderOpen));
        if (folder.get() < 0) return errno;
        std::vector<std::string> left = partsOf(name);
        std::reverse(left.begin(), left.end());  // the next part at the back
        int links = 0;
        while (!left.empty()) {
            const std::string part = std::move(left.back());
            left.pop_back();
            if (part == ".") continue;
            if (part == "..") {
                const int up = ::openat(folder.get(), "..", kFolderOpen);
                if (up < 0) return errno;
                folder.reset(up);
                at = directoryOf(at);
                continue;
            }
            const bool last = left.empty();
            struct stat st {};
            if (::fstatat(folder.get(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno != ENOENT) return errno;
                // Nothing of that name: the file to be created, or a name that fails to open.
                out = joined(at, part);
                for (auto rest = left.rbegin(); rest != left.rend(); ++rest) out = joined(out, *rest);
                return 0;
            }
            if (S_ISLNK(st.st_mode)) {
                struct stat holder {};
                if (::fstat(folder.get(), &holder) != 0) return errno;
                if (plantedLink(holder, st)) {
                    out = joined(at, part);
                    return kSharedFolderLink;
                }
                if (++links > kMostLinks) return ELOOP;
                // A link to a pipe, a terminal or a device (/dev/stdout, /proc/self/fd/1,
                // whose target may be no name at all, pipe:[1234]) is opened as it is.
                struct stat target {};
                if (last && ::fstatat(folder.get(), part.c_str(), &target, 0) == 0 && !S_ISREG(target.st_mode) &&
                    !S_ISDIR(target.st_mode)) {
                    out = joined(at, part);
                    return 0;
                }
                std::string to(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
                const ssize_t n = ::readlinkat(folder.get(), part.c_str(), to.data(), to.size());
                if (n < 0) return errno;
                if (static_cast<std::size_t>(n) >= to.size()) return ENAMETOOLONG;
                to.resize(static_cast<std::size_t>(n));
                std::vector<std::string> inner = partsOf(to);
                left.insert(left.end(), inner.rbegin(), inner.rend());
                if (to.starts_with('/')) {
                    folder.reset(::open("/", kFolderOpen));
                    if (folder.get() < 0) return errno;
                    at = "/";
                }
                continue;
            }
            if (last) {
                out = joined(at, part);
                return 0;
            }
            if (!S_ISDIR(st.st_mode)) return ENOTDIR;
            const int next = ::openat(folder.get(), part.c_str(), kFolderOpen | O_NOFOLLOW);
            if (next < 0) return errno;
            folder.reset(next);
            at = joined(at, part);
        }
        out = at;  // a name of a folder ("/tmp/", ".")
        return 0;
    }

    SystemError open(const std::string& name, OpenMode mode, int& fd) override {
        int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
        flags |= mode == OpenMode::read ? O_RDONLY : mode == OpenMode::write ? O_WRONLY : O_RDWR;
        Descriptor folder;
        if (mode == OpenMode::readWrite) {
            // A file to be written in place or replaced: reached through no link.
            if (SystemError error = openFolderWithoutLinks(directoryOf(name), folder); error != 0) return error;
            flags |= O_NOFOLLOW;
        }
        const std::string leaf = folder.get() >= 0 ? baseOf(name) : name;
        do {
            fd = ::openat(folder.get() >= 0 ? folder.get() : AT_FDCWD, leaf.c_str(), flags);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) return errno;
        // Opened without waiting; from here on reads and writes wait as usual.
        int now = ::fcntl(fd, F_GETFL);
        if (now != -1) (void)::fcntl(fd, F_SETFL, now & ~O_NONBLOCK);
        return 0;
    }

    SystemError status(int fd, FileStatus& out) override {
        struct stat st {};
        if (::fstat(fd, &st) != 0) return errno;
        out = statusFrom(st);
#ifdef __linux__
        out.accessList = hasAccessList(fd);
#endif
        return 0;
    }

    SystemError status(const std::string& name, FileStatus& out) override {
        struct stat st {};
        if (::stat(name.c_str(), &st) != 0) {
            if (errno != ENOENT) return errno;
            out = FileStatus {};
            return 0;
        }
        out = statusFrom(st);
        return 0;
    }

    SystemError lock(int fd) override {
        // flock: the lock belongs to this open file, so closing another
        // descriptor of the same file does not drop it.
        while (::flock(fd, LOCK_EX) != 0)
            if (errno != EINTR) return errno;
        return 0;
    }

    SystemError tryLock(int fd, bool& busy) override {
        busy = false;
        while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK) {
                busy = true;
                return 0;
            }
            if (errno != EINTR) return errno;
        }
        return 0;
    }

    SystemError readAt(int fd, std::int64_t offset, std::span<std::uint8_t> out,
                       std::size_t& got) override {
        got = 0;
        while (got < out.size()) {
            ssize_t n = ::pread(fd, out.data() + got, out.size() - got,
                                static_cast<off_t>(offset + static_cast<std::int64_t>(got)));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return errno;
            if (n == 0) break;
            got += static_cast<std::size_t>(n);
        }
        return 0;
    }

    SystemError writeAt(int fd, std::int64_t offset, std::span<const std::uint8_t> data) override {
        std::size_t done = 0;
        while (done < data.size()) {
            ssize_t n = ::pwrite(fd, data.data() + done, data.size() - done,
                                 static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return errno;
            if (n == 0) return ENOSPC;
            done += static_cast<std::size_t>(n);
        }
        return 0;
    }

    SystemError readNext(int fd, std::span<std::uint8_t> out, std::size_t& got) override {
        ssize_t n;
        do {
            n = ::read(fd, out.data(), out.size());
        } while (n < 0 && errno == EINTR);
        got = n > 0 ? static_cast<std::size_t>(n) : 0;
        return n < 0 ? errno : 0;
    }

    SystemError writeNext(int fd, std::span<const std::uint8_t> data) override {
        std::size_t done = 0;
        while (done < data.size()) {
            ssize_t n = ::write(fd, data.data() + done, data.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return errno;
            if (n == 0) return ENOSPC;
            done += static_cast<std::size_t>(n);
        }
        return 0;
    }

    SystemError resize(int fd, std::int64_t size) override {
        while (::ftruncate(fd, static_cast<off_t>(size)) != 0)
            if (errno != EINTR) return errno;
        return 0;
    }

    SystemError flush(int fd) override {
        while (::fsync(fd) != 0)
            if (errno != EINTR) return errno;
        return 0;
    }

    SystemError close(int fd) override {
        // After EINTR the descriptor is gone as well (Linux); nothing to retry.
        if (::close(fd) != 0 && errno != EINTR) return errno;
        return 0;
    }

    SystemError createTemporary(const std::string& target, const FileStatus* like,
                                Temporary& out) override {
        out = Temporary {};
        out.folder = directoryOf(target);
        // No wider than the original from the first byte; a new file as any new file. The
        // group bits of a file with an access control list are the list's mask, wider than
        // the group's own rights: group and others get nothing until the list is given.
        const std::uint32_t kept = like == nullptr ? 0666 : like->accessList ? 07700 : 07777;
        const mode_t mode = like != nullptr ? static_cast<mode_t>(like->mode & kept & 0777) : 0666;
        // The folder as finalName() judged it, reached through no link.
        Descriptor folder;
        if (SystemError error = openFolderWithoutLinks(out.folder, folder); error != 0) return error;
#ifdef O_TMPFILE
        if (unnamed_ && unnamedFilesLinkable()) {
            out.fd = ::openat(folder.get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
            // File systems without unnamed files say so in one of these ways.
            if (out.fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
        }
#endif
        if (out.fd < 0) {
            SignalsHeld held;
            for (int attempt = 0; attempt < 100 && out.fd < 0; ++attempt) {
                std::string name = candidateName(out.folder);
                out.fd = ::openat(folder.get(), baseOf(name).c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, mode);
                if (out.fd < 0 && errno == EEXIST) continue;
                if (out.fd < 0) return errno;
                out.name = name;
                if (!registerName(name)) {
                    discard(out);
                    return ENAMETOOLONG;
                }
            }
            if (out.fd < 0) return EEXIST;
        }
        if (like == nullptr) return 0;
        struct stat st {};
        SystemError error = 0;
        if (::fstat(out.fd, &st) != 0)
            error = errno;
        else if (((like->owner != kOwnOwner && st.st_uid != like->owner) ||
                  (like->group != kOwnOwner && st.st_gid != like->group)) &&
                 ::fchown(out.fd, static_cast<uid_t>(like->owner), static_cast<gid_t>(like->group)) != 0)
            error = errno;
        // After the owner, which may clear the set-user and set-group bits.
        else if (::fchmod(out.fd, static_cast<mode_t>(like->mode & kept)) != 0)
            error = errno;
        if (error != 0) discard(out);
        return error;
    }

    SystemError copyAttributes(int from, int to) override {
#ifdef __linux__
        std::vector<char> names, value;
        if (SystemError error = attributeNames(from, names); error != 0) return error;
        bool list = false;
        for (std::size_t at = 0; at < names.size();) {
            const char* name = names.data() + at;
            const std::string_view shown(name, ::strnlen(name, names.size() - at));
            at += shown.size() + 1;
            if (!carriedOver(shown)) continue;
            list = list || shown == kAccessListAttribute;
            if (SystemError error = attributeValue(from, name, value); error != 0) {
                if (error == ENODATA) continue;  // removed meanwhile
                return error;
            }
            if (::fsetxattr(to, name, value.data(), value.size(), 0) != 0) return errno;
        }
        // A list that the new file took from its folder's default list is not the original's.
        if (!list && ::fremovexattr(to, kAccessListAttribute) != 0 && errno != ENODATA &&
            errno != ENOTSUP)
            return errno;
#else
        (void)from;
        (void)to;
#endif
        return 0;
    }

    std::string temporaryPath(const Temporary& temporary) override {
#ifdef O_TMPFILE
        if (temporary.name.empty()) return descriptorPath(temporary.fd);
#endif
        return temporary.name;
    }

    SystemError install(Temporary& temporary, const std::string& target, int& /*originalFd*/) override {
        SignalsHeld held;
        // The new file takes its name in the folder it was made in, reached through no link.
        if (directoryOf(target) != temporary.folder) return EXDEV;
        Descriptor folder;
        if (SystemError error = openFolderWithoutLinks(temporary.folder, folder); error != 0) return error;
#ifdef O_TMPFILE
        if (temporary.name.empty()) {
            // The complete file gets a name for the moment until the rename.
            const std::string from = descriptorPath(temporary.fd);
            for (int attempt = 0; attempt < 100 && temporary.name.empty(); ++attempt) {
                std::string name = candidateName(temporary.folder);
                if (name.size() >= kNameRoom) return ENAMETOOLONG;
                if (::linkat(AT_FDCWD, from.c_str(), folder.get(), baseOf(name).c_str(), AT_SYMLINK_FOLLOW) != 0) {
                    if (errno == EEXIST) continue;
                    return errno;
                }
                temporary.name = name;
                (void)registerName(name);
            }
            if (temporary.name.empty()) return EEXIST;
        }
#endif
        // The rename comes at once: a SIGKILL between the link and it leaves
        // the complete new file under its temporary name.
        if (::renameat(folder.get(), baseOf(temporary.name).c_str(), folder.get(), baseOf(target).c_str()) != 0)
            return errno;
        forgetName(temporary.name);
        temporary.name.clear();
        const int fd = temporary.fd;
        temporary.fd = -1;
        return close(fd);
    }

    void discard(Temporary& temporary) override {
        if (temporary.fd >= 0) (void)close(temporary.fd);
        temporary.fd = -1;
        if (temporary.name.empty()) return;
        SignalsHeld held;
        (void)::unlink(temporary.name.c_str());
        forgetName(temporary.name);
        temporary.name.clear();
    }

    SystemError syncFolder(const std::string& target) override {
        int fd = ::open(directoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // A folder that may be written but not read cannot be opened to be
        // flushed; its entry is as durable as the system makes it.
        if (fd < 0) return errno == EACCES ? 0 : errno;
        SystemError error = 0;
        while (::fsync(fd) != 0) {
            // EINVAL: a file system that has nothing to flush for folders.
            if (errno == EINTR) continue;
            if (errno != EINVAL) error = errno;
            break;
        }
        ::close(fd);
        return error;
    }

    std::string spareFolder() override {
        const char* folder = std::getenv("TMPDIR");
        return folder != nullptr && *folder == '/' ? folder : "/tmp";
    }

    std::string reason(SystemError error) override {
        if (error == kSharedFolderLink) return sharedFolderLinkReason("");
        return std::strerror(error);
    }

    bool noRoom(SystemError error) override { return error == ENOSPC || error == EDQUOT; }

    bool notAllowed(SystemError error) override {
        return error == EACCES || error == EPERM || error == EROFS;
    }

    void holdSignals(bool hold) override {
        if (hold)
            held_.push_back(std::make_unique<SignalsHeld>());
        else if (!held_.empty())
            held_.pop_back();
    }

private:
    bool unnamed_;
    std::vector<std::unique_ptr<SignalsHeld>> held_;
};

}  // namespace

FileSystem& systemFileSystem() {
    static PosixFileSystem files(true);
    return files;
}

FileSystem& systemFileSystemWithNamedTemporaries() {
    static PosixFileSystem files(false);
    return files;
}

}  // namespace kesta
