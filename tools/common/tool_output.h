// What the companion programs do with their standard output at the end of a run.
#pragma once

namespace kesta {
class CauseSink;
class Platform;
}

namespace kesta::tools {

// The run's status, unless its output was lost: a write to standard output or its closing
// that failed gives `trouble`, with the reason given to `causes`, so that a truncated report
// never counts as a result.
[[nodiscard]] int finishOutput(Platform& platform, CauseSink& causes, int status, int trouble);

}  // namespace kesta::tools
