#include "fonts_tool.h"

#include <charconv>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/messages.h"
#include "bios/directory.h"
#include "bios/image.h"
#include "datafile/reader.h"
#include "datafile/values.h"
#include "platform/platform.h"
#include "font_set.h"
#include "png_file.h"
#include "sheet.h"
#include "tool_files.h"
#include "tool_options.h"

namespace kesta::fonts {

const std::array<std::string_view, 17> FontsUsageLines = {
    "Usage: kesta-fonts [options] file\n",
    "       kesta-fonts [options] --compare BIOS-binary-file data-file [code ...]\n",
    "  file is a BIOS binary file (it begins with the bytes 55h AAh) or a data file,\n",
    "  whose FONT sections are read. One PNG sheet is written per font, named after\n",
    "  the file and the font (VGABIOS-8x16n.png).\n",
    "  --compare   writes one sheet of glyphs before and after the data file's edit:\n",
    "              the BIOS's glyph, the glyph the import would store, and their\n",
    "              difference, for the given character codes (hexadecimal, as 41 or\n",
    "              41h) or, with no code, for every glyph that the data file changes.\n",
    "  Options:\n",
    "    -o path        the directory for the sheets (default: the current one);\n",
    "                   with --font or --compare the PNG file itself\n",
    "    --font name    only this font, as FONT_8X16N or 8X16N\n",
    "    --scale n      screen pixels per glyph pixel, 1 to 8 (default 3)\n",
    "    --help         this text\n",
    "    --version      the program's name and version\n",
    "  Exit status: 0, or the KESTA error code of the failure.\n",
};

namespace {

constexpr int kDefaultScale = 3;

// What one run has read: the BIOS image and its directory, and the data file
// with its reader, whose line a refusal reports.
struct Session {
    BiosImage image;
    Directory dir;
    std::unique_ptr<TextInput> dataIn;
    std::unique_ptr<DataFileReader> reader;

    [[nodiscard]] LineReport line() const {
        return reader ? LineReport {reader->importLineNumber(), reader->importRawLine()} : LineReport {};
    }
};

struct Options {
    std::vector<std::string> files;
    std::vector<std::uint8_t> codes;
    std::string output;
    int font = -1;
    int scale = kDefaultScale;
    bool compare = false;
    tools::StandardRequest request = tools::StandardRequest::none;
};

bool parseScale(std::string_view text, int& scale) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return false;
    if (value < kMinScale || value > kMaxScale) return false;
    scale = value;
    return true;
}

// A character code: one or two hexadecimal digits, with an optional 0x in
// front or h behind.
bool parseCode(std::string_view text, std::uint8_t& code) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.remove_prefix(2);
    else if (!text.empty() && (text.back() == 'h' || text.back() == 'H'))
        text.remove_suffix(1);
    if (text.empty() || text.size() > 2) return false;
    unsigned value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (ec != std::errc() || end != text.data() + text.size()) return false;
    code = static_cast<std::uint8_t>(value);
    return true;
}

ErrorCode parseOptions(int argc, const char* const* argv, Options& o) {
    if (argc <= 1) return err::noArguments;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        auto value = [&](std::string_view& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string_view v;
        if (arg == "-o" || arg == "--output") {
            if (!value(v) || v.empty()) return err::badOption;
            o.output = v;
        } else if (arg == "--font") {
            if (!value(v) || (o.font = findFont(v)) < 0) return err::badOption;
        } else if (arg == "--scale") {
            if (!value(v) || !parseScale(v, o.scale)) return err::badOption;
        } else if (arg == "--compare") {
            o.compare = true;
        } else if (auto request = tools::standardRequest(arg); request != tools::StandardRequest::none) {
            o.request = request;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return err::badOption;
        } else {
            positional.emplace_back(arg);
        }
    }
    if (o.request != tools::StandardRequest::none) return err::ok;
    if (positional.empty()) return err::noFileNamed;
    if (!o.compare) {
        if (positional.size() > 1) return err::badOption;
        o.files = positional;
        return err::ok;
    }
    if (positional.size() < 2) return err::noDataFileNamed;
    o.files.assign(positional.begin(), positional.begin() + 2);
    for (std::size_t k = 2; k < positional.size(); ++k) {
        std::uint8_t code = 0;
        if (!parseCode(positional[k], code)) return err::badOption;
        o.codes.push_back(code);
    }
    return err::ok;
}

void printUsage(Platform& platform) {
    for (std::string_view line : FontsUsageLines) platform.consoleWrite(line);
}

// The image loading of an export, without the data file that it would create.
ErrorCode loadBios(Session& s, const std::string& path) {
    std::unique_ptr<BinaryFile> file = BinaryFile::open(path, false);
    if (!file) return err::biosFileOpen;
    if (ErrorCode rc = loadImageFile(*file, s.image); rc != err::ok) return rc;
    return readImageDirectory(s.image, s.dir, ImageUse::exportData);
}

ErrorCode openData(Session& s, const std::string& path) {
    s.dataIn = TextInput::open(path);
    if (!s.dataIn) return err::dataFileOpen;
    s.reader = std::make_unique<DataFileReader>(*s.dataIn);
    return err::ok;
}

std::string sheetName(const std::string& input, std::size_t font) {
    std::string suffix(FontInfoTable[font].fontKeyword.substr(5));
    for (char& c : suffix)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return std::filesystem::path(input).stem().string() + "-" + suffix + ".png";
}

std::string baseName(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// How a drawing ended: with a code that the error reporter explains, or with
// one that the tool has explained in its own words already.
struct Outcome {
    Outcome(ErrorCode c) : code(c) {}
    Outcome(ErrorCode c, bool told) : code(c), explained(told) {}
    ErrorCode code;
    bool explained = false;
};

// --font named a font that the file does not hold: say which ones it holds.
Outcome missingFont(Platform& platform, const std::string& input, const FontSet& fonts,
                    std::size_t wanted) {
    std::string held;
    for (std::size_t i = 0; i < kFontCount; ++i)
        if (fonts[i].present)
            held += (held.empty() ? "" : ", ") + std::string(FontInfoTable[i].fontKeyword);
    platform.consoleWrite("Error: " + baseName(input) + " holds no " +
                          std::string(FontInfoTable[wanted].fontKeyword) + "; " +
                          (held.empty() ? "it holds no font." : "its fonts: " + held + ".") +
                          "\n");
    return { err::fontName, true };
}

ErrorCode writeSheet(Platform& platform, const std::string& path, const Canvas& canvas,
                     std::string_view what) {
    if (!writePng(path, canvas)) return err::writeError;
    platform.consoleWrite(path + ": " + std::string(what) + "\n");
    return err::ok;
}

Outcome drawSheets(Platform& platform, Session& s, const Options& o) {
    const std::string& input = o.files[0];
    FontSet fonts;
    if (tools::kindOfFile(input) == tools::FileKind::bios) {
        if (ErrorCode rc = loadBios(s, input); rc != err::ok) return rc;
        fonts = readImageFonts(s.image, s.dir);
    } else {
        if (ErrorCode rc = openData(s, input); rc != err::ok) return rc;
        if (ErrorCode rc = readDataFonts(*s.reader, fonts); rc != err::ok) return rc;
    }
    if (o.font >= 0 && !fonts[static_cast<std::size_t>(o.font)].present)
        return missingFont(platform, input, fonts, static_cast<std::size_t>(o.font));
    // -o names the directory of the sheets, or with --font the one sheet.
    const bool intoDirectory = o.font < 0 && !o.output.empty();
    if (intoDirectory) {
        std::error_code ec;
        std::filesystem::create_directories(o.output, ec);
        if (ec) return err::writeError;
    }
    int written = 0;
    for (std::size_t i = 0; i < kFontCount; ++i) {
        if (!fonts[i].present || (o.font >= 0 && static_cast<std::size_t>(o.font) != i)) continue;
        const std::string path =
            intoDirectory      ? (std::filesystem::path(o.output) / sheetName(input, i)).string()
            : o.output.empty() ? sheetName(input, i)
                               : o.output;
        if (ErrorCode rc = writeSheet(platform, path, drawFontSheet(i, fonts[i], o.scale),
                                      FontInfoTable[i].fontKeyword);
            rc != err::ok)
            return rc;
        ++written;
    }
    if (written == 0) platform.consoleWrite(baseName(input) + ": no font to draw.\n");
    return err::ok;
}

ErrorCode drawComparison(Platform& platform, Session& s, const Options& o) {
    // The two files in either order, as kesta-diff takes them.
    const bool dataFirst = tools::kindOfFile(o.files[0]) == tools::FileKind::data &&
                           tools::kindOfFile(o.files[1]) == tools::FileKind::bios;
    const std::string& bios = o.files[dataFirst ? 1 : 0];
    const std::string& data = o.files[dataFirst ? 0 : 1];
    // The data file first, as the import opens it.
    if (ErrorCode rc = openData(s, data); rc != err::ok) return rc;
    if (ErrorCode rc = loadBios(s, bios); rc != err::ok) return rc;
    const FontSet before = readImageFonts(s.image, s.dir);
    if (ErrorCode rc = applyDataFonts(*s.reader, s.dir, s.image); rc != err::ok) return rc;
    const FontSet after = readImageFonts(s.image, s.dir);

    CompareRequest request{ o.scale, o.codes, o.font, baseName(bios), baseName(data) };
    const std::vector<GlyphPair> pairs = comparedGlyphs(before, after, request);
    // An empty sheet would only replace the last one: say so and write none.
    if (pairs.empty()) {
        platform.consoleWrite(baseName(data) + ": " +
                              (o.codes.empty() ? "no glyph differs from " + baseName(bios)
                                               : std::string("no glyph with these codes")) +
                              "; no sheet written.\n");
        return err::ok;
    }
    const std::string path =
        !o.output.empty() ? o.output : std::filesystem::path(data).stem().string() + "-compare.png";
    return writeSheet(platform, path, drawCompareSheet(pairs, request),
                      std::to_string(pairs.size()) + (pairs.size() == 1 ? " glyph" : " glyphs"));
}

}  // namespace

int runFontsTool(Platform& platform, int argc, const char* const* argv) {
    Options o;
    // Messages go where the console stands: the tool draws no progress line.
    if (ErrorCode rc = parseOptions(argc, argv, o); rc != err::ok) {
        reportError(platform, {}, rc);
        printUsage(platform);
        return codeNumber(rc);
    }
    if (auto status = tools::settleCommandLine(platform, err::ok, o.request, "kesta-fonts", FontsUsageLines, 0))
        return *status;
    for (const std::string& file : o.files) tools::noteUtf16("kesta-fonts", file);
    Session s;
    const Outcome done =
        o.compare ? Outcome(drawComparison(platform, s, o)) : drawSheets(platform, s, o);
    if (done.code != err::ok && !done.explained) reportError(platform, {}, done.code, s.line());
    return codeNumber(done.code);
}

}  // namespace kesta::fonts
