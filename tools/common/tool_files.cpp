/*
 * Tells a BIOS image from a data file by its first bytes and loads either one into memory. A named
 * file is first opened and probed, and its kind then decides whether the caller goes on to load an
 * image with its directory or to read the text. Failures come back as error codes, with the cause,
 * where there is one to tell, going to the caller's CauseSink.
 */
#include "tool_files.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "core/content_kind.h"

namespace kesta::tools {

FileKind kindOfBytes(std::span<const std::uint8_t> head) {
    if (head.size() >= 2 && head[0] == 0x55 && head[1] == 0xAA) return FileKind::bios;
    // A data file saved as UTF-16 is still the user's data file, refused as kesta -i refuses it.
    return contentKindOf(head) == ContentKind::binary ? FileKind::bios : FileKind::data;
}

std::optional<FileKind> kindOfFile(const std::string& path) {
    kesta::FileStatus st;
    // Inside this namespace a bare FileKind means bios or data, so the file system's own enum
    // needs its kesta:: prefix.
    if (fileSystem().status(path, st) != 0 || st.kind != kesta::FileKind::regular) return std::nullopt;
    const std::optional<std::vector<std::uint8_t>> head = readFileHead(path, kKindProbeBytes);
    if (!head || head->empty()) return std::nullopt;
    return kindOfBytes(*head);
}

bool refusedKind(const std::string& path, CauseSink& causes) {
    kesta::FileStatus st;
    FileSystem& files = fileSystem();
    // A failed status call counts as not refused and gives no cause here, which leaves the later
    // open to report it.
    if (files.status(path, st) != 0 || st.kind == kesta::FileKind::missing ||
        st.kind == kesta::FileKind::regular)
        return false;
    causes.cause(path, fileKindReason(st.kind));
    return true;
}

ErrorCode openNamedFile(const std::string& path, CauseSink& causes, NamedFile& out, bool forUpdate) {
    out.file = BinaryFile::open(path, forUpdate, causes);
    if (!out.file) return err::dataFileOpen;
    std::uint8_t head[kKindProbeBytes] = {};
    // With blocks of one byte the count read is a count of bytes, so a file shorter than the probe
    // gives a shorter span and the zeros after it are not judged.
    const std::span<const std::uint8_t> first(head, out.file->readBlocks(head, 1, sizeof head));
    out.kind = kindOfBytes(first);
    if (contentKindOf(first) == ContentKind::utf16Text) causes.cause(path, kUtf16Advice);
    return err::ok;
}

namespace {

ErrorCode readDirectory(ErrorCode loaded, ImageUse use, LoadedBios& out) {
    // The load is an argument of this call, so it has already run and filled out.image by the time
    // its code is tested.
    if (loaded != err::ok) return loaded;
    return readImageDirectory(out.image, out.dir, use);
}

}  // namespace

ErrorCode loadBiosFile(BinaryFile& file, ImageUse use, LoadedBios& out) {
    return readDirectory(loadImageFile(file, out.image), use, out);
}

ErrorCode loadBiosBytes(std::span<const std::uint8_t> bytes, ImageUse use, LoadedBios& out) {
    return readDirectory(loadImageBytes(bytes, out.image), use, out);
}

ErrorCode readDataBytes(BinaryFile& file, std::string& bytes) {
    const std::int64_t size = file.size();
    if (size < 0) return err::dataFileOpen;
    // Tested before the resize, so an oversized file costs no memory; exactly 256 << 20 bytes
    // still pass.
    if (size > kMaxDataFileBytes) return err::outOfMemory;
    bytes.resize(static_cast<std::size_t>(size));
    auto* data = reinterpret_cast<std::uint8_t*>(bytes.data());
    // Blocks of one byte: the whole file, however long.
    if (file.readBlocks({data, bytes.size()}, 1, bytes.size()) != bytes.size()) return err::dataFileOpen;
    return err::ok;
}

std::string_view FileByteSource::nextChunk() {
    const std::size_t got =
        file_.readAt(at_, {reinterpret_cast<std::uint8_t*>(piece_.data()), piece_.size()});
    at_ += static_cast<std::int64_t>(got);
    // The view points into piece_, which the next call overwrites, so a caller must be done with
    // one piece before asking for another. At the end of the file it is empty.
    return {piece_.data(), got};
}

void toDosText(std::string& bytes) {
    // A CR LF ends a line as an LF does, and every other CR is dropped: so every CR goes.
    const std::size_t end = std::min(bytes.find('\x1A'), bytes.size());
    std::size_t kept = 0;
    for (std::size_t at = 0; at < end;) {
        const void* cr = std::memchr(bytes.data() + at, '\r', end - at);
        const std::size_t stop = cr == nullptr ? end : static_cast<std::size_t>(static_cast<const char*>(cr) - bytes.data());
        // The text is closed up in place, and source and target can overlap, hence memmove. For A
        // CR LF B 1Ah C, end is 4: A stays, LF B moves from 2 to 1, and kept ends at 3.
        if (kept != at) std::memmove(bytes.data() + kept, bytes.data() + at, stop - at);
        kept += stop - at;
        at = stop + 1;
    }
    bytes.resize(kept);
}

std::string baseName(const std::string& path) {
#ifdef _WIN32
    const std::size_t slash = path.find_last_of("/\\:");
#else
    // A backslash is a letter of a file name here.
    const std::size_t slash = path.rfind('/');
#endif
    // A path that ends in a separator gives an empty name.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace kesta::tools
