// The data file and the BIOS binary file, the same on every system: opening
// them without waiting, locking a file that is to be replaced, and replacing
// it so that it is never torn, exposed or silently lost. The system calls
// themselves are the FileSystem's (files_posix.cpp, files_windows.cpp).
//
// A replacement goes one of two ways:
// - by rename: the new contents go to a temporary file beside the file, with
//   the file's permissions, owner and group; it is flushed, read back and
//   compared, and renamed over the file, and the folder is flushed. A power
//   cut at any moment leaves the old file or the new one.
// - in place, where a rename cannot keep what the file is (its folder may
//   not be written, there is no room for a second copy, its owner or group
//   cannot be given to a new file, it has other names): the original bytes
//   are kept in memory, the new ones written through the file's own name,
//   flushed, read back and compared; on any failure the original bytes go
//   back, and if even that fails a copy of them is kept beside the file.
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/content_kind.h"
#include "core/visible_text.h"
#include "platform/file_system.h"
#include "platform/platform.h"

namespace kesta {

namespace {

FileSystem* chosen = nullptr;

bool errorsGoToTerminal() {
#ifdef _WIN32
    return ::_isatty(::_fileno(stderr)) != 0;
#else
    return ::isatty(STDERR_FILENO) == 1;
#endif
}

constexpr std::size_t kChunk = 64 * 1024;

// A buffer of `size` bytes that is read into before any of its bytes is looked at, and so
// is not cleared first.
struct ReadBuffer {
    explicit ReadBuffer(std::size_t size)
        : bytes(std::make_unique_for_overwrite<std::uint8_t[]>(size)), span(bytes.get(), size) {}
    std::unique_ptr<std::uint8_t[]> bytes;
    std::span<std::uint8_t> span;
};
// How often a name may turn out to name another file after its lock was
// waited for before the open gives up.
constexpr int kLockAttempts = 64;

std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

bool sameBytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

void report(CauseSink& causes, FileSystem& files, const std::string& name, SystemError error) {
    causes.cause(name, files.reason(error));
}

// The file that `shown` finally names, into `final`; false, with the reason reported, when
// the name cannot be followed there.
bool resolve(CauseSink& causes, FileSystem& files, const std::string& shown, std::string& final) {
    std::string out;
    const SystemError error = files.finalName(shown, out);
    if (error == 0) {
        final = std::move(out);
        return true;
    }
    causes.cause(shown, error == kSharedFolderLink ? sharedFolderLinkReason(out) : files.reason(error));
    return false;
}

// Opens the regular file that `shown` names. With `lock`, the file is locked
// first, and when the name names another file once the lock is had (a run
// that held it has put a new file in place), that file is opened instead.
// With `mayReadOnly`, a file that cannot be opened for writing is opened for
// reading (it can still be replaced by rename). Reports every failure.
SystemError openRegular(CauseSink& causes, FileSystem& files, const std::string& shown, bool forWrite, bool lock,
                        bool mayReadOnly, std::string& final, int& fd, FileStatus& st,
                        bool& writable) {
    bool toldWaiting = false;
    for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
        if (!resolve(causes, files, shown, final)) return -1;
        writable = forWrite;
        SystemError error = files.open(final, forWrite ? OpenMode::readWrite : OpenMode::read, fd);
        if (error != 0 && forWrite && mayReadOnly && files.replacesUnwritableFiles()) {
            writable = false;
            error = files.open(final, OpenMode::read, fd);
        }
        if (error != 0) {
            report(causes, files, shown, error);
            return error;
        }
        if (error = files.status(fd, st); error != 0) {
            report(causes, files, shown, error);
            (void)files.close(fd);
            fd = -1;
            return error;
        }
        if (st.kind != FileKind::regular) {
            causes.cause(shown, fileKindReason(st.kind));
            (void)files.close(fd);
            fd = -1;
            return -1;
        }
        if (!lock) return 0;
        bool busy = false;
        error = files.tryLock(fd, busy);
        if (error == 0 && busy) {
            // Said once, however often the name turns out to name a newer file.
            if (!toldWaiting) causes.cause(shown, "Waiting for another program that holds its lock");
            toldWaiting = true;
            error = files.lock(fd);
        }
        if (error != 0) {
            report(causes, files, shown, error);
            (void)files.close(fd);
            fd = -1;
            return error;
        }
        FileStatus now;
        std::string again;
        if (files.finalName(shown, again) == 0 && files.status(again, now) == 0 && now.sameFile(st)) {
            (void)files.status(fd, st);
            return 0;
        }
        (void)files.close(fd);
        fd = -1;
    }
    causes.cause(shown, "Replaced again and again while waiting for it");
    return -1;
}

// The file being replaced and what it is to hold: `head`, then, with
// `keepTail`, the file's own bytes from head.size() to its end.
struct Replacement {
    CauseSink& causes;
    const std::string& shown;
    const std::string& path;
    int& fd;  // the original, open; -1 for a new file
    bool writable;
    const FileStatus& original;  // kind missing for a new file
    std::span<const std::uint8_t> head;
    bool keepTail;
    Platform* platform;
    bool (*verify)(std::span<const std::uint8_t>, const void*);
    const void* context;

    [[nodiscard]] bool exists() const { return original.kind == FileKind::regular; }
    [[nodiscard]] std::int64_t newSize() const {
        return keepTail ? std::max<std::int64_t>(original.size, static_cast<std::int64_t>(head.size()))
                        : static_cast<std::int64_t>(head.size());
    }
};

enum class Route { rename, inPlace, none };

// Chooses the way of the replacement; for a rename, creates the temporary
// file. Reports why when there is none.
Route chooseRoute(FileSystem& files, const Replacement& r, Temporary& temporary) {
    if (r.exists() && r.original.links > 1) {
        if (r.writable) return Route::inPlace;
        r.causes.cause(r.shown, "Has other names and cannot be written");
        return Route::none;
    }
    const SystemError error = files.createTemporary(r.path, r.exists() ? &r.original : nullptr, temporary);
    if (error == 0 && r.exists()) {
        // A new file that cannot carry the original's access control list and extended
        // attributes would drop them: the file is then written through its own name.
        const SystemError copied = files.copyAttributes(r.fd, temporary.fd);
        if (copied == 0) return Route::rename;
        files.discard(temporary);
        if (r.writable) return Route::inPlace;
        report(r.causes, files, r.shown, copied);
        return Route::none;
    }
    if (error == 0) return Route::rename;
    if (r.exists() && r.writable && (files.notAllowed(error) || files.noRoom(error)))
        return Route::inPlace;
    report(r.causes, files, r.shown, error);
    return Route::none;
}

// The whole of `out` from `offset`; false when it cannot be read.
bool readExactly(CauseSink& causes, FileSystem& files, const std::string& shown, int fd, std::int64_t offset,
                 std::span<std::uint8_t> out) {
    std::size_t got = 0;
    if (SystemError error = files.readAt(fd, offset, out, got); error != 0) {
        report(causes, files, shown, error);
        return false;
    }
    if (got != out.size()) {
        causes.cause(shown, "Ended before its end");
        return false;
    }
    return true;
}

// Whether `fd` holds exactly the new contents: the head as meant and passing
// the check, the tail as the original's, the length the new length.
bool readsBackAsMeant(FileSystem& files, const Replacement& r, int fd, bool tailFromOriginal) {
    const ReadBuffer backBuffer(r.head.size());
    const std::span<std::uint8_t> back = backBuffer.span;
    if (!readExactly(r.causes, files, r.shown, fd, 0, back)) return false;
    if (!sameBytes(back, r.head)) {
        r.causes.cause(r.shown, "What was written reads back differently");
        return false;
    }
    if (r.verify != nullptr && !r.verify(back, r.context)) {
        r.causes.cause(r.shown, "What was written fails its check");
        return false;
    }
    FileStatus written;
    if (SystemError error = files.status(fd, written); error != 0) {
        report(r.causes, files, r.shown, error);
        return false;
    }
    if (written.size != r.newSize()) {
        r.causes.cause(r.shown, "What was written reads back with another length");
        return false;
    }
    if (!tailFromOriginal) return true;
    const ReadBuffer mine(kChunk), theirs(kChunk);
    for (auto at = static_cast<std::int64_t>(r.head.size()); at < r.newSize();) {
        const auto n = static_cast<std::size_t>(std::min<std::int64_t>(kChunk, r.newSize() - at));
        if (!readExactly(r.causes, files, r.shown, fd, at, mine.span.first(n)) ||
            !readExactly(r.causes, files, r.shown, r.fd, at, theirs.span.first(n)))
            return false;
        if (!sameBytes(mine.span.first(n), theirs.span.first(n))) {
            r.causes.cause(r.shown, "What was written reads back differently");
            return false;
        }
        at += static_cast<std::int64_t>(n);
    }
    return true;
}

// Renames the complete, checked temporary file over `path` and flushes the
// folder. The new file is in place even when the folder cannot be flushed,
// but a power cut may still take it away then, so that is a failure too.
bool putInPlace(CauseSink& causes, FileSystem& files, const std::string& shown, const std::string& path,
                Temporary& temporary, int& originalFd) {
    if (SystemError error = files.install(temporary, path, originalFd); error != 0) {
        report(causes, files, shown, error);
        files.discard(temporary);
        return false;
    }
    if (SystemError error = files.syncFolder(path); error != 0) {
        report(causes, files, shown, error);
        return false;
    }
    return true;
}

// The replacement by rename. `fallBack` is set, with nothing reported, when
// the temporary file ran out of room and the file can be written in place.
bool replaceByRename(FileSystem& files, Replacement& r, Temporary& temporary, bool& fallBack) {
    auto fail = [&](SystemError error) {
        if (error != 0 && r.exists() && r.writable && files.noRoom(error)) {
            fallBack = true;
        } else if (error != 0) {
            report(r.causes, files, r.shown, error);
        }
        files.discard(temporary);
        return false;
    };
    if (SystemError error = files.writeAt(temporary.fd, 0, r.head); error != 0) return fail(error);
    if (r.keepTail) {
        // The bytes after the head are the file's own, copied as they are.
        const ReadBuffer buffer(kChunk);
        const std::span<std::uint8_t> chunk = buffer.span;
        for (auto at = static_cast<std::int64_t>(r.head.size()); at < r.original.size;) {
            std::size_t got = 0;
            if (SystemError error = files.readAt(r.fd, at, chunk, got); error != 0) return fail(error);
            if (got == 0) break;
            if (SystemError error = files.writeAt(temporary.fd, at, std::span(chunk).first(got)); error != 0)
                return fail(error);
            at += static_cast<std::int64_t>(got);
        }
    }
    if (SystemError error = files.flush(temporary.fd); error != 0) return fail(error);
    if (r.platform != nullptr) r.platform->temporaryFileWritten(files.temporaryPath(temporary));
    if (!readsBackAsMeant(files, r, temporary.fd, r.keepTail)) return fail(0);
    return putInPlace(r.causes, files, r.shown, r.path, temporary, r.fd);
}

// Writes `bytes` from offset 0 and gives the file `size` bytes; false, with
// the reason reported, on any failure.
bool writeThrough(FileSystem& files, const Replacement& r, std::span<const std::uint8_t> bytes,
                  std::int64_t size, bool setSize) {
    SystemError error = files.writeAt(r.fd, 0, bytes);
    if (error == 0 && setSize) error = files.resize(r.fd, size);
    if (error == 0) error = files.flush(r.fd);
    if (error != 0) report(r.causes, files, r.shown, error);
    return error == 0;
}

// Writes a new file `name` holding `bytes`, like `like`. False when it
// could not be made whole; nothing is left of it then.
bool writeNewFile(FileSystem& files, const std::string& name, const FileStatus& like,
                  std::span<const std::uint8_t> bytes) {
    Temporary copy;
    if (files.createTemporary(name, &like, copy) != 0) return false;
    int none = -1;
    if (files.writeAt(copy.fd, 0, bytes) != 0 || files.flush(copy.fd) != 0 ||
        files.install(copy, name, none) != 0) {
        files.discard(copy);
        return false;
    }
    (void)files.syncFolder(name);
    return true;
}

// A copy of the original bytes, when they could not be put back into the
// file: beside it, else in the folder for temporary files, with the file's
// owner and mode, else as this process's and readable by it alone. Its name,
// or empty when no copy could be made.
std::string keepCopy(FileSystem& files, const Replacement& r, std::span<const std::uint8_t> saved) {
    FileStatus own = r.original;
    own.mode &= 0600;
    own.owner = own.group = kOwnOwner;
    const auto slash = r.path.find_last_of("/\\");
    const std::string base = slash == std::string::npos ? r.path : r.path.substr(slash + 1);
    for (const std::string& stem : {r.path, files.spareFolder() + "/" + base}) {
        for (int n = 1; n <= 9; ++n) {
            std::string name = stem + ".kesta-original";
            if (n > 1) name.append("-").append(std::to_string(n));
            FileStatus there;
            if (files.status(name, there) != 0 || there.kind != FileKind::missing) continue;
            if (writeNewFile(files, name, r.original, saved) || writeNewFile(files, name, own, saved))
                return name;
            break;
        }
    }
    return {};
}

// The careful write through the file's own name.
bool replaceInPlace(FileSystem& files, Replacement& r) {
    std::vector<std::uint8_t> saved(static_cast<std::size_t>(std::max<std::int64_t>(r.original.size, 0)));
    if (!readExactly(r.causes, files, r.shown, r.fd, 0, saved)) return false;
    // The head the file has now; only that part changes when the tail is kept.
    const std::span<const std::uint8_t> savedHead =
        r.keepTail ? std::span<const std::uint8_t>(saved).first(std::min(saved.size(), r.head.size()))
                   : std::span<const std::uint8_t>(saved);

    files.holdSignals(true);
    bool ok = writeThrough(files, r, r.head, r.newSize(), !r.keepTail);
    if (ok && r.platform != nullptr) r.platform->temporaryFileWritten(r.path);
    ok = ok && readsBackAsMeant(files, r, r.fd, false);
    if (!ok) {
        bool restored = writeThrough(files, r, savedHead, r.original.size, !r.keepTail);
        if (restored) {
            std::vector<std::uint8_t> back(saved.size());
            restored = readExactly(r.causes, files, r.shown, r.fd, 0, back) && sameBytes(back, saved);
            FileStatus now;
            restored = restored && files.status(r.fd, now) == 0 && now.size == r.original.size;
        }
        if (!restored) {
            const std::string copy = keepCopy(files, r, saved);
            r.causes.cause(r.shown, copy.empty()
                                     ? "Could not be written back as it was, and no copy of it could be kept"
                                     : "Could not be written back as it was; its old contents are in " + copy);
        }
    }
    files.holdSignals(false);
    return ok;
}

bool replace(FileSystem& files, Replacement r, Temporary& temporary, Route route) {
    if (route == Route::rename) {
        bool fallBack = false;
        if (replaceByRename(files, r, temporary, fallBack)) return true;
        if (!fallBack) return false;
        route = Route::inPlace;
    }
    return route == Route::inPlace && replaceInPlace(files, r);
}

}  // namespace

std::string sharedFolderLinkReason(const std::string& link) {
    return "Leads through " + (link.empty() ? std::string("a link") : "the link " + link) +
           ", which another user made in a folder that all may write (sticky); not followed, nothing written";
}

const char* fileKindReason(FileKind kind) {
    switch (kind) {
    case FileKind::directory: return "Is a directory";
    case FileKind::fifo: return "Is a named pipe";
    case FileKind::socket: return "Is a socket";
    case FileKind::device: return "Is a device";
    default: return "No such file";
    }
}

FileSystem& fileSystem() { return chosen != nullptr ? *chosen : systemFileSystem(); }
void useFileSystem(FileSystem* files) { chosen = files; }

void writeStandardError(std::string_view text) {
    // A name may hold any byte; a terminal is not to act on it.
    const std::string shown = errorsGoToTerminal() ? visibleLine(text) : std::string(text);
    (void)std::fwrite(shown.data(), 1, shown.size(), stderr);
    (void)std::fflush(stderr);
}

std::optional<std::vector<std::uint8_t>> readFileHead(const std::string& path, std::size_t limit) {
    FileSystem& files = fileSystem();
    FileStatus st;
    if (path.empty() || files.status(path, st) != 0 || st.kind != FileKind::regular) return std::nullopt;
    int fd = -1;
    if (files.open(path, OpenMode::read, fd) != 0) return std::nullopt;
    std::vector<std::uint8_t> head(limit);
    std::size_t got = 0;
    const SystemError error = files.readAt(fd, 0, head, got);
    (void)files.close(fd);
    if (error != 0) return std::nullopt;
    head.resize(got);
    return head;
}

// ---------------------------------------------------------------- TextOutput

TextOutput::OpenResult TextOutput::open(const std::string& path, const std::string& mustDiffer,
                                        std::unique_ptr<TextOutput>& out, CauseSink& causes, bool anyContents) {
    if (path.empty()) return OpenResult::failed;
    FileSystem& files = fileSystem();
    std::unique_ptr<TextOutput> output(new TextOutput());
    output->causes_ = &causes;
    output->shown_ = path;
    if (!resolve(causes, files, path, output->target_)) return OpenResult::failed;
    FileStatus target;
    if (SystemError error = files.status(output->target_, target); error != 0) {
        report(causes, files, path, error);
        return OpenResult::failed;
    }
    if (target.kind != FileKind::missing && !mustDiffer.empty()) {
        FileStatus other;
        if (files.status(mustDiffer, other) == 0 && other.sameFile(target)) return OpenResult::sameAsOther;
    }
    if (target.kind == FileKind::directory || target.kind == FileKind::socket) {
        causes.cause(path, fileKindReason(target.kind));
        return OpenResult::failed;
    }
    if (target.kind == FileKind::fifo || target.kind == FileKind::device) {
        // Written as it goes; a pipe that nobody reads is refused at once.
        output->device_ = true;
        if (SystemError error = files.open(output->target_, OpenMode::write, output->fd_); error != 0) {
            report(causes, files, path, error);
            return OpenResult::failed;
        }
    } else {
        if (target.kind == FileKind::regular) {
            if (openRegular(causes, files, path, true, true, true, output->target_, output->fd_, output->original_,
                            output->writable_) != 0)
                return OpenResult::failed;
            // Tested under the lock, on the file that would be replaced.
            std::uint8_t head[kContentProbeBytes];
            std::size_t got = 0;
            if (!anyContents && files.readAt(output->fd_, 0, head, got) == 0 &&
                contentKindOf(std::span<const std::uint8_t>(head, got)) == ContentKind::binary)
                return OpenResult::holdsBinaryData;
        }
        const std::span<const std::uint8_t> nothing;
        Replacement r {causes, path, output->target_, output->fd_, output->writable_, output->original_,
                       nothing, false, nullptr, nullptr, nullptr};
        const Route route = chooseRoute(files, r, output->temporary_);
        if (route == Route::none) return OpenResult::failed;
        output->inPlace_ = route == Route::inPlace;
    }
    output->buffer_.reserve(kBufferSize + 512);
    out = std::move(output);
    return OpenResult::ok;
}

TextOutput::~TextOutput() {
    FileSystem& files = fileSystem();
    if (temporary_.fd >= 0 || !temporary_.name.empty()) files.discard(temporary_);
    if (fd_ >= 0) (void)files.close(fd_);
}

bool TextOutput::flushBuffer() {
    const bool ok = flushBytes(buffer_);
    buffer_.clear();
    return ok;
}

bool TextOutput::flushBytes(std::string_view bytes) {
    // The temporary file is read back in pieces of at most kBufferSize bytes.
    for (; bytes.size() > kBufferSize; bytes.remove_prefix(kBufferSize))
        if (!flushBytes(bytes.substr(0, kBufferSize))) return false;
    if (!failed_ && !bytes.empty()) {
        FileSystem& files = fileSystem();
        if (device_) {
            if (SystemError error = files.writeNext(fd_, bytesOf(bytes)); error != 0) {
                report(*causes_, files, shown_, error);
                failed_ = true;
            }
        } else if (inPlace_) {
            contents_ += bytes;
        } else {
            failed_ = !writeTemporary(files, bytes);
        }
    }
    return !failed_;
}

// Appends the bytes to the temporary file and reads them back. When the disk
// has no room for them, what the temporary file holds and the bytes are kept
// in memory instead, to be written in place.
bool TextOutput::writeTemporary(FileSystem& files, std::string_view bytes) {
    const std::span<const std::uint8_t> data = bytesOf(bytes);
    SystemError error = files.writeAt(temporary_.fd, written_, data);
    if (error == 0) {
        // flushBytes() gives no piece longer than kBufferSize bytes.
        if (!check_) check_ = std::unique_ptr<std::uint8_t[]>(new std::uint8_t[kBufferSize]);
        const std::span<std::uint8_t> back(check_.get(), std::min(data.size(), kBufferSize));
        if (!readExactly(*causes_, files, shown_, temporary_.fd, written_, back)) return false;
        if (!sameBytes(back, data)) {
            causes_->cause(shown_, "What was written reads back differently");
            return false;
        }
        written_ += static_cast<std::int64_t>(data.size());
        return true;
    }
    if (!files.noRoom(error) || original_.kind != FileKind::regular || !writable_) {
        report(*causes_, files, shown_, error);
        return false;
    }
    if (!takeInPlace(files)) return false;
    contents_ += bytes;
    return true;
}

bool TextOutput::takeInPlace(FileSystem& files) {
    std::vector<std::uint8_t> held(static_cast<std::size_t>(written_));
    if (!readExactly(*causes_, files, shown_, temporary_.fd, 0, held)) return false;
    files.discard(temporary_);
    contents_.assign(held.begin(), held.end());
    inPlace_ = true;
    return true;
}

bool TextOutput::commit() {
    if (committed_ || !flushBuffer()) return false;
    FileSystem& files = fileSystem();
    if (device_) {
        committed_ = true;
        return true;
    }
    if (!inPlace_) {
        // Every piece has been read back as it was written; the file is
        // flushed, its length checked, and it takes the name.
        SystemError error = files.flush(temporary_.fd);
        FileStatus st;
        if (error == 0) error = files.status(temporary_.fd, st);
        if (error == 0 && st.size != written_) {
            causes_->cause(shown_, "What was written reads back with another length");
            files.discard(temporary_);
            failed_ = true;
            return false;
        }
        if (error == 0) {
            committed_ = putInPlace(*causes_, files, shown_, target_, temporary_, fd_);
            failed_ = !committed_;
            return committed_;
        }
        if (!files.noRoom(error) || original_.kind != FileKind::regular || !writable_) {
            report(*causes_, files, shown_, error);
            files.discard(temporary_);
            failed_ = true;
            return false;
        }
        if (!takeInPlace(files)) {
            failed_ = true;
            return false;
        }
    }
    Replacement r {*causes_, shown_, target_, fd_, writable_, original_, bytesOf(contents_), false,
                   nullptr, nullptr, nullptr};
    committed_ = replaceInPlace(files, r);
    failed_ = !committed_;
    return committed_;
}

// ----------------------------------------------------------------- TextInput

std::unique_ptr<TextInput> TextInput::open(const std::string& path, CauseSink& causes) {
    if (path.empty()) return nullptr;
    FileSystem& files = fileSystem();
    int fd = -1;
    if (SystemError error = files.open(path, OpenMode::read, fd); error != 0) {
        report(causes, files, path, error);
        return nullptr;
    }
    // A pipe is read as it comes (one with no writer reads as empty).
    FileStatus st;
    SystemError error = files.status(fd, st);
    if (error != 0 || st.kind == FileKind::directory || st.kind == FileKind::socket) {
        if (error != 0)
            report(causes, files, path, error);
        else
            causes.cause(path, fileKindReason(st.kind));
        (void)files.close(fd);
        return nullptr;
    }
    std::unique_ptr<TextInput> input(new TextInput());
    input->causes_ = &causes;
    input->fd_ = fd;
    input->shown_ = path;
    input->buffer_ = std::make_unique_for_overwrite<char[]>(kBufferSize);  // read into before use
    return input;
}

TextInput::~TextInput() {
    if (fd_ >= 0) (void)fileSystem().close(fd_);
}

bool TextInput::fill() {
    if (ended_) return false;
    std::size_t got = 0;
    FileSystem& files = fileSystem();
    const std::span<std::uint8_t> room(reinterpret_cast<std::uint8_t*>(buffer_.get()), kBufferSize);
    if (SystemError error = files.readNext(fd_, room, got); error != 0) {
        report(*causes_, files, shown_, error);
        got = 0;
    }
    if (got == 0) {
        ended_ = true;
        return false;
    }
    pos_ = 0;
    len_ = got;
    return true;
}

// ---------------------------------------------------------------- BinaryFile

std::unique_ptr<BinaryFile> BinaryFile::open(const std::string& path, bool forUpdate, CauseSink& causes) {
    if (path.empty()) return nullptr;
    FileSystem& files = fileSystem();
    std::unique_ptr<BinaryFile> file(new BinaryFile());
    FileStatus st;
    bool writable = false;
    // An import holds the file's lock until its new contents are in place,
    // so that two imports into one file both keep their edits.
    if (openRegular(causes, files, path, forUpdate, forUpdate, false, file->path_, file->fd_, st, writable) != 0)
        return nullptr;
    file->causes_ = &causes;
    file->shown_ = path;
    return file;
}

BinaryFile::~BinaryFile() {
    if (fd_ >= 0) (void)fileSystem().close(fd_);
}

std::int64_t BinaryFile::size() const {
    FileStatus st;
    if (fd_ < 0 || fileSystem().status(fd_, st) != 0) return 0;
    return st.size;
}

std::size_t BinaryFile::readBlocks(std::span<std::uint8_t> out, std::size_t blockSize,
                                   std::size_t count) {
    if (fd_ < 0 || blockSize == 0) return 0;
    const std::size_t want = std::min(out.size() / blockSize, count) * blockSize;
    return readAt(0, out.first(want)) / blockSize;
}

std::size_t BinaryFile::readAt(std::int64_t offset, std::span<std::uint8_t> out) {
    if (fd_ < 0) return 0;
    std::size_t got = 0;
    FileSystem& files = fileSystem();
    if (SystemError error = files.readAt(fd_, offset, out, got); error != 0) {
        report(*causes_, files, shown_, error);
        return 0;
    }
    return got;
}

bool BinaryFile::replaceContents(std::span<const std::uint8_t> head, Platform& platform,
                                 bool (*verify)(std::span<const std::uint8_t>, const void*),
                                 const void* context) {
    FileSystem& files = fileSystem();
    if (fd_ < 0) return false;
    FileStatus original;
    if (SystemError error = files.status(fd_, original); error != 0) {
        report(*causes_, files, shown_, error);
        return false;
    }
    if (static_cast<std::int64_t>(head.size()) > original.size) {
        causes_->cause(shown_, "Is shorter than what was read from it");
        return false;
    }
    Replacement r {*causes_, shown_, path_, fd_, true, original, head, true, &platform, verify, context};
    Temporary temporary;
    const Route route = chooseRoute(files, r, temporary);
    if (route == Route::none) return false;
    return replace(files, r, temporary, route);
}

}  // namespace kesta
