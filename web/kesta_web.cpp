// The browser page's way into the library: the programs run as they run on
// the command line, over files held in memory. The page puts the files it
// was given under names of its own, runs a program with its arguments, and
// reads back what the program printed and the files it wrote. Nothing here
// decides anything about a BIOS or a data file; the programs do.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <emscripten/emscripten.h>

#include "app/program.h"
#include "bios/catalogue.h"
#include "bios/directory.h"
#include "bios/image.h"
#include "bios/sign_on.h"
#include "bios/vga_registers.h"
#include "core/messages.h"
#include "color.h"
#include "diff_tool.h"
#include "font_formats.h"
#include "font_set.h"
#include "get_tool.h"
#include "info_tool.h"
#include "screen.h"
#include "platform/memory_platform.h"
#include "set_tool.h"
#include "tool_output.h"

namespace {

// What the last call hands back to the page: printed text or a file's bytes,
// and what the last run wrote on standard error.
std::string lastOutput;
std::string lastErrors;

// The settings of the image as kesta-get lists them, one SETTING=VALUE line
// each, kept here so that the page asks only for the rows it shows: an image
// can hold millions of settings, which as text for the page would take more
// time and memory than the tab has. `shown` holds the numbers of the lines that
// the last search found (all of them when `all` is set).
struct Listing {
    std::string text;
    std::vector<std::uint32_t> starts;  // where each line begins, and one past the end
    std::vector<std::uint32_t> shown;
    bool all = true;

    [[nodiscard]] std::size_t count() const { return starts.empty() ? 0 : starts.size() - 1; }
    [[nodiscard]] std::string_view line(std::size_t n) const {
        return std::string_view(text).substr(starts[n], starts[n + 1] - starts[n] - 1);
    }
    [[nodiscard]] std::size_t shownCount() const { return all ? count() : shown.size(); }
    [[nodiscard]] std::size_t shownLine(std::size_t n) const { return all ? n : shown[n]; }
};
Listing listing;

// Whether the setting of a line (what stands before its '=') holds `words`,
// letters in either case.
bool settingHolds(std::string_view line, std::string_view words) {
    const std::size_t end = line.find('=');
    const std::string_view setting = line.substr(0, end == std::string_view::npos ? line.size() : end);
    if (words.size() > setting.size()) return false;
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    for (std::size_t at = 0; at + words.size() <= setting.size(); ++at) {
        std::size_t i = 0;
        while (i < words.size() && upper(setting[at + i]) == upper(words[i])) ++i;
        if (i == words.size()) return true;
    }
    return false;
}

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
    if (rc != err::ok) return refuse(bios, messageText(rc));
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

// The sign-on screen of mode 3 as the image `bios` shows it, as kesta-fonts
// --screen draws it: one byte a dot (0 paper, 1 the message, 2 the message
// switched off), rows top first, then the caption's lines. Status 0, or 2 with
// the reason on standard error.
int drawSignOn(kesta::CauseSink& causes, const std::string& bios) {
    using namespace kesta;
    std::unique_ptr<BinaryFile> file = BinaryFile::open(bios, false, causes);
    BiosImage image;
    Directory dir;
    ErrorCode rc = file ? loadImageFile(*file, image) : err::biosFileOpen;
    if (rc == err::ok) rc = readImageDirectory(image, dir, ImageUse::exportData);
    if (rc != err::ok) {
        causes.cause(bios, messageText(rc));
        return 2;
    }
    const fonts::FontSet held = fonts::readImageFonts(image, dir);
    const int font = fonts::findFont("8X16N");
    if (font < 0 || !held[static_cast<std::size_t>(font)].present) {
        causes.cause(bios, "holds no FONT_8X16N, the font of mode 3");
        return 2;
    }
    const SignOnItems items = readSignOnItems(image, dir);
    const SignOnScreen screen = layOutSignOn(items.text, items.row, items.column, items.shown);
    const fonts::ScreenPixels pixels = fonts::drawSignOnScreen(held, screen, mode3LineGraphics(image, dir));
    lastOutput.clear();
    lastOutput.reserve(pixels.ink.size() + 256);
    for (fonts::ScreenInk ink : pixels.ink) lastOutput += static_cast<char>(ink);
    lastOutput += signOnCaption(screen);
    if (!items.found) lastOutput += "The BIOS holds no CUSTOMER_SIGN_ON_MSG.\n";
    return 0;
}

int runNamed(kesta::Platform& platform, const std::vector<std::string>& args) {
    std::vector<const char*> argv;
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(args.size());
    const std::string& program = args.front();
    if (program == "kesta") return kesta::runKesta(platform, argc, argv.data());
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
    if (program == "sign-on-screen" && args.size() == 2) return drawSignOn(causes, args[1]);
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
// "font-load BIOS FONT FONT-FILE", the plan of kesta-fonts --load, or
// "sign-on-screen BIOS", the picture of kesta-fonts --screen) with the arguments, the
// first of them the program's name, each ended by NUL. Returns its exit
// status (-1 for a program this build does not hold); what it printed on
// standard output is the output, what it printed on standard error the errors.
EMSCRIPTEN_KEEPALIVE int kestaRun(const char* packed, std::size_t size) {
    const std::vector<std::string> args = splitArguments(std::string_view(packed, size));
    if (args.empty()) return -1;
    kesta::MemoryPlatform platform;
    const int status = runNamed(platform, args);
    // The screen's dots are the output itself; the programs print theirs.
    if (args.front() != "sign-on-screen" || status != 0) lastOutput = platform.takeOutput();
    lastErrors = platform.takeErrors();
    return status;
}

// Keeps the output of the last run (kesta-get's listing) as the settings the
// page shows, every one found; returns how many lines it holds.
EMSCRIPTEN_KEEPALIVE int kestaKeepListing() {
    listing = Listing {};
    listing.text = std::move(lastOutput);
    lastOutput.clear();
    if (!listing.text.empty() && listing.text.back() != '\n') listing.text += '\n';
    listing.starts.push_back(0);
    for (std::size_t at = listing.text.find('\n'); at != std::string::npos; at = listing.text.find('\n', at + 1))
        listing.starts.push_back(static_cast<std::uint32_t>(at + 1));
    return static_cast<int>(listing.count());
}

// Finds the settings whose names hold `words` (all of them for none, or, with
// `prefix` set, those whose names begin with them); returns how many there are.
EMSCRIPTEN_KEEPALIVE int kestaFindSettings(const char* words, std::size_t size, int prefix) {
    const std::string_view wanted(words, size);
    listing.shown.clear();
    listing.all = wanted.empty();
    if (listing.all) return static_cast<int>(listing.count());
    for (std::size_t n = 0; n < listing.count(); ++n) {
        const std::string_view line = listing.line(n);
        if (prefix != 0 ? line.starts_with(wanted) : settingHolds(line, wanted))
            listing.shown.push_back(static_cast<std::uint32_t>(n));
    }
    return static_cast<int>(listing.shown.size());
}

// The lines of the found settings from the `first` of them, at most `count`,
// each ended by a line end, as the output; returns its size.
EMSCRIPTEN_KEEPALIVE int kestaFoundSettings(std::size_t first, std::size_t count) {
    lastOutput.clear();
    for (std::size_t n = first; n < listing.shownCount() && n < first + count; ++n) {
        lastOutput += listing.line(listing.shownLine(n));
        lastOutput += '\n';
    }
    return static_cast<int>(lastOutput.size());
}

// What a value of a parameter table entry means, for the register it sets
// (`label`: SR01, MISC, CR09, ...) and its `value`, as the output; its size,
// or -1 for a label that is not one of an entry's values.
EMSCRIPTEN_KEEPALIVE int kestaExplain(const char* label, std::size_t size, unsigned value) {
    const std::optional<std::string> told = kesta::explainParameterValue(std::string_view(label, size), value);
    if (!told) return -1;
    lastOutput = *told;
    return static_cast<int>(lastOutput.size());
}

// What kesta-fonts unpacks of a gzip-compressed font file at most.
EMSCRIPTEN_KEEPALIVE std::size_t kestaFontFileLimit() { return kesta::fonts::kMaxFontFileBytes; }

EMSCRIPTEN_KEEPALIVE const char* kestaOutput() { return lastOutput.data(); }
EMSCRIPTEN_KEEPALIVE std::size_t kestaOutputSize() { return lastOutput.size(); }
EMSCRIPTEN_KEEPALIVE const char* kestaErrors() { return lastErrors.data(); }
EMSCRIPTEN_KEEPALIVE std::size_t kestaErrorsSize() { return lastErrors.size(); }

}  // extern "C"
