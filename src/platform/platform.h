// The seam between the program and the machine it runs on: console, files,
// clock, free disk space and the video ROM. Everything that touches the
// operating system is reached through here, so that a test or a fuzzer can
// substitute the console, the clock, the free space and the ROM source.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/causes.h"
#include "core/line_source.h"
#include "core/local_time.h"
#include "core/text_sink.h"
#include "platform/file_system.h"

namespace kesta {

// Writes text to the process's standard error as it is.
void writeStandardError(std::string_view text);

// A cursor position on the console, counted from 1. {0, 0} means "unknown"
// and is ignored by cursor moves.
struct CursorPos {
    int column = 0;
    int row = 0;
    bool operator==(const CursorPos&) const = default;
};


// The replaceable services. The system's own implementation is made by
// makeSystemPlatform(); tests derive from this to inject what they need.
class Platform {
public:
    virtual ~Platform() = default;

    // Console: text goes to standard output as it is, byte for byte.
    virtual void consoleWrite(std::string_view text) = 0;
    // Standard error: warnings and causes, byte for byte.
    virtual void errorWrite(std::string_view text) = 0;
    // Console: the program's own text in code page 437, shown with that code page's letters
    // where the console takes another encoding (the version's beta sign, E1h).
    virtual void consoleWriteDosText(std::string_view text) { consoleWrite(text); }
    // Ends the console's output: the cause when a write to standard output failed or its
    // closing does (a full disk, a pipe or device that took no more), else nothing. Nothing
    // may be written after it.
    virtual std::optional<std::string> finishConsole() { return std::nullopt; }
    // Whether standard output is a terminal (a console), which acts on the control bytes of
    // what it is sent, rather than a file or a pipe.
    virtual bool consoleIsTerminal() = 0;
    // The cursor's position, or {0, 0} when it cannot be known (not a terminal).
    virtual CursorPos cursorPosition() = 0;
    // Moves the cursor; does nothing for a position with a 0 coordinate.
    virtual void moveCursor(CursorPos pos) = 0;

    // Free bytes on the file system of the folder that receives a file of
    // this name (on a system with symbolic links, the folder of the file the
    // name leads to); the largest value for a device or a pipe, which takes
    // the data where it stands; nothing, with the cause given to `causes`, when the query failed.
    virtual std::optional<std::uint64_t> freeBytes(const std::string& fileName, CauseSink& causes) = 0;

    virtual LocalTime localTime() = 0;

    // The 64 KB of the video ROM at the given segment (C000h or E000h).
    // Bytes past the end of the source read as 0. False when the source
    // cannot be opened or holds no byte at the segment's address; the cause goes to `causes`.
    virtual bool readRom(std::uint16_t segment, std::span<std::uint8_t> out, CauseSink& causes) = 0;

    // Called with the path of a freshly written temporary file just before
    // it is verified and put in place. Tests use it to damage the file.
    virtual void temporaryFileWritten(const std::string& /*path*/) {}
};

// The causes of a program's run on the platform's standard error, under the program's name.
[[nodiscard]] inline CauseLog standardErrorLog(Platform& platform, std::string_view program) {
    return CauseLog(program, [&platform](std::string_view line) { platform.errorWrite(line); });
}

// The system's platform. Every program makes it first, before it opens any file: on a POSIX
// system it opens the null device on each of the descriptors 0, 1 and 2 that the program was
// started without, so that no file it opens later takes the place of standard input, output
// or error and receives the console's text. (Windows hands out no such numbers for files.)
std::unique_ptr<Platform> makeSystemPlatform();

// Whether the process that started the program sees the whole exit status (Windows) or only
// its low 8 bits (POSIX systems).
#ifdef _WIN32
inline constexpr bool kWholeExitStatusKept = true;
#else
inline constexpr bool kWholeExitStatusKept = false;
#endif

// ---------------------------------------------------------------------------
// Files. These are the same on every machine of one kind, so they are plain
// classes rather than parts of the replaceable Platform.

// The data file being written by an export. Its contents take the target's
// name only on commit(), whole: by a rename of a temporary file beside the
// file that the name finally names, or, where a rename cannot keep what the
// file is, by a careful write in place. Destroying an uncommitted output
// leaves any older file of that name as it was. An existing target is locked
// from open() on, so that exports over one data file follow each other. A
// target that is a device or a pipe with a reader (/dev/full, /dev/stdout) is
// written as it goes. Writing turns each LF into CR LF. Every failing system
// call is given to the output's cause sink with the file's name.
class TextOutput final : public TextSink {
public:
    static constexpr std::size_t kBufferSize = 64 * 1024;
    enum class OpenResult { ok, failed, sameAsOther, holdsBinaryData };
    // Opens the output for `path`. When `mustDiffer` names an existing file
    // that is the same file as `path`, the result is sameAsOther. An existing
    // regular file whose first bytes are binary data (a BIOS image, say: no
    // data file holds a NUL byte) is never replaced: holdsBinaryData, nothing
    // written and nothing reported; unless `anyContents`, for a file that is itself
    // binary (a PNG sheet, a font file), which replaces an older one of its kind.
    static OpenResult open(const std::string& path, const std::string& mustDiffer,
                           std::unique_ptr<TextOutput>& out, CauseSink& causes, bool anyContents = false);

    ~TextOutput() override;
    TextOutput(const TextOutput&) = delete;
    TextOutput& operator=(const TextOutput&) = delete;

    // Appends text, each LF as CR LF; false once any write to the file has failed.
    [[nodiscard]] bool write(std::string_view text) override;
    [[nodiscard]] std::string_view lineEnd() const override { return "\r\n"; }
    // Appends text whose line ends are CR LF already, as it stands.
    [[nodiscard]] bool writeAsStored(std::string_view text) override;
    // Flushes everything, makes it durable and gives the file its name.
    [[nodiscard]] bool commit();
    [[nodiscard]] bool finish() override { return commit(); }

private:
    TextOutput() = default;
    [[nodiscard]] bool flushBuffer();
    // Writes bytes to the file, after what the buffer held before.
    [[nodiscard]] bool flushBytes(std::string_view bytes);
    [[nodiscard]] bool writeTemporary(FileSystem& files, std::string_view bytes);
    [[nodiscard]] bool takeInPlace(FileSystem& files);

    CauseSink* causes_ = nullptr;
    int fd_ = -1;  // the device, or the existing file that is replaced
    bool device_ = false;
    bool inPlace_ = false;
    bool writable_ = false;
    bool failed_ = false;
    bool committed_ = false;
    std::string shown_;   // the name as given
    std::string target_;  // the file it finally names
    FileStatus original_;
    Temporary temporary_;
    std::string buffer_;
    std::int64_t written_ = 0;  // bytes in the temporary file, read back
    std::unique_ptr<std::uint8_t[]> check_;  // what a piece read back as
    std::string contents_;  // everything, for a write in place
};

// The first bytes (at most `limit`) of the regular file that a name names;
// nothing, and no report, when there is no such file or it cannot be read.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> readFileHead(const std::string& path,
                                                                    std::size_t limit);

// The data file being read by an import, in chunks of its bytes; a
// DosLineReader over it reads the lines as a DOS text stream.
class TextInput final : public ByteSource {
public:
    static constexpr std::size_t kBufferSize = 64 * 1024;
    static std::unique_ptr<TextInput> open(const std::string& path, CauseSink& causes);
    ~TextInput() override;
    TextInput(const TextInput&) = delete;
    TextInput& operator=(const TextInput&) = delete;

    // The next bytes of the file; empty at its end or after a read error.
    [[nodiscard]] std::string_view nextChunk() override;

private:
    TextInput() = default;
    // Refills the buffer; false once the file has ended.
    [[nodiscard]] bool fill();

    CauseSink* causes_ = nullptr;
    int fd_ = -1;
    bool ended_ = false;
    std::string shown_;
    std::unique_ptr<char[]> buffer_;
    std::size_t pos_ = 0;
    std::size_t len_ = 0;
};

// The BIOS binary file, opened for reading (export) or for reading and
// writing (import). Opened for writing, it is locked until it is closed, and
// the file that its name names once the lock is had is the one opened.
class BinaryFile {
public:
    static std::unique_ptr<BinaryFile> open(const std::string& path, bool forUpdate, CauseSink& causes);
    ~BinaryFile();
    BinaryFile(const BinaryFile&) = delete;
    BinaryFile& operator=(const BinaryFile&) = delete;

    [[nodiscard]] std::int64_t size() const;
    // Reads up to `count` whole blocks of `blockSize` bytes from the start of
    // the file into `out`; returns the number of whole blocks read.
    [[nodiscard]] std::size_t readBlocks(std::span<std::uint8_t> out, std::size_t blockSize,
                                         std::size_t count);
    // Up to out.size() bytes from `offset` on; how many were read: fewer at the file's end, 0
    // after a failure, whose cause goes to the file's cause sink.
    [[nodiscard]] std::size_t readAt(std::int64_t offset, std::span<std::uint8_t> out);
    // The file that the name given to open() finally names.
    const std::string& path() const { return path_; }

    // Replaces the file's contents with `head`, then the file's own bytes
    // from head.size() to its end. The new contents are written, flushed,
    // read back, compared and checked by `verify` before they count: in a
    // temporary file renamed over the file with its permissions, owner and
    // group, or, where a rename cannot keep those or the file's other names,
    // through the file's own name with the old bytes put back on a failure.
    // False, with the reasons given to the file's cause sink, when the file keeps its old
    // contents, or when the new ones are in place but their folder could not
    // be flushed.
    [[nodiscard]] bool replaceContents(std::span<const std::uint8_t> head, Platform& platform,
                                       bool (*verify)(std::span<const std::uint8_t> head,
                                                      const void* context),
                                       const void* context);

private:
    BinaryFile() = default;
    CauseSink* causes_ = nullptr;
    int fd_ = -1;
    std::string shown_;
    std::string path_;
};

}  // namespace kesta
