// The browser page's way into the library: the programs run as they run on
// the command line, over files held in memory. The page puts the files it
// was given under names of its own, runs a program with its arguments, and
// reads back what the program printed and the files it wrote. Nothing here
// decides anything about a BIOS or a data file; the programs do.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <emscripten/emscripten.h>

#include "app/run.h"
#include "color.h"
#include "diff_tool.h"
#include "info_tool.h"
#include "platform/memory_platform.h"
#include "tool_output.h"

namespace {

// What the last call hands back to the page: printed text or a file's bytes,
// and what the last run wrote on standard error.
std::string lastOutput;
std::string lastErrors;

// Splits arguments given one after another, each ended by a NUL byte.
std::vector<std::string> splitArguments(std::string_view packed) {
    std::vector<std::string> args;
    std::size_t start = 0;
    for (std::size_t i = 0; i < packed.size(); ++i) {
        if (packed[i] != '\0') continue;
        args.emplace_back(packed.substr(start, i - start));
        start = i + 1;
    }
    return args;
}

int runNamed(kesta::Platform& platform, const std::vector<std::string>& args) {
    std::vector<const char*> argv;
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(args.size());
    const std::string& program = args.front();
    if (program == "kesta") return kesta::exitStatus(kesta::runProgram(platform, argc, argv.data()));
    if (program == "kesta-info")
        return kesta::tools::finishOutput(platform, kesta::info::runInfoTool(platform, argc, argv.data()),
                                          kesta::info::kTrouble);
    if (program == "kesta-diff")
        return kesta::tools::finishOutput(
            platform, kesta::diff::runDiffTool(platform, argc, argv.data(), kesta::tools::ColorSetting {}),
            kesta::diff::kTrouble);
    return -1;
}

}  // namespace

extern "C" {

// Puts a file of `size` bytes under `name`.
EMSCRIPTEN_KEEPALIVE void kestaPutFile(const char* name, const std::uint8_t* bytes, std::size_t size) {
    kesta::memoryFileSystem().put(name, std::span<const std::uint8_t>(bytes, size));
}

EMSCRIPTEN_KEEPALIVE void kestaRemoveFile(const char* name) { kesta::memoryFileSystem().remove(name); }

// Takes a copy of the file's bytes into the output; -1 when there is no such file.
EMSCRIPTEN_KEEPALIVE int kestaGetFile(const char* name) {
    const std::vector<std::uint8_t>* bytes = kesta::memoryFileSystem().find(name);
    if (bytes == nullptr) return -1;
    lastOutput.assign(bytes->begin(), bytes->end());
    return static_cast<int>(lastOutput.size());
}

// Runs a program ("kesta", "kesta-info", "kesta-diff") with the arguments, the
// first of them the program's name, each ended by NUL. Returns its exit
// status (-1 for a program this build does not hold); what it printed on
// standard output is the output, what it printed on standard error the errors.
EMSCRIPTEN_KEEPALIVE int kestaRun(const char* packed, std::size_t size) {
    const std::vector<std::string> args = splitArguments(std::string_view(packed, size));
    if (args.empty()) return -1;
    kesta::MemoryPlatform platform;
    const int status = runNamed(platform, args);
    lastOutput = platform.takeOutput();
    lastErrors = platform.takeErrors();
    return status;
}

EMSCRIPTEN_KEEPALIVE const char* kestaOutput() { return lastOutput.data(); }
EMSCRIPTEN_KEEPALIVE std::size_t kestaOutputSize() { return lastOutput.size(); }
EMSCRIPTEN_KEEPALIVE const char* kestaErrors() { return lastErrors.data(); }
EMSCRIPTEN_KEEPALIVE std::size_t kestaErrorsSize() { return lastErrors.size(); }

}  // extern "C"
