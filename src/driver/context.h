// The state of one run: what the command line asked for, the open files, the
// image, the directory built from it, the console and the import's reader.
// The run sequence owns one Context and passes it by reference; a test builds
// a fresh one per case.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bios/directory.h"
#include "bios/image.h"
#include "driver/progress.h"
#include "platform/platform.h"

namespace kesta {

enum RunMode : int { noRunMode = 0, exportFromFile = 1, importToFile = 2, exportFromRom = 3 };

enum ExportBits : std::uint16_t { selectOem = 1, selectParameters = 2, selectFonts = 4 };

struct RunState {
    int runMode = noRunMode;
    std::uint16_t exportSelection = 0;
    std::string dataFileName;
    std::string biosFileName;
    std::uint16_t romSegment = 0;

    std::unique_ptr<TextOutput> dataOut;
    std::unique_ptr<TextInput> dataIn;
    std::unique_ptr<BinaryFile> biosFile;
};

// The import's line reader and the section importers' running state.
struct ImportState {
    static constexpr std::size_t kMaxLineChars = 199;
    static constexpr std::size_t kMaxTokens = 9;

    std::uint16_t importLineNumber = 0;
    std::string importRawLine;
    // The words of the last data line, upper-cased at their places; only lineTokens, which
    // look into it, are meaningful.
    std::string lineBuffer;
    std::vector<std::string_view> lineTokens;
    bool lineHeld = false;  // the last line read is to be read again
    bool endOfDataSeen = false;
    unsigned sectionsSeen = 0;
    int stringItemIndex = 0;
    int otherStringIndex = 0;
    bool fontHeaderPending = true;
    std::array<int, kItemTypeCount> sectionsOfType {};

    [[nodiscard]] std::string_view token(std::size_t i) const {
        return i < lineTokens.size() ? lineTokens[i] : std::string_view {};
    }
    [[nodiscard]] bool hasToken(std::size_t i) const { return i < lineTokens.size(); }
};

struct Context {
    explicit Context(Platform& p) : platform(p) {}
    Platform& platform;
    RunState run;
    BiosImage image;
    Directory dir;
    ProgressState progress;
    ImportState imp;
};

}  // namespace kesta
