// The file operations of the system, as few and as plain as the careful
// replacement of a file needs them. files.cpp holds the algorithms (the
// replacement, the careful write in place, the text and binary streams) once
// for every system; files_posix.cpp and files_windows.cpp give only these
// calls. Tests put a FileSystem of their own in place to make calls fail.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kesta {

// A system error number (errno, or GetLastError on Windows); 0 is success.
using SystemError = int;

// Not a system's number: a name leads through a symbolic link that another user made in a
// shared folder (sticky and writable by all, as /tmp), which a file written or replaced is
// never reached through. A negative number, so that no system's own error takes it.
inline constexpr SystemError kSharedFolderLink = -0x4B4C;
[[nodiscard]] std::string sharedFolderLinkReason(const std::string& link);

enum class FileKind { missing, regular, directory, fifo, socket, device };

inline constexpr std::uint32_t kOwnOwner = 0xFFFFFFFF;

struct FileStatus {
    FileKind kind = FileKind::missing;
    std::int64_t size = 0;
    // Which file it is: the device or volume and the file's number on it.
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    std::uint64_t links = 1;
    // What a replacement must keep (POSIX mode bits, owner and group;
    // kOwnOwner: whatever a new file of this process gets).
    std::uint32_t mode = 0;
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
    // The file has an access control list beyond its mode bits (POSIX: whose group bits are
    // then the list's mask, not the group's rights).
    bool accessList = false;

    [[nodiscard]] bool sameFile(const FileStatus& other) const {
        return kind != FileKind::missing && other.kind != FileKind::missing &&
               volume == other.volume && index == other.index;
    }
};

enum class OpenMode { read, readWrite, write };

// A new file beside the one it is to replace. `name` is empty while the file
// has no name (Linux O_TMPFILE); install() gives it its name.
struct Temporary {
    int fd = -1;
    std::string folder;
    std::string name;
};

class FileSystem {
public:
    virtual ~FileSystem() = default;

    // The file a name finally names, through any symbolic links, also when
    // that file does not exist yet. A name whose last link leads to a pipe, a
    // terminal or a device (/dev/stdout) stays that link, which open() follows.
    // Every link on the way is judged by the folder that holds it: one that
    // another user made in a shared folder is not followed (kSharedFolderLink,
    // with `out` the link's own name), whatever the system's own setting says.
    [[nodiscard]] virtual SystemError finalName(const std::string& name, std::string& out) = 0;
    // Opens an existing file without waiting for anything (a FIFO with no
    // other end, a device); the descriptor then reads and writes normally.
    // readWrite takes a name that finalName() gave and follows no link on it
    // (POSIX: each folder opened from the one before it), so that nothing
    // swapped in after finalName() judged the name is written through.
    virtual SystemError open(const std::string& name, OpenMode mode, int& fd) = 0;
    virtual SystemError status(int fd, FileStatus& out) = 0;
    // The status of the file a name names; kind missing when there is none.
    virtual SystemError status(const std::string& name, FileStatus& out) = 0;
    // Takes the process's exclusive lock on the file, waiting for others.
    virtual SystemError lock(int fd) = 0;
    // Takes the lock if no other holds it; `busy` when another does (nothing taken then).
    virtual SystemError tryLock(int fd, bool& busy) {
        busy = false;
        return lock(fd);
    }
    virtual SystemError readAt(int fd, std::int64_t offset, std::span<std::uint8_t> out,
                               std::size_t& got) = 0;
    virtual SystemError writeAt(int fd, std::int64_t offset, std::span<const std::uint8_t> data) = 0;
    // Sequential transfers, for pipes and devices.
    virtual SystemError readNext(int fd, std::span<std::uint8_t> out, std::size_t& got) = 0;
    virtual SystemError writeNext(int fd, std::span<const std::uint8_t> data) = 0;
    virtual SystemError resize(int fd, std::int64_t size) = 0;
    virtual SystemError flush(int fd) = 0;
    virtual SystemError close(int fd) = 0;

    // Creates a temporary file beside `target`. With `like`, it has that
    // file's permissions from its first byte (or only its owner's, while an
    // access control list is still to be given to it) and takes its owner and
    // group; without, it has the permissions any new file gets.
    virtual SystemError createTemporary(const std::string& target, const FileStatus* like,
                                        Temporary& out) = 0;
    // Gives the temporary file `to` what the file `from` has beyond its mode, owner and group
    // (POSIX: its access control list and its user.* extended attributes), and nothing else of
    // that kind. An error when the file system of `to` cannot hold them.
    virtual SystemError copyAttributes(int /*from*/, int /*to*/) { return 0; }
    // A name under which the temporary file can be opened, for tests.
    virtual std::string temporaryPath(const Temporary& temporary) = 0;
    // Puts the complete temporary file in place of `target`. The original's
    // descriptor is given, as a system that replaces no open file must close
    // it first and open the new file in its place.
    virtual SystemError install(Temporary& temporary, const std::string& target,
                                int& originalFd) = 0;
    // Closes and removes an unfinished temporary file.
    virtual void discard(Temporary& temporary) = 0;
    // Makes the folder's entry for `target` durable.
    virtual SystemError syncFolder(const std::string& target) = 0;
    // The folder for temporary files, where a copy can go when the file's own
    // folder takes none.
    virtual std::string spareFolder() = 0;

    // The system's own words for an error.
    virtual std::string reason(SystemError error) = 0;
    // The disk or the user's quota is full.
    virtual bool noRoom(SystemError error) = 0;
    // The system does not allow it here (permissions, a read-only file
    // system, an owner that cannot be given).
    virtual bool notAllowed(SystemError error) = 0;

    // Whether a file that this process may not write can still be replaced
    // by a rename (POSIX: the folder decides; Windows: it cannot).
    virtual bool replacesUnwritableFiles() { return true; }

    // While held, the signals that end a run (interrupt, terminate, hang-up,
    // broken pipe) wait, so that a write in place is never cut short.
    virtual void holdSignals(bool hold) = 0;
};

// The file system that the streams use: the system's own, unless a test has
// put another in its place (nullptr restores the system's).
FileSystem& fileSystem();
void useFileSystem(FileSystem* files);
FileSystem& systemFileSystem();
// The system's file system as it is where temporary files cannot be made
// without a name (tests of the signal handling).
FileSystem& systemFileSystemWithNamedTemporaries();

// Why a file of this kind is refused where a regular file is wanted ("Is a named pipe").
[[nodiscard]] const char* fileKindReason(FileKind kind);

}  // namespace kesta
