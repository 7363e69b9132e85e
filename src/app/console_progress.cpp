#include "app/console_progress.h"

#include <string>


namespace kesta {

namespace {
constexpr std::int16_t kStageTable[] = {0, 10, 20, 35, 60, 90, 100};
constexpr std::int16_t kLastStage = static_cast<std::int16_t>(std::size(kStageTable) - 1);

std::int16_t stageBoundary(std::int16_t index) {
    // Past the last stage the display stays at 100.
    if (index < 0) return kStageTable[0];
    return kStageTable[index > kLastStage ? kLastStage : index];
}
}  // namespace

std::int16_t progressStep(ProgressState& s, std::int16_t a, std::int16_t b) {
    switch (a) {
    case -1:
        s.progressValue = b;
        return s.progressValue;
    case -2:
        s.progressValue = static_cast<std::int16_t>(s.progressValue + b);
        return s.progressValue;
    case 0:
        if (s.stageIndex < kLastStage) ++s.stageIndex;
        return stageBoundary(s.stageIndex);
    default: {
        std::int16_t low = stageBoundary(s.stageIndex);
        std::int16_t high = stageBoundary(static_cast<std::int16_t>(s.stageIndex + 1));
        // The product is cut to 16 bits before the division, as the original
        // arithmetic did; the division truncates toward zero.
        auto product = static_cast<std::int16_t>((high - low) * b);
        return static_cast<std::int16_t>(low + product / a);
    }
    }
}

void ConsoleProgress::showProgress(std::int16_t a, std::int16_t b) {
    if (state_.firstCall) {
        state_.firstCall = false;
        state_.progressOrigin = platform_.cursorPosition();
    }
    std::int16_t value = progressStep(state_, a, b);
    platform_.moveCursor(state_.progressOrigin);
    platform_.consoleWrite(std::to_string(value) + "% Done.   ");
}

}  // namespace kesta
