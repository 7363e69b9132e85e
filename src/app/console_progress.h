// The progress line on the console: a percentage followed by "% Done.   ",
// always written at the position captured by the first call.
#pragma once

#include <cstdint>

#include "core/progress.h"
#include "platform/platform.h"

namespace kesta {

struct ProgressState {
    std::int16_t stageIndex = 0;
    std::int16_t progressValue = 0;
    CursorPos progressOrigin {};
    bool firstCall = true;
};

// The value that a progress call (a, b) displays, updating the state.
std::int16_t progressStep(ProgressState& state, std::int16_t a, std::int16_t b);

class ConsoleProgress final : public Progress {
public:
    explicit ConsoleProgress(Platform& platform) : platform_(platform) {}
    void showProgress(std::int16_t a, std::int16_t b) override;
    // Where the progress line stands: messages and the final line go there too.
    [[nodiscard]] CursorPos origin() const { return state_.progressOrigin; }

private:
    Platform& platform_;
    ProgressState state_;
};

}  // namespace kesta
