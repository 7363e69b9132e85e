// Loading the files that the companion programs are given: a BIOS binary
// file or a data file, told apart by their first bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bios/directory.h"
#include "bios/image.h"
#include "core/content_kind.h"
#include "core/error_code.h"
#include "platform/platform.h"

namespace kesta::tools {

enum class FileKind { bios, data };

// A file that begins with the image signature 55h AAh is a BIOS binary file, and
// so is one whose first kKindProbeBytes hold a NUL byte, which no text holds (a
// BIOS whose signature is damaged, or any other binary file), so that it is
// refused for what it is. Any other file is taken for a data file, also one
// saved as UTF-16; its text ends at a byte 1Ah, and what follows that byte
// does not count.
inline constexpr std::size_t kKindProbeBytes = kContentProbeBytes;
[[nodiscard]] FileKind kindOfBytes(std::span<const std::uint8_t> head);

// The kind of what the regular file `path` holds; none when it cannot be read or is empty.
[[nodiscard]] std::optional<FileKind> kindOfFile(const std::string& path);

// Whether `path` names something other than a regular file (a pipe, a device such as
// /dev/zero, a folder), which the tools refuse at once with its cause: a stream without an
// end could keep them reading for ever. A name that names nothing is not refused here;
// opening it gives that cause.
[[nodiscard]] bool refusedKind(const std::string& path, CauseSink& causes);

// A file named to a companion program, opened once and read from there on: its
// kind is told by its first bytes.
struct NamedFile {
    std::unique_ptr<BinaryFile> file;
    FileKind kind = FileKind::data;
};
// Opens the named file (for update: locked, as kesta -i opens it): 11, with the
// cause, when it cannot be opened. A data file saved as UTF-16 is said to be one,
// where it is.
[[nodiscard]] ErrorCode openNamedFile(const std::string& path, CauseSink& causes, NamedFile& out,
                                      bool forUpdate = false);

// A BIOS image and its directory, loaded and read as kesta loads them for
// the given use.
struct LoadedBios {
    BiosImage image;
    Directory dir;
};
[[nodiscard]] ErrorCode loadBiosFile(BinaryFile& file, ImageUse use, LoadedBios& out);
[[nodiscard]] ErrorCode loadBiosBytes(std::span<const std::uint8_t> bytes, ImageUse use,
                                      LoadedBios& out);

// A data file's bytes, whole: 11 when they cannot be read, 4 when the file
// is larger than kMaxDataFileBytes, which a program holds in memory. Read
// through a StringSource, they give the lines the import reads.
inline constexpr std::int64_t kMaxDataFileBytes = 256 << 20;
[[nodiscard]] ErrorCode readDataBytes(BinaryFile& file, std::string& bytes);

// A data file read from its open file a piece at a time, as the import reads one: a file of
// any length in the memory of one piece.
class FileByteSource final : public ByteSource {
public:
    static constexpr std::size_t kPieceBytes = 64 * 1024;
    explicit FileByteSource(BinaryFile& file) : file_(file), piece_(kPieceBytes) {}
    [[nodiscard]] std::string_view nextChunk() override;

private:
    BinaryFile& file_;
    std::vector<char> piece_;
    std::int64_t at_ = 0;
};

// Turns a data file's bytes into its text as a DOS text stream reads it:
// every line ended by an LF, CRs dropped, nothing after a byte 1Ah.
void toDosText(std::string& bytes);

// The bytes of an export held in memory. Unlike a data file on disk, nothing
// in it ends the text early: a byte 1Ah in a stored text is only a character.
class ExportLineSource final : public ByteSource {
public:
    explicit ExportLineSource(std::string_view text)
        : text_(text, StringSource::EndOfTextMark::isCharacter) {}
    [[nodiscard]] std::string_view nextChunk() override { return text_.nextChunk(); }
    [[nodiscard]] bool endsAtEndOfTextMark() const override { return false; }

private:
    StringSource text_;
};

// The file's name without its directories, as the tools print it.
[[nodiscard]] std::string baseName(const std::string& path);

}  // namespace kesta::tools
