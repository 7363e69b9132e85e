// The progress line: a percentage followed by "% Done.   ", always written at
// the position captured by the first call.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace kesta {

struct ProgressState {
    std::int16_t stageIndex = 0;
    std::int16_t progressValue = 0;
    CursorPos progressOrigin {};
    bool firstCall = true;
};

struct Context;

// (-1, n) sets n; (-2, n) adds n; (0, _) goes to the next stage; (a, k) shows
// the fraction k/a of the current stage.
void showProgress(Context& ctx, std::int16_t a, std::int16_t b);
// The value that showProgress(a, b) displays, updating the state.
std::int16_t progressStep(ProgressState& state, std::int16_t a, std::int16_t b);

}  // namespace kesta
