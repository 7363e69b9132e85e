// What the companion programs do with their standard output at the end of a run.
#pragma once

#include <string>

#include "core/visible_text.h"
#include "platform/platform.h"

namespace kesta::tools {

// The run's status, unless its output was lost: a write to standard output or its closing
// that failed gives `trouble`, with the reason given to `causes`, so that a truncated report
// never counts as a result.
[[nodiscard]] int finishOutput(Platform& platform, CauseSink& causes, int status, int trouble);

// The platform, with what is written to a terminal made visible as cat -v shows it: for a
// program whose own text holds no control byte but line ends and tabs, so that the names and
// texts of files in it cannot drive the terminal. Everything else goes to `inner` as it is.
class VisibleConsole final : public Platform {
public:
    explicit VisibleConsole(Platform& inner) : inner_(inner) {}
    void consoleWrite(std::string_view text) override {
        inner_.consoleWrite(inner_.consoleIsTerminal() ? visibleLine(text) : std::string(text));
    }
    void errorWrite(std::string_view text) override { inner_.errorWrite(text); }
    void consoleWriteDosText(std::string_view text) override { inner_.consoleWriteDosText(text); }
    std::optional<std::string> finishConsole() override { return inner_.finishConsole(); }
    bool consoleIsTerminal() override { return inner_.consoleIsTerminal(); }
    CursorPos cursorPosition() override { return inner_.cursorPosition(); }
    void moveCursor(CursorPos pos) override { inner_.moveCursor(pos); }
    std::optional<std::uint64_t> freeBytes(const std::string& fileName, CauseSink& causes) override {
        return inner_.freeBytes(fileName, causes);
    }
    LocalTime localTime() override { return inner_.localTime(); }
    bool readRom(std::uint16_t segment, std::span<std::uint8_t> out, CauseSink& causes) override {
        return inner_.readRom(segment, out, causes);
    }
    void temporaryFileWritten(const std::string& path) override { inner_.temporaryFileWritten(path); }

private:
    Platform& inner_;
};

}  // namespace kesta::tools
