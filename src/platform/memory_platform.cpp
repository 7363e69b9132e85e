// The in-memory platform: files as byte vectors under their names, handed
// out through descriptors as the system's files are.
#include "platform/memory_platform.h"

#include <algorithm>
#include <ctime>
#include <limits>

namespace kesta {

namespace {
// The causes that this file system can give, as the library reports them.
constexpr SystemError kNoSuchFile = 2;
constexpr SystemError kBadDescriptor = 9;
constexpr SystemError kTooLarge = 27;
// A file larger than a BIOS window or a data file would ever be.
constexpr std::int64_t kMaxFileBytes = std::int64_t {256} << 20;
}  // namespace

// A replaced file gets a fresh index too, so its status shows a different identity from the one
// before. Descriptors open on the name stay open, keep their positions and see the new bytes.
void MemoryFileSystem::put(const std::string& name, std::span<const std::uint8_t> bytes) {
    File& file = files_[name];
    file.bytes.assign(bytes.begin(), bytes.end());
    file.index = nextIndex_++;
}

// The pointer leads into the map's own entry: adding other files leaves it valid, while removing
// this one makes it dangle.
const std::vector<std::uint8_t>* MemoryFileSystem::find(const std::string& name) const {
    auto it = files_.find(name);
    return it == files_.end() ? nullptr : &it->second.bytes;
}

void MemoryFileSystem::remove(const std::string& name) { files_.erase(name); }

std::vector<std::string> MemoryFileSystem::names() const {
    std::vector<std::string> result;
    for (const auto& [name, file] : files_) result.push_back(name);
    return result;
}

// A descriptor holds a name, not a file, and the name is looked up afresh on each call. Once the
// file is removed, an open descriptor therefore gives nullptr here, which callers report as
// kBadDescriptor.
MemoryFileSystem::File* MemoryFileSystem::fileOf(int fd) {
    auto it = open_.find(fd);
    if (it == open_.end()) return nullptr;
    auto file = files_.find(it->second.name);
    return file == files_.end() ? nullptr : &file->second;
}

// The mode is ignored and a missing file is not created, so put() must come first. On failure fd
// is -1.
SystemError MemoryFileSystem::open(const std::string& name, OpenMode, int& fd) {
    fd = -1;
    if (files_.find(name) == files_.end()) return kNoSuchFile;
    // Numbers start at 3, above the standard descriptors, and are not reused after close(), so a
    // stale one cannot reach a file opened later.
    fd = nextFd_++;
    open_[fd] = Open {name, 0};
    return 0;
}

SystemError MemoryFileSystem::status(int fd, FileStatus& out) {
    File* file = fileOf(fd);
    if (file == nullptr) return kBadDescriptor;
    out = FileStatus {};
    out.kind = FileKind::regular;
    out.size = static_cast<std::int64_t>(file->bytes.size());
    out.volume = 1;
    out.index = file->index;
    out.mode = 0644;
    out.owner = kOwnOwner;
    out.group = kOwnOwner;
    return 0;
}

SystemError MemoryFileSystem::status(const std::string& name, FileStatus& out) {
    out = FileStatus {};
    auto it = files_.find(name);
    // A missing name counts as success and leaves `out` at its defaults, so the result alone does
    // not tell whether the file exists.
    if (it == files_.end()) return 0;
    out.kind = FileKind::regular;
    out.size = static_cast<std::int64_t>(it->second.bytes.size());
    out.volume = 1;
    out.index = it->second.index;
    out.mode = 0644;
    out.owner = kOwnOwner;
    out.group = kOwnOwner;
    return 0;
}

SystemError MemoryFileSystem::readAt(int fd, std::int64_t offset, std::span<std::uint8_t> out,
                                     std::size_t& got) {
    got = 0;
    File* file = fileOf(fd);
    if (file == nullptr) return kBadDescriptor;
    const auto size = static_cast<std::int64_t>(file->bytes.size());
    // An offset at or past the end is a successful read of 0 bytes, not an error.
    if (offset < 0 || offset >= size) return 0;
    // With 10 bytes in the file, an offset of 8 and room for 4, this gives min(2, 4) = 2.
    got = static_cast<std::size_t>(std::min<std::int64_t>(size - offset, static_cast<std::int64_t>(out.size())));
    std::copy_n(file->bytes.begin() + static_cast<std::ptrdiff_t>(offset), got, out.begin());
    return 0;
}

SystemError MemoryFileSystem::writeAt(int fd, std::int64_t offset,
                                      std::span<const std::uint8_t> data) {
    File* file = fileOf(fd);
    if (file == nullptr) return kBadDescriptor;
    const std::int64_t end = offset + static_cast<std::int64_t>(data.size());
    if (offset < 0 || end > kMaxFileBytes) return kTooLarge;
    // Only growth resizes, so a write inside the file keeps its tail. A gap is filled with zeros:
    // 2 bytes written at offset 6 of a 4-byte file make it 8 long, with bytes 4 and 5 zero.
    if (end > static_cast<std::int64_t>(file->bytes.size()))
        file->bytes.resize(static_cast<std::size_t>(end));
    std::copy(data.begin(), data.end(), file->bytes.begin() + static_cast<std::ptrdiff_t>(offset));
    return 0;
}

SystemError MemoryFileSystem::readNext(int fd, std::span<std::uint8_t> out, std::size_t& got) {
    got = 0;
    auto it = open_.find(fd);
    if (it == open_.end()) return kBadDescriptor;
    SystemError error = readAt(fd, it->second.position, out, got);
    // Moves on by what was really read, so at the file's end the position stays put; after an
    // error it is unchanged.
    if (error == 0) it->second.position += static_cast<std::int64_t>(got);
    return error;
}

SystemError MemoryFileSystem::writeNext(int fd, std::span<const std::uint8_t> data) {
    auto it = open_.find(fd);
    if (it == open_.end()) return kBadDescriptor;
    SystemError error = writeAt(fd, it->second.position, data);
    if (error == 0) it->second.position += static_cast<std::int64_t>(data.size());
    return error;
}

// Growth adds zero bytes. Positions of open descriptors are not adjusted: after a cut to 0, a
// writeNext() at position 100 fills the first 100 bytes with zeros.
SystemError MemoryFileSystem::resize(int fd, std::int64_t size) {
    File* file = fileOf(fd);
    if (file == nullptr) return kBadDescriptor;
    if (size < 0 || size > kMaxFileBytes) return kTooLarge;
    file->bytes.resize(static_cast<std::size_t>(size));
    return 0;
}

SystemError MemoryFileSystem::close(int fd) {
    return open_.erase(fd) == 1 ? 0 : kBadDescriptor;
}

SystemError MemoryFileSystem::createTemporary(const std::string& target, const FileStatus*,
                                              Temporary& out) {
    out = Temporary {};
    // The counter keeps names apart for one target: the first temporary made for "a.txt" is
    // "a.txt.kesta-1".
    out.name = target + ".kesta-" + std::to_string(nextTemporary_++);
    put(out.name, {});
    return open(out.name, OpenMode::readWrite, out.fd);
}

SystemError MemoryFileSystem::install(Temporary& temporary, const std::string& target, int&) {
    auto it = files_.find(temporary.name);
    if (it == files_.end()) return kNoSuchFile;
    // The contents are taken out before the erase destroys the entry. They bring their index
    // along, so the target takes on the temporary's identity.
    File moved = std::move(it->second);
    files_.erase(it);
    files_[target] = std::move(moved);
    // With name and descriptor both cleared, a later discard() finds nothing to undo and leaves
    // the installed file alone.
    temporary.name.clear();
    const int fd = std::exchange(temporary.fd, -1);
    // Closing works although the descriptor's stored name is gone, since close() looks only at the
    // number.
    return close(fd);
}

void MemoryFileSystem::discard(Temporary& temporary) {
    if (temporary.fd >= 0) (void)close(temporary.fd);
    temporary.fd = -1;
    if (!temporary.name.empty()) remove(temporary.name);
    temporary.name.clear();
}

std::string MemoryFileSystem::reason(SystemError error) {
    switch (error) {
    case kNoSuchFile: return "No such file or directory";
    case kBadDescriptor: return "Bad file descriptor";
    case kTooLarge: return "File too large";
    default: return "Error " + std::to_string(error);
    }
}

// The size limit in writeAt() and resize() plays the part of a full disk here.
bool MemoryFileSystem::noRoom(SystemError error) { return error == kTooLarge; }

std::optional<std::uint64_t> MemoryPlatform::freeBytes(const std::string&, CauseSink&) {
    return std::numeric_limits<std::uint64_t>::max();
}

LocalTime MemoryPlatform::localTime() {
    // The host's clock and time zone (in a browser, those of the page).
    std::time_t now = std::time(nullptr);
    std::tm tm {};
#ifdef _WIN32
    ::localtime_s(&tm, &now);
#else
    ::localtime_r(&now, &tm);
#endif
    // tm_year counts from 1900, so 125 becomes 2025; the month is passed on as the library counts
    // it, from 0.
    return {tm.tm_wday, tm.tm_mon, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, tm.tm_year + 1900};
}

}  // namespace kesta
