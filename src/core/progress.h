// Where the export and the import report how far they have come. The console
// draws a percentage from these calls; tests, fuzzers and companion programs
// pass a reporter that ignores them.
#pragma once

#include <cstdint>

namespace kesta {

class Progress {
public:
    virtual ~Progress() = default;
    // (-1, n) sets n percent; (-2, n) adds n; (0, _) goes to the next stage;
    // (a, k) shows the fraction k/a of the current stage.
    virtual void showProgress(std::int16_t a, std::int16_t b) = 0;
};

class NoProgress final : public Progress {
public:
    void showProgress(std::int16_t, std::int16_t) override {}
};

}  // namespace kesta
