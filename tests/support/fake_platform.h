// A platform for tests: the console is captured, the clock stands still, and
// the free space and the ROM are whatever the test says.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace kesta::test {

class FakePlatform : public Platform {
public:
    std::string console;
    std::string errors;  // what went to standard error
    CursorPos cursor {};  // what cursorPosition() answers; {0, 0}: not a terminal
    std::vector<CursorPos> moves;
    std::optional<std::uint64_t> free = 10'000'000;
    std::vector<std::string> freeQueried;  // the file names whose free space was asked for
    bool terminal = false;                 // what consoleIsTerminal() answers
    LocalTime time {1, 11, 7, 10, 46, 0, 1992};  // Mon Dec 07 10:46:00 1992
    std::optional<std::vector<std::uint8_t>> rom;  // nothing: the ROM cannot be read
    std::uint16_t romSegmentRead = 0;
    std::function<void(const std::string&)> onTemporaryFile;

    void consoleWrite(std::string_view text) override { console.append(text); }
    void errorWrite(std::string_view text) override { errors.append(text); }
    bool consoleIsTerminal() override { return terminal; }
    CursorPos cursorPosition() override { return cursor; }
    void moveCursor(CursorPos pos) override {
        if (pos.column > 0 && pos.row > 0) moves.push_back(pos);
    }
    std::optional<std::uint64_t> freeBytes(const std::string& fileName, CauseSink&) override {
        freeQueried.push_back(fileName);
        return free;
    }
    LocalTime localTime() override { return time; }
    bool readRom(std::uint16_t segment, std::span<std::uint8_t> out, CauseSink&) override {
        romSegmentRead = segment;
        if (!rom) return false;
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = i < rom->size() ? (*rom)[i] : 0;
        return true;
    }
    void temporaryFileWritten(const std::string& path) override {
        if (onTemporaryFile) onTemporaryFile(path);
    }
};

// Where the causes of the files that a test opens itself go: standard error, as kesta
// shows them, every time.
class StandardErrorCauses final : public CauseSink {
public:
    void cause(std::string_view name, std::string_view reason) override {
        std::string line = "kesta: ";
        line.append(name).append(": ").append(reason).append("\n");
        writeStandardError(line);
    }
};
inline CauseSink& causes() {
    static StandardErrorCauses sink;
    return sink;
}

}  // namespace kesta::test
