// The browser page's way into the library: the programs run as they run on
// the command line, over files held in memory. The page puts the files it
// was given under names of its own, runs a program with its arguments, and
// reads back what the program printed and the files it wrote. Nothing here
// decides anything about a BIOS or a data file; the programs do.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <emscripten/emscripten.h>

#include "app/messages.h"
#include "app/run.h"
#include "bios/catalogue.h"
#include "bios/directory.h"
#include "bios/image.h"
#include "color.h"
#include "diff_tool.h"
#include "font_formats.h"
#include "font_set.h"
#include "get_tool.h"
#include "info_tool.h"
#include "platform/memory_platform.h"
#include "set_tool.h"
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

// The glyphs of a font file laid over a font of a BIOS, as kesta-fonts --load
// plans them: the first output line is the number of glyphs that change,
// then one line per changed glyph, its index in the font and its rows in
// hexadecimal, then the report. Storing them is kesta-set's. Status 0, or 2
// with the reason on standard error.
int planFontLoad(kesta::Platform& platform, kesta::CauseSink& causes, const std::string& bios,
                 const std::string& fontName, const std::string& fontFile) {
    using namespace kesta;
    const auto refuse = [&](const std::string& name, const std::string& reason) {
        causes.cause(name, reason);
        return 2;
    };
    const std::vector<std::uint8_t>* bytes = memoryFileSystem().find(fontFile);
    if (bytes == nullptr) return refuse(fontFile, "No such file or directory");
    std::unique_ptr<BinaryFile> file = BinaryFile::open(bios, false, causes);
    BiosImage image;
    Directory dir;
    ErrorCode rc = file ? loadImageFile(*file, image) : err::biosFileOpen;
    if (rc == err::ok) rc = readImageDirectory(image, dir, ImageUse::importData);
    if (rc != err::ok) {
        reportError(platform, {}, rc);
        return 2;
    }
    const fonts::FontSet held = fonts::readImageFonts(image, dir);
    const int chosen = fonts::findFont(fontName);
    if (chosen < 0 || !held[static_cast<std::size_t>(chosen)].present)
        return refuse(bios, "holds no " + fontName);
    const auto font = static_cast<std::size_t>(chosen);
    fonts::FontFile parsed;
    fonts::LoadPlan plan;
    std::string refusal = fonts::readFontFile(*bytes, font, parsed);
    if (refusal.empty()) refusal = fonts::planFontLoad(parsed, font, held[font], plan);
    if (!refusal.empty()) return refuse(fontFile, refusal + "; nothing written");

    std::string lines = std::to_string(plan.changed) + "\n";
    static constexpr char kHex[] = "0123456789abcdef";
    for (std::size_t n = 0; n < plan.after.glyphs.size(); ++n) {
        const fonts::Glyph& g = plan.after.glyphs[n];
        if (n < held[font].glyphs.size() && g == held[font].glyphs[n]) continue;
        lines += std::to_string(n) + " ";
        for (std::uint8_t row : g.rows) {
            lines += kHex[row >> 4];
            lines += kHex[row & 15];
        }
        lines += "\n";
    }
    const std::size_t taken = held[font].glyphs.size() - plan.keptCodes.size();
    lines += fontFile + " (" + parsed.format + ", " + std::to_string(parsed.glyphs.size()) + " glyphs of " +
             std::to_string(parsed.width) + " x " + std::to_string(parsed.height) + ", " +
             (parsed.byUnicode ? "by Unicode" : "by position") + ") into " +
             std::string(FontInfoTable[font].fontKeyword) + ": " + std::to_string(taken) +
             " glyphs taken from the file, " + std::to_string(plan.changed) + " changed.\n";
    if (!plan.keptCodes.empty())
        lines += std::to_string(plan.keptCodes.size()) +
                 " codes keep the BIOS's glyph, which the file does not provide: " +
                 fonts::codeRanges(plan.keptCodes) + "\n";
    platform.consoleWrite(lines);
    return 0;
}

int runNamed(kesta::Platform& platform, const std::vector<std::string>& args) {
    std::vector<const char*> argv;
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(args.size());
    const std::string& program = args.front();
    if (program == "kesta") return kesta::exitStatus(kesta::runProgram(platform, argc, argv.data()));
    kesta::CauseLog causes = kesta::standardErrorLog(platform, program == "font-load" ? "kesta-fonts" : program);
    if (program == "kesta-info")
        return kesta::tools::finishOutput(platform, causes, kesta::info::runInfoTool(platform, causes, argc, argv.data()),
                                          kesta::info::kTrouble);
    if (program == "kesta-diff")
        return kesta::tools::finishOutput(
            platform, causes,
            kesta::diff::runDiffTool(platform, causes, argc, argv.data(), kesta::tools::ColorSetting {}),
            kesta::diff::kTrouble);
    if (program == "kesta-get")
        return kesta::tools::finishOutput(platform, causes, kesta::get::runGetTool(platform, causes, argc, argv.data()),
                                          kesta::get::kTrouble);
    if (program == "kesta-set")
        return kesta::tools::finishOutput(platform, causes, kesta::set::runSetTool(platform, causes, argc, argv.data()),
                                          kesta::set::kTrouble);
    if (program == "font-load" && args.size() == 4) return planFontLoad(platform, causes, args[1], args[2], args[3]);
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

// Runs a program ("kesta", "kesta-info", "kesta-diff", "kesta-get", "kesta-set",
// or "font-load BIOS FONT FONT-FILE", the plan of kesta-fonts --load) with the arguments, the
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
