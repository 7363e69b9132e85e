// Why a file could not be used: its name and the reason, in the system's words
// where the system gave one. The code below the programs hands each cause to a
// sink and prints nothing; each program shows them on standard error under its
// own name.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <string_view>

namespace kesta {

class CauseSink {
public:
    virtual ~CauseSink() = default;
    // `name`: the file (or what else was used); `reason`: why it failed, or what is awaited.
    virtual void cause(std::string_view name, std::string_view reason) = 0;
};

// The causes of one run as a program shows them: "PROGRAM: NAME: REASON", one
// line each, and each only once however often it was met.
class CauseLog final : public CauseSink {
public:
    using Writer = std::function<void(std::string_view line)>;
    CauseLog(std::string_view program, Writer write) : program_(program), write_(std::move(write)) {}

    void cause(std::string_view name, std::string_view reason) override {
        std::string line = program_;
        line.append(": ").append(name).append(": ").append(reason).append("\n");
        if (seen_.insert(line).second) write_(line);
    }
    [[nodiscard]] const std::string& program() const { return program_; }

private:
    std::string program_;
    Writer write_;
    std::set<std::string> seen_;
};

// Keeps the causes, for tests and for callers that decide later what to show.
class CauseList final : public CauseSink {
public:
    void cause(std::string_view name, std::string_view reason) override {
        text_.append(name).append(": ").append(reason).append("\n");
    }
    [[nodiscard]] const std::string& text() const { return text_; }

private:
    std::string text_;
};

}  // namespace kesta
