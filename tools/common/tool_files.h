// Loading the files that the companion programs are given: a BIOS binary
// file or a data file, told apart by their first bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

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
// The kind of a named file; one that cannot be opened counts as a data file,
// whose opening then reports the failure.
[[nodiscard]] FileKind kindOfFile(const std::string& path);

// Whether `path` names something other than a regular file (a pipe, a device such as
// /dev/zero, a folder), which the tools refuse at once with one line on standard error: a
// stream without an end could keep them reading for ever. A name that names nothing is not
// refused here; opening it reports that.
[[nodiscard]] bool refusedKind(const std::string& path);

// Says on standard error, under the program's name, that the named file is a
// data file saved as UTF-16, where it is.
void noteUtf16(Platform& platform, std::string_view program, const std::string& path);

// A BIOS image and its directory, loaded and read as kesta loads them for
// the given use.
struct LoadedBios {
    BiosImage image;
    Directory dir;
};
[[nodiscard]] ErrorCode loadBiosFile(const std::string& path, ImageUse use, LoadedBios& out);
[[nodiscard]] ErrorCode loadBiosBytes(std::span<const std::uint8_t> bytes, ImageUse use,
                                      LoadedBios& out);

// A data file opened for reading, as the import reads it: 11 when it cannot be opened.
[[nodiscard]] ErrorCode openDataFile(const std::string& path, std::unique_ptr<TextInput>& out);

// A data file's bytes, whole: 11 when it cannot be opened or read, 4 when it
// is larger than kMaxDataFileBytes, which a program holds in memory.
inline constexpr std::int64_t kMaxDataFileBytes = 256 << 20;
[[nodiscard]] ErrorCode readDataBytes(const std::string& path, std::string& bytes);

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
