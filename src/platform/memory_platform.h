// The platform of a build without an operating system underneath (the
// WebAssembly build of the browser page): files live in memory under their
// names, the console is a text that the caller collects, the clock is the
// host's and there is no video ROM. The library's streams work over it as
// over a disk, so the programs run unchanged on files handed in as bytes.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <utility>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/platform.h"

namespace kesta {

class MemoryFileSystem final : public FileSystem {
public:
    // Puts a file of these bytes under the name, replacing any file of that name.
    void put(const std::string& name, std::span<const std::uint8_t> bytes);
    // The file's bytes; nullptr when there is no file of that name.
    [[nodiscard]] const std::vector<std::uint8_t>* find(const std::string& name) const;
    void remove(const std::string& name);
    // The names of the files, in order.
    [[nodiscard]] std::vector<std::string> names() const;

    SystemError finalName(const std::string& name, std::string& out) override {
        out = name;
        return 0;
    }
    SystemError open(const std::string& name, OpenMode mode, int& fd) override;
    SystemError status(int fd, FileStatus& out) override;
    SystemError status(const std::string& name, FileStatus& out) override;
    SystemError lock(int) override { return 0; }
    SystemError readAt(int fd, std::int64_t offset, std::span<std::uint8_t> out,
                       std::size_t& got) override;
    SystemError writeAt(int fd, std::int64_t offset, std::span<const std::uint8_t> data) override;
    SystemError readNext(int fd, std::span<std::uint8_t> out, std::size_t& got) override;
    SystemError writeNext(int fd, std::span<const std::uint8_t> data) override;
    SystemError resize(int fd, std::int64_t size) override;
    SystemError flush(int) override { return 0; }
    SystemError close(int fd) override;
    SystemError createTemporary(const std::string& target, const FileStatus* like,
                                Temporary& out) override;
    std::string temporaryPath(const Temporary& temporary) override { return temporary.name; }
    SystemError install(Temporary& temporary, const std::string& target, int& originalFd) override;
    void discard(Temporary& temporary) override;
    SystemError syncFolder(const std::string&) override { return 0; }
    std::string spareFolder() override { return "/tmp"; }
    std::string reason(SystemError error) override;
    bool noRoom(SystemError error) override;
    bool notAllowed(SystemError) override { return false; }
    void holdSignals(bool) override {}

private:
    struct File {
        std::vector<std::uint8_t> bytes;
        std::uint64_t index = 0;
    };
    struct Open {
        std::string name;
        std::int64_t position = 0;
    };
    [[nodiscard]] File* fileOf(int fd);

    std::map<std::string, File> files_;
    std::map<int, Open> open_;
    int nextFd_ = 3;
    std::uint64_t nextIndex_ = 1;
    std::uint64_t nextTemporary_ = 1;
};

// The in-memory file system that the streams use in a build whose system is
// this platform (memory_system.cpp); elsewhere tests put one in place.
MemoryFileSystem& memoryFileSystem();

// A console that keeps what is written to standard output and to standard
// error, a clock from the host, no ROM.
class MemoryPlatform final : public Platform {
public:
    void consoleWrite(std::string_view text) override { output_.append(text); }
    void errorWrite(std::string_view text) override { errors_.append(text); }
    bool consoleIsTerminal() override { return false; }
    CursorPos cursorPosition() override { return {}; }
    void moveCursor(CursorPos) override {}
    std::optional<std::uint64_t> freeBytes(const std::string&, CauseSink&) override;
    LocalTime localTime() override;
    bool readRom(std::uint16_t, std::span<std::uint8_t>, CauseSink&) override { return false; }

    // What the console received so far; taking it empties it.
    [[nodiscard]] std::string takeOutput() { return std::exchange(output_, {}); }
    // The same of standard error.
    [[nodiscard]] std::string takeErrors() { return std::exchange(errors_, {}); }

private:
    std::string output_;
    std::string errors_;
};

}  // namespace kesta
