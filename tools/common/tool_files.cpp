#include "tool_files.h"

namespace kesta::tools {

FileKind kindOfBytes(std::span<const std::uint8_t> head) {
    return head.size() >= 2 && head[0] == 0x55 && head[1] == 0xAA ? FileKind::bios
                                                                  : FileKind::data;
}

FileKind kindOfFile(const std::string& path) {
    std::unique_ptr<BinaryFile> file = BinaryFile::open(path, false);
    if (!file) return FileKind::data;
    std::uint8_t head[2] = {};
    if (file->readBlocks(head, sizeof head, 1) != 1) return FileKind::data;
    return kindOfBytes(head);
}

namespace {

ErrorCode readDirectory(ErrorCode loaded, ImageUse use, LoadedBios& out) {
    if (loaded != err::ok) return loaded;
    return readImageDirectory(out.image, out.dir, use);
}

}  // namespace

ErrorCode loadBiosFile(const std::string& path, ImageUse use, LoadedBios& out) {
    std::unique_ptr<BinaryFile> file = BinaryFile::open(path, false);
    if (!file) return err::biosFileOpen;
    return readDirectory(loadImageFile(*file, out.image), use, out);
}

ErrorCode loadBiosBytes(std::span<const std::uint8_t> bytes, ImageUse use, LoadedBios& out) {
    return readDirectory(loadImageBytes(bytes, out.image), use, out);
}

ErrorCode openDataFile(const std::string& path, std::unique_ptr<TextInput>& out) {
    out = TextInput::open(path);
    return out ? err::ok : err::dataFileOpen;
}

bool ExportLineSource::readLine(std::string& line, std::size_t maxChars) {
    line.clear();
    if (rest_.empty()) return false;
    const std::size_t end = rest_.find('\n');
    std::size_t take = end == std::string_view::npos ? rest_.size() : end + 1;
    const bool whole = take <= maxChars;
    if (!whole) take = maxChars;
    line.assign(rest_.substr(0, take));
    rest_.remove_prefix(take);
    if (whole && line.size() >= 2 && line[line.size() - 2] == '\r' && line.back() == '\n')
        line.erase(line.size() - 2, 1);
    return true;
}

std::string baseName(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace kesta::tools
