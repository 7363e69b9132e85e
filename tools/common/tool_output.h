// What the companion programs do with their standard output at the end of a run.
#pragma once

namespace kesta {
class Platform;
}

namespace kesta::tools {

// The run's status, unless its output was lost: a write to standard output or its closing
// that failed gives `trouble`, with the reason on standard error, so that a truncated report
// never counts as a result.
[[nodiscard]] int finishOutput(Platform& platform, int status, int trouble);

}  // namespace kesta::tools
