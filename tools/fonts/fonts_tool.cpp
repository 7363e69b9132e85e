/*
 * Runs the kesta-fonts command line: it draws the fonts of a BIOS image or data file as PNG
 * sheets, writes them as font files, compares them before and after an edit, draws the sign-on
 * screen, or loads a font file into a BIOS. runFontsTool parses the arguments into Options;
 * runFonts settles a bad command line or a request for help first, then makes a Session and runs
 * one mode. The modes fill the Session step by step and work on the image in memory, which
 * loadFont alone, with --write, puts back on disk. Failures come up as an Outcome, or from
 * loadFont as a status.
 */
#include "fonts_tool.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "core/messages.h"
#include "bios/directory.h"
#include "bios/image.h"
#include "bios/write_back.h"
#include "core/progress.h"
#include "datafile/grammar.h"
#include "datafile/reader.h"
#include "datafile/values.h"
#include "font_formats.h"
#include "font_set.h"
#include "gzip_data.h"
#include "import/import.h"
#include "output_file.h"
#include "platform/file_system.h"
#include "platform/platform.h"
#include "png_file.h"
#include "screen.h"
#include "sheet.h"
#include "tool_files.h"
#include "tool_options.h"

namespace kesta::fonts {

// The size in the type must match the number of lines: with fewer strings the rest would be empty
// views, and with more the array would not compile.
const std::array<std::string_view, 34> FontsUsageLines = {
    "Usage: kesta-fonts [options] file\n",
    "       kesta-fonts [options] --compare BIOS-binary-file data-file [code ...]\n",
    "       kesta-fonts --as psf|bdf|raw [--font name] [-o path] file\n",
    "       kesta-fonts --load font-file --font name [--write] [-o sheet] BIOS-binary-file\n",
    "       kesta-fonts --screen [-o picture] BIOS-binary-file\n",
    "  file is a BIOS binary file (it begins with the bytes 55h AAh) or a data file,\n",
    "  whose FONT sections are read. One PNG sheet is written per font, named after\n",
    "  the file and the font (VGABIOS-8x16n.png).\n",
    "  --compare   writes one sheet of glyphs before and after the data file's edit:\n",
    "              the BIOS's glyph, the glyph the import would store, and their\n",
    "              difference, for the given character codes (hexadecimal, as 41 or\n",
    "              41h) or, with no code, for every glyph that the data file changes.\n",
    "              The two files may come in either order.\n",
    "  --as f      writes each font as a file instead of a sheet: psf (PSF 2, with a\n",
    "              Unicode table), bdf (BDF 2.1, ISO10646-1) or raw (the glyph bytes,\n",
    "              .f08 to .f19); the characters are those of code page 437.\n",
    "  --load f    stores the glyphs of a PSF (1 or 2, gzip-compressed too), BDF or\n",
    "              raw font file into the BIOS's font --font, by Unicode where the\n",
    "              file maps its glyphs, else by position. A dry run unless --write:\n",
    "              it says what would change (status 1) or that nothing would (0);\n",
    "              -o draws the glyphs before and after. 2 on trouble.\n",
    "  --screen    draws the 80 x 25 text screen of mode 3 (720 x 400) with the\n",
    "              customer's sign-on message in the BIOS's own 8x16 and 9x16 glyphs\n",
    "              (VGABIOS-screen.png), a caption under it saying what is assumed.\n",
    "  Options:\n",
    "    -o path        the directory for the sheets or fonts (default: the current\n",
    "                   one); with --font, --compare or --load the file itself\n",
    "    --font name    only this font, as FONT_8X16N or 8X16N\n",
    "    --scale n      screen pixels per glyph pixel, 1 to 8 (default 3)\n",
    "    --write        with --load: write the BIOS binary file as kesta -i does\n",
    "    --help         this text\n",
    "    --version      the program's name and version\n",
    "  Exit status: 0, or the KESTA error code of the failure; with --load 0 (no\n",
    "  change, or written), 1 (a dry run that would change glyphs) or 2 (trouble).\n",
};

namespace {

constexpr int kDefaultScale = 3;
// An index into the catalogue's order, by which drawScreen tests that the font is there; it has to
// change if that order does.
constexpr std::size_t kScreenFont = 4;  // FONT_8X16N
// The statuses of --load, as kesta-diff's: nothing to change, a change, trouble.
constexpr int kLoadUnchanged = 0;
constexpr int kLoadChanges = 1;
constexpr int kLoadTrouble = 2;

// A data file read as a text stream, with the bounds of a file the import
// takes: no NUL byte (which no data file holds: /dev/zero ends at once) and
// no more than kMaxDataFileBytes bytes. Past either the text ends, and
// refusal() says why.
class BoundedText final : public ByteSource {
public:
    explicit BoundedText(std::unique_ptr<ByteSource> in) : in_(std::move(in)) {}
    [[nodiscard]] std::string_view nextChunk() override {
        // A refusal is final: once it is set, each later call ends the text at once and reads
        // nothing more.
        if (!refusal_.empty()) return {};
        const std::string_view chunk = in_->nextChunk();
        // The count includes this chunk before it is tested, so a text of exactly
        // kMaxDataFileBytes passes and one byte more is refused. The NUL test comes first, so a
        // chunk that breaks both bounds is reported for its NUL.
        read_ += static_cast<std::int64_t>(chunk.size());
        if (chunk.find('\0') != std::string_view::npos)
            refusal_ = "holds NUL bytes, which no data file holds";
        else if (read_ > tools::kMaxDataFileBytes)
            refusal_ = "is larger than any data file";
        // The chunk that breaks a bound is dropped whole, with whatever good bytes it holds, so
        // the reader meets an early end of the text.
        return refusal_.empty() ? chunk : std::string_view {};
    }
    [[nodiscard]] const std::string& refusal() const { return refusal_; }

private:
    std::unique_ptr<ByteSource> in_;
    std::int64_t read_ = 0;
    std::string refusal_;
};

// What one run has read: the BIOS image and its directory, and the data file
// with its reader, whose line a refusal reports.
struct Session {
    explicit Session(CauseSink& sink) : causes(sink) {}
    CauseSink& causes;
    BiosImage image;
    Directory dir;
    // Stays open after the image is loaded, because loadFont writes the image back through it.
    std::unique_ptr<BinaryFile> biosFile;
    // The order of these three members matters: dataIn is built on dataFile and reader on dataIn.
    // Members are destroyed from the last to the first, so the reader goes before the text and the
    // text before the file.
    std::unique_ptr<BinaryFile> dataFile;
    std::unique_ptr<BoundedText> dataIn;
    std::unique_ptr<DataFileReader> reader;

    // Until openData has run there is no reader, and a failure is reported with a default
    // LineReport.
    [[nodiscard]] LineReport line() const {
        return reader ? LineReport {reader->importLineNumber(), reader->importRawLine()} : LineReport {};
    }
};

// When parseOptions returns ok without a request, files holds one path, or two with compare; at
// most one of compare, format, loadFile and screen is set; and a loadFile comes with a fontName.
// The modes index files and rely on the rest without testing again.
struct Options {
    std::vector<std::string> files;
    std::vector<std::uint8_t> codes;
    std::string output;
    std::string fontName;  // as given; the file's fonts tell whether it names one
    std::string loadFile;
    std::optional<FontFormat> format;
    int scale = kDefaultScale;
    bool compare = false;
    bool screen = false;
    bool write = false;
    tools::StandardRequest request = tools::StandardRequest::none;
};

// A character code: one or two hexadecimal digits, with an optional 0x in
// front or h behind.
bool parseCode(std::string_view text, std::uint8_t& code) {
    // Only one of the two marks is taken off: 0x41 and 41h both leave 41, but 0x41h leaves 41h,
    // which is too long. A bare 0x is too short to lose its prefix and fails below, at the x.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.remove_prefix(2);
    else if (!text.empty() && (text.back() == 'h' || text.back() == 'H'))
        text.remove_suffix(1);
    if (text.empty() || text.size() > 2) return false;
    unsigned value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    // The whole text must be digits: 4g stops at the g, so end falls short and the code is
    // refused. With two digits at most the value is ffh or less, and the cast below loses nothing.
    if (ec != std::errc() || end != text.data() + text.size()) return false;
    code = static_cast<std::uint8_t>(value);
    return true;
}

// Tells the reason and returns the error in one step, so that a caller can return the result
// directly.
ErrorCode refuseOption(CauseSink& causes, std::string_view option, std::string_view reason) {
    causes.cause(option, reason);
    return err::badOption;
}

// Inside the loop the first bad argument ends the parsing; checks that need the whole command line
// wait until after it. An option given twice keeps its last value.
ErrorCode parseOptions(int argc, const char* const* argv, Options& o, CauseSink& causes) {
    if (argc <= 1) return err::noArguments;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Takes the next argument as the option's value and moves i past it, so the loop does not
        // see it again. A value is taken even when it begins with a dash: -o --font makes --font
        // the output path.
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
            if (!value(v) || v.empty()) return err::badOption;
            o.fontName = v;
        } else if (arg == "--scale") {
            if (!value(v)) return err::badOption;
            int scale = 0;
            auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), scale);
            // end must reach the end of the text, so 3x is refused although from_chars reads a 3
            // from it. A number too large for an int comes back as an error in ec.
            if (ec != std::errc() || end != v.data() + v.size() || scale < kMinScale || scale > kMaxScale)
                return refuseOption(causes, "--scale " + std::string(v), "the scale is a number from " +
                                                                     std::to_string(kMinScale) + " to " +
                                                                     std::to_string(kMaxScale));
            o.scale = scale;
        } else if (arg == "--as") {
            if (!value(v)) return err::badOption;
            // An assignment, not a comparison: the format is stored and tested in one step, and an
            // unknown name leaves it empty and is refused.
            if (!(o.format = fontFormatNamed(v)))
                return refuseOption(causes, "--as " + std::string(v), "the formats are psf, bdf and raw");
        } else if (arg == "--load") {
            if (!value(v) || v.empty()) return err::badOption;
            o.loadFile = v;
        } else if (arg == "--write") {
            o.write = true;
        } else if (arg == "--compare") {
            o.compare = true;
        } else if (arg == "--screen") {
            o.screen = true;
        } else if (auto request = tools::standardRequest(arg); request != tools::StandardRequest::none) {
            o.request = request;
        } else if (arg.size() > 1 && arg[0] == '-') {
            // This comes after the known options, so it catches just the unknown ones. A lone dash
            // has only one character and counts as a file name.
            return err::badOption;
        } else {
            positional.emplace_back(arg);
        }
    }
    // A request for help or the version wins over clashing modes and a missing file name, which
    // are tested only below. An option refused inside the loop has returned already.
    if (o.request != tools::StandardRequest::none) return err::ok;
    // Each mode counts 0 or 1: --as psf with --screen makes 2 and is refused, while 0 stands for
    // the plain sheets.
    const int modes = int(o.compare) + int(o.format.has_value()) + int(!o.loadFile.empty()) + int(o.screen);
    if (modes > 1) return refuseOption(causes, "--compare, --as, --load, --screen", "one of them at a time");
    if (o.write && o.loadFile.empty()) return refuseOption(causes, "--write", "writes what --load stores");
    if (!o.loadFile.empty() && o.fontName.empty())
        return refuseOption(causes, "--load", "needs --font, the BIOS font to store the glyphs in");
    if (positional.empty()) return err::noFileNamed;
    if (!o.compare) {
        if (positional.size() > 1) return err::badOption;
        o.files = positional;
        return err::ok;
    }
    if (positional.size() < 2) return err::noDataFileNamed;
    // The first two arguments are files whatever they look like, and codes begin with the third:
    // a.bin b.dat 41 0x42 gives two files and the codes 41h and 42h.
    o.files.assign(positional.begin(), positional.begin() + 2);
    for (std::size_t k = 2; k < positional.size(); ++k) {
        std::uint8_t code = 0;
        if (!parseCode(positional[k], code)) return err::badOption;
        o.codes.push_back(code);
    }
    return err::ok;
}

// The inputs of a run, which no file it writes may replace.
std::vector<std::string> inputsOf(const Options& o) {
    std::vector<std::string> inputs = o.files;
    if (!o.loadFile.empty()) inputs.push_back(o.loadFile);
    return inputs;
}

// kesta-fonts reads regular files only: a device or a pipe (/dev/zero) is
// refused at once, with one line.
bool regularInput(const std::string& path, CauseSink& causes) {
    FileSystem& files = fileSystem();
    FileStatus st;
    // A path whose status cannot be had passes as a missing one does, so that one place, the
    // opening, reports both.
    if (files.status(path, st) != 0 || st.kind == FileKind::missing ||
        st.kind == FileKind::regular)
        return true;  // a missing file is reported where it is opened
    const char* what = st.kind == FileKind::directory ? "Is a directory"
                       : st.kind == FileKind::fifo    ? "Is a named pipe"
                       : st.kind == FileKind::socket  ? "Is a socket"
                                                      : "Is a device";
    causes.cause(path, std::string(what) + "; kesta-fonts reads regular files");
    return false;
}

// The image loading of an export, without the data file that it would create.
// For a load into it, the image is checked as an import checks it, so that a
// dry run refuses what the write would; for the write, the file has been opened
// for update and locked, as kesta -i opens it.
enum class BiosUse { read, dryRunOfLoad, load };
ErrorCode loadBios(Session& s, std::unique_ptr<BinaryFile> file, BiosUse use = BiosUse::read) {
    // The file moves into the session before it is tested, so the session owns it however the
    // loading ends. The directory is read out of the loaded image, which fixes the order of the
    // two steps below.
    s.biosFile = std::move(file);
    if (!s.biosFile) return err::biosFileOpen;
    if (ErrorCode rc = loadImageFile(*s.biosFile, s.image); rc != err::ok) return rc;
    return readImageDirectory(s.image, s.dir, use == BiosUse::read ? ImageUse::exportData : ImageUse::importData);
}

ErrorCode openData(Session& s, std::unique_ptr<BinaryFile> file) {
    if (!file) return err::dataFileOpen;
    s.dataFile = std::move(file);
    // The reader gets the file only through BoundedText, so the bounds on NUL bytes and size hold
    // for readDataFonts and applyDataFonts alike.
    s.dataIn = std::make_unique<BoundedText>(std::make_unique<tools::FileByteSource>(*s.dataFile));
    s.reader = std::make_unique<DataFileReader>(*s.dataIn);
    return err::ok;
}

// How a run ended: with a code that the error reporter explains, or with
// one that the tool has explained in its own words already.
struct Outcome {
    // Not explicit, so that a function returning Outcome can return a plain ErrorCode. explained
    // then stays false, and runFonts reports the code.
    Outcome(ErrorCode c) : code(c) {}
    Outcome(ErrorCode c, bool told) : code(c), explained(told) {}
    ErrorCode code;
    bool explained = false;
};

// A data file that ended at one of its bounds: said in the tool's words.
Outcome dataOutcome(const Session& s, const std::string& path, ErrorCode rc) {
    // To the reader a text stopped at a bound looks like a file cut short, and its error would
    // hide the real reason. The refusal takes its place, marked as explained so that no second
    // message follows. A read that ended with ok is left alone.
    if (rc != err::ok && s.dataIn && !s.dataIn->refusal().empty()) {
        s.causes.cause(path, s.dataIn->refusal());
        return {err::dataFileOpen, true};
    }
    return rc;
}

// The fonts of a BIOS binary file or of a data file's FONT sections.
Outcome readFonts(Session& s, const std::string& input, FontSet& fonts) {
    if (!regularInput(input, s.causes)) return {err::dataFileOpen, true};
    tools::NamedFile named;
    (void)tools::openNamedFile(input, s.causes, named);
    if (named.kind == tools::FileKind::bios) {
        if (ErrorCode rc = loadBios(s, std::move(named.file)); rc != err::ok) return rc;
        fonts = readImageFonts(s.image, s.dir);
        return err::ok;
    }
    // An input that did not open and is not of kind bios arrives here with a null file, which
    // openData turns into dataFileOpen.
    if (ErrorCode rc = openData(s, std::move(named.file)); rc != err::ok) return rc;
    return dataOutcome(s, input, readDataFonts(*s.reader, fonts));
}

std::string heldFonts(const FontSet& fonts) {
    std::string held;
    for (std::size_t i = 0; i < kFontCount; ++i)
        if (fonts[i].present) held += (held.empty() ? "" : ", ") + std::string(FontInfoTable[i].fontKeyword);
    return held.empty() ? "it holds no font." : "its fonts: " + held + ".";
}

// The font that --font names among those the file holds: -1 without --font;
// a name that is no font, or a font the file lacks, is refused with the
// fonts the file holds.
Outcome chooseFont(Platform& platform, const std::string& input, const FontSet& fonts, const std::string& name,
                   int& font) {
    font = -1;
    if (name.empty()) return err::ok;
    // An unknown name leaves -1 in font, the same value as no --font at all, so callers must test
    // the returned code before they use font.
    font = findFont(name);
    if (font >= 0 && fonts[static_cast<std::size_t>(font)].present) return err::ok;
    const std::string wanted = font >= 0 ? std::string(FontInfoTable[static_cast<std::size_t>(font)].fontKeyword)
                                         : "font " + name;
    platform.consoleWrite("Error: " + tools::baseName(input) + " holds no " + wanted + "; " + heldFonts(fonts) +
                          "\n");
    return {err::fontName, true};
}

std::string lowerSuffix(std::size_t font) {
    // Drops the five characters of FONT_ and lowers the ASCII letters: FONT_8X16N becomes 8x16n.
    std::string suffix(FontInfoTable[font].fontKeyword.substr(5));
    for (char& c : suffix)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return suffix;
}

std::string stemOf(const std::string& path) {
    return std::filesystem::path(path).stem().string();
}

// The file of font `font` of `input`: VGABIOS-8x16n.png, .psf, .bdf, .f16.
std::string outputName(const std::string& input, std::size_t font, std::string_view ending) {
    return stemOf(input) + "-" + lowerSuffix(font) + std::string(ending);
}

// Writes one file of the run, never over one of its inputs; prints its name.
ErrorCode writeFile(Platform& platform, CauseSink& causes, const Options& o, const std::string& path,
                    std::string_view bytes, std::string_view what) {
    // Empty bytes are refused before the output is opened, so they cannot replace a file with an
    // empty one. Failures are told through causes, which is why callers mark the result as
    // explained.
    if (bytes.empty()) {
        causes.cause(path, "not written: the font gives no bytes in this form");
        return err::writeError;
    }
    if (!writeOutputFile(path, bytes, inputsOf(o), causes)) return err::writeError;
    platform.consoleWrite(path + ": " + std::string(what) + "\n");
    return err::ok;
}

// One file per font the file holds (or the one --font names), into the
// directory -o names, or with --font the file -o names.
Outcome writeEachFont(Platform& platform, Session& s, const Options& o) {
    const std::string& input = o.files[0];
    FontSet fonts;
    if (Outcome read = readFonts(s, input, fonts); read.code != err::ok) return read;
    int only = -1;
    if (Outcome chosen = chooseFont(platform, input, fonts, o.fontName, only); chosen.code != err::ok) return chosen;
    // With --font, -o names the file itself, so a directory is made only when several fonts may be
    // written.
    const bool intoDirectory = only < 0 && !o.output.empty();
    if (intoDirectory) {
        // No folder is made through a link that another user planted in a shared folder.
        std::string final;
        if (fileSystem().finalName(o.output, final) == kSharedFolderLink) {
            s.causes.cause(o.output, sharedFolderLinkReason(final));
            return {err::writeError, true};
        }
        // A directory that exists already is no error here. With ec a failure comes back as a
        // value instead of an exception, and is told like other causes.
        std::error_code ec;
        std::filesystem::create_directories(o.output, ec);
        if (ec) {
            s.causes.cause(o.output, ec.message());
            return {err::writeError, true};
        }
    }
    int written = 0;
    for (std::size_t i = 0; i < kFontCount; ++i) {
        if (!fonts[i].present || (only >= 0 && static_cast<std::size_t>(only) != i)) continue;
        if (o.format == FontFormat::raw) {
            if (std::string refusal = rawRefusal(i); !refusal.empty()) {
                s.causes.cause(tools::baseName(input), refusal);
                // A font asked for by name that cannot be written raw ends the run; in a run over
                // all fonts it is passed over, and the others are still written.
                if (only >= 0) return {err::badOption, true};
                continue;
            }
        }
        // A font file of no glyph is no font that a font tool takes.
        if (o.format && fonts[i].glyphs.empty()) {
            // This applies to font files only: without --as, a font that is present but has no
            // glyphs goes on to drawFontSheet.
            s.causes.cause(tools::baseName(input), std::string(FontInfoTable[i].fontKeyword) +
                                                  " holds no character; no font file written for it");
            continue;
        }
        const std::string ending = o.format ? fontFileSuffix(*o.format, i) : ".png";
        // For VGABIOS.bin and --as psf, -o out gives out/VGABIOS-8x16n.psf, no -o gives
        // VGABIOS-8x16n.psf in the current directory, and -o my.psf with --font gives my.psf.
        const std::string path = intoDirectory ? (std::filesystem::path(o.output) / outputName(input, i, ending)).string()
                                 : o.output.empty() ? outputName(input, i, ending)
                                                    : o.output;
        const std::string bytes = o.format ? fontFileBytes(*o.format, i, fonts[i], stemOf(input))
                                           : pngBytes(drawFontSheet(i, fonts[i], o.scale));
        // The first file that cannot be written ends the run; those written before it stay.
        if (ErrorCode rc = writeFile(platform, s.causes, o, path, bytes, FontInfoTable[i].fontKeyword); rc != err::ok)
            return {rc, true};
        ++written;
    }
    if (written == 0) platform.consoleWrite(tools::baseName(input) + ": no font to draw.\n");
    return err::ok;
}

Outcome drawComparison(Platform& platform, Session& s, const Options& o) {
    // The BIOS binary file and the data file, in either order.
    std::string bios = o.files[0], data = o.files[1];
    for (const std::string& file : o.files)
        if (!regularInput(file, s.causes)) return {err::dataFileOpen, true};
    tools::NamedFile biosFile, dataFile;
    (void)tools::openNamedFile(bios, s.causes, biosFile);
    (void)tools::openNamedFile(data, s.causes, dataFile);
    // These keep the kinds in the order of the command line, also after the swap below.
    const tools::FileKind first = biosFile.kind, second = dataFile.kind;
    if (first == tools::FileKind::data && second == tools::FileKind::bios) {
        // Paths and open files are swapped together, so that messages and the sheet's name go on
        // naming the right file.
        std::swap(bios, data);
        std::swap(biosFile, dataFile);
    } else if (first == second && biosFile.file && dataFile.file) {
        // Two files of one kind count as a mistake only when both have opened. If one has not,
        // openData or loadBios below reports that instead.
        s.causes.cause("--compare", first == tools::FileKind::bios ? "takes one data file, and both are BIOS binary files"
                                                              : "takes one BIOS binary file, and both are data files");
        return {err::badOption, true};
    }
    // The data file first, as the import reads it.
    if (ErrorCode rc = openData(s, std::move(dataFile.file)); rc != err::ok) return rc;
    if (ErrorCode rc = loadBios(s, std::move(biosFile.file)); rc != err::ok) return rc;
    // This copy must be taken before applyDataFonts, which edits s.image in place; reading the
    // same image again then gives the glyphs after the edit. The edited image is not written back
    // to the BIOS file.
    const FontSet before = readImageFonts(s.image, s.dir);
    if (ErrorCode rc = applyDataFonts(*s.reader, s.dir, s.image); rc != err::ok) return dataOutcome(s, data, rc);
    const FontSet after = readImageFonts(s.image, s.dir);
    int only = -1;
    if (Outcome chosen = chooseFont(platform, bios, before, o.fontName, only); chosen.code != err::ok) return chosen;

    CompareRequest request {o.scale, o.codes, only, tools::baseName(bios), tools::baseName(data)};
    const std::vector<GlyphPair> pairs = comparedGlyphs(before, after, request);
    // An empty sheet would only replace the last one: say so and write none.
    if (pairs.empty()) {
        platform.consoleWrite(tools::baseName(data) + ": " +
                              (o.codes.empty() ? "no glyph differs from " + tools::baseName(bios)
                                               : std::string("no glyph with these codes")) +
                              "; no sheet written.\n");
        return err::ok;
    }
    const std::string path = !o.output.empty() ? o.output : stemOf(data) + "-compare.png";
    return Outcome(writeFile(platform, s.causes, o, path, pngBytes(drawCompareSheet(pairs, request)),
                             std::to_string(pairs.size()) + (pairs.size() == 1 ? " glyph" : " glyphs")),
                   true);
}

// The sign-on screen of a BIOS binary file, as a picture with its caption under it.
Outcome drawScreen(Platform& platform, Session& s, const Options& o) {
    const std::string& input = o.files[0];
    if (!regularInput(input, s.causes)) return {err::dataFileOpen, true};
    tools::NamedFile named;
    (void)tools::openNamedFile(input, s.causes, named);
    // The kind is judged only for a file that has opened. Without one the run goes on to loadBios,
    // which answers biosFileOpen.
    if (named.file && named.kind != tools::FileKind::bios) {
        s.causes.cause("--screen", "draws the sign-on screen of a BIOS binary file, and " + tools::baseName(input) +
                                       " is a data file");
        return {err::badOption, true};
    }
    if (ErrorCode rc = loadBios(s, std::move(named.file)); rc != err::ok) return rc;
    const FontSet fonts = readImageFonts(s.image, s.dir);
    if (!fonts[kScreenFont].present) {
        platform.consoleWrite("Error: " + tools::baseName(input) + " holds no FONT_8X16N, the font of mode 3; " +
                              heldFonts(fonts) + "\n");
        return {err::fontName, true};
    }
    const SignOnItems items = readSignOnItems(s.image, s.dir);
    // Caption and picture are both made from this one layout, so the caption speaks of the screen
    // that is drawn.
    const SignOnScreen screen = layOutSignOn(items.text, items.row, items.column, items.shown);
    std::string caption = signOnCaption(screen);
    // A BIOS without the message is no failure: the screen is drawn all the same, and the caption
    // says what is lacking.
    if (!items.found) caption += "The BIOS holds no CUSTOMER_SIGN_ON_MSG.\n";
    const ScreenPixels pixels = drawSignOnScreen(fonts, screen, mode3LineGraphics(s.image, s.dir));
    const std::string path = !o.output.empty() ? o.output : stemOf(input) + "-screen.png";
    return Outcome(writeFile(platform, s.causes, o, path, pngBytes(drawScreenPicture(pixels, caption)),
                             "the sign-on screen of mode 3"),
                   true);
}

// The bytes of a font file, unpacked when gzip-compressed; the reason why
// not, empty on success.
std::string readFontFileBytes(const std::string& path, std::vector<std::uint8_t>& bytes, CauseSink& causes) {
    // The reason "-" tells loadFont to stop without adding a cause of its own; it reports other
    // reasons together with the path.
    if (!regularInput(path, causes)) return "-";
    std::unique_ptr<BinaryFile> file = BinaryFile::open(path, false, causes);
    if (!file) return "-";
    const std::int64_t size = file->size();
    // The bound is tested before the buffer is sized, so an oversized file costs no memory. A
    // negative size is caught ahead of the cast to unsigned and refused in the same words.
    if (size < 0 || static_cast<std::uint64_t>(size) > kMaxFontFileBytes) return "is larger than any font file";
    bytes.resize(static_cast<std::size_t>(size));
    if (file->readBlocks(bytes, 1, bytes.size()) != bytes.size()) return "could not be read whole";
    if (!isGzip(bytes)) return {};
    std::vector<std::uint8_t> unpacked;
    // The bound is applied a second time, to the unpacked bytes, because a small gzip file can
    // unpack to many times its size.
    if (std::string reason = gunzip(bytes, kMaxFontFileBytes, unpacked); !reason.empty()) return reason;
    bytes = std::move(unpacked);
    return {};
}

std::string glyphCount(std::size_t n) {
    return std::to_string(n) + (n == 1 ? " glyph" : " glyphs");
}

// Where the font holds only some codes (FONT_8X8: 00h-7fh) and the file has glyphs for codes
// that another font of its size holds (FONT_8X8H: 80h-ffh): where those go.
std::string otherHalfNote(const FontFile& file, std::size_t font, const FontSet& fonts) {
    const FontInfo& info = FontInfoTable[font];
    // A supplement font covers scattered codes, not a half of the code page, so it gets no note.
    if (!info.complete()) return {};
    const std::array<const FileGlyph*, 256> byCode = glyphsByCode(file);
    std::string note;
    for (std::size_t k = 0; k < kFontCount; ++k) {
        const FontInfo& other = FontInfoTable[k];
        // The other half is a complete font with glyphs of the same size in bytes, a different
        // first code and at least one glyph in this BIOS. Loading FONT_8X8 thus finds FONT_8X8H,
        // while the font itself and fonts with the same first code are skipped.
        if (k == font || !other.complete() || other.glyphBytes != info.glyphBytes || other.firstCode == info.firstCode ||
            fonts[k].glyphs.empty())
            continue;
        std::vector<std::uint8_t> codes;
        // byCode has 256 entries, which the second bound respects. For a font of 128 glyphs from
        // 80h, c runs from 128 to 255.
        for (int c = other.firstCode; c < other.firstCode + other.glyphCount && c < 256; ++c)
            if (byCode[static_cast<std::size_t>(c)] != nullptr) codes.push_back(static_cast<std::uint8_t>(c));
        if (codes.empty()) continue;
        const std::string name(other.fontKeyword);
        note += "  The file's glyphs for codes " + codeRanges(codes) + " go to " + name + ": load it again with --font " +
                name.substr(grammar::kFontKeywordLead.size()) + ".\n";
    }
    return note;
}

constexpr std::string_view kLoadOrder = "; the order is kesta-fonts --load FONT-FILE --font NAME BIOS-FILE";

// --load: the glyphs of a font file into a BIOS font, a dry run unless --write.
int loadFont(Platform& platform, Session& s, const Options& o) {
    const std::string& bios = o.files[0];
    const std::string shownBios = tools::baseName(bios), shownFile = tools::baseName(o.loadFile);
    std::vector<std::uint8_t> bytes;
    // The font file is read before the BIOS is opened, so one that cannot be read or unpacked ends
    // the run before the BIOS is opened for writing.
    if (std::string reason = readFontFileBytes(o.loadFile, bytes, s.causes); !reason.empty()) {
        if (reason != "-") s.causes.cause(o.loadFile, reason);
        return kLoadTrouble;
    }
    if (!regularInput(bios, s.causes)) return kLoadTrouble;
    tools::NamedFile named;
    (void)tools::openNamedFile(bios, s.causes, named, o.write);
    if (named.kind == tools::FileKind::data && named.file) {
        s.causes.cause(bios, "is a data file; --load stores glyphs into a BIOS binary file" + std::string(kLoadOrder));
        return kLoadTrouble;
    }
    if (ErrorCode rc = loadBios(s, std::move(named.file), o.write ? BiosUse::load : BiosUse::dryRunOfLoad);
        rc != err::ok) {
        tools::reportFailure(platform, rc);
        // The two files the other way round: the font file named as the BIOS.
        if ((rc == err::notBiosBinary || rc == err::notMovaraBios) && tools::kindOfBytes(bytes) == tools::FileKind::bios &&
            bytes.size() >= 2 && bytes[0] == 0x55 && bytes[1] == 0xAA)
            s.causes.cause(o.loadFile, "a BIOS binary file, named where the font file goes" + std::string(kLoadOrder));
        return kLoadTrouble;
    }
    const FontSet fonts = readImageFonts(s.image, s.dir);
    int chosen = -1;
    if (chooseFont(platform, bios, fonts, o.fontName, chosen).code != err::ok) return kLoadTrouble;
    // The cast needs an index of 0 or more. parseOptions refuses --load without --font, so
    // chooseFont cannot return ok with -1 here.
    const auto font = static_cast<std::size_t>(chosen);
    const FontInfo& info = FontInfoTable[font];
    FontFile file;
    LoadPlan plan;
    // Reading and planning share one refusal: a plan is made only from a file that was read, and
    // s.image stays as loaded until both have succeeded.
    std::string refusal = readFontFile(bytes, font, file);
    if (refusal.empty()) refusal = planFontLoad(file, font, fonts[font], plan);
    if (!refusal.empty()) {
        s.causes.cause(o.loadFile, refusal + "; nothing written");
        return kLoadTrouble;
    }

    std::string report = shownFile + " (" + file.format + ", " + glyphCount(file.glyphs.size()) + " of " +
                         std::to_string(file.width) + " x " + std::to_string(file.height) + ", " +
                         (file.byUnicode ? "by Unicode" : "by position") + ") into " +
                         std::string(info.fontKeyword) + " of " + shownBios + ":\n";
    // Each glyph of the BIOS font is either taken from the file or kept: of 256 glyphs with 31
    // kept codes, 225 are taken. plan.changed can be smaller, since a glyph taken from the file
    // may equal the one it replaces.
    const std::size_t taken = fonts[font].glyphs.size() - plan.keptCodes.size();
    report += "  " + glyphCount(taken) + " taken from the file, " + std::to_string(plan.changed) +
              (o.write ? " changed" : " would change") + ".\n";
    if (!plan.keptCodes.empty())
        report += "  " + std::to_string(plan.keptCodes.size()) + " codes keep the BIOS's glyph, which the file " +
                  "does not provide: " + codeRanges(plan.keptCodes) + "\n";
    report += otherHalfNote(file, font, fonts);
    platform.consoleWrite(report);

    // The sheet is written before the BIOS file is changed, so a sheet that fails leaves the BIOS
    // as it was. The two sets hold this one font only; the others stay not present and give no
    // pairs.
    if (!o.output.empty()) {
        FontSet before, after;
        before[font] = fonts[font];
        after[font] = plan.after;
        CompareRequest request {o.scale, {}, chosen, shownBios, shownFile};
        const std::vector<GlyphPair> pairs = comparedGlyphs(before, after, request);
        if (pairs.empty())
            platform.consoleWrite(o.output + ": not written, no glyph changes.\n");
        else if (writeFile(platform, s.causes, o, o.output, pngBytes(drawCompareSheet(pairs, request)), glyphCount(pairs.size())) !=
                 err::ok)
            return kLoadTrouble;
    }
    // A dry run ends here, before the image is touched: no changed glyph gives status 0, five
    // changed glyphs give status 1.
    if (!o.write) return plan.changed == 0 ? kLoadUnchanged : kLoadChanges;
    // The BIOS file was opened for writing, but with nothing changed the write-back is left out
    // altogether.
    if (plan.changed == 0) {
        platform.consoleWrite(shownBios + ": left as it was, no glyph changes.\n");
        return kLoadUnchanged;
    }
    // Storing and writing are separate steps: the glyphs go into s.image first, and writeBackImage
    // then puts the image into the file that loadBios left open. A refusal while storing therefore
    // leaves the file unchanged.
    if (ErrorCode rc = storeChangedGlyphs(s.dir, font, fonts[font], plan.after, s.image); rc != err::ok) {
        tools::reportFailure(platform, rc);
        return kLoadTrouble;
    }
    NoProgress quiet;
    if (ErrorCode rc = writeBackImage(s.image, *s.biosFile, platform, quiet); rc != err::ok) {
        tools::reportFailure(platform, rc);
        return kLoadTrouble;
    }
    platform.consoleWrite(shownBios + ": written.\n");
    // A finished load gives 0 although glyphs changed; 1 is kept for a dry run that still has
    // changes to make.
    return kLoadUnchanged;
}

}  // namespace

namespace {

int runFonts(Platform& platform, CauseSink& causes, const Options& o, ErrorCode parsed) {
    // Once --load has been read, a bad command line gives 2 instead of the error's own number, so
    // that it cannot be taken for the 1 of a dry run with changes.
    const int trouble = o.loadFile.empty() ? codeNumber(parsed) : kLoadTrouble;
    if (auto status = tools::settleCommandLine(platform, parsed, o.request, "kesta-fonts", FontsUsageLines, trouble))
        return *status;
    // Made only after the command line is settled, so a help text or a refused option opens no
    // input.
    Session s(causes);
    if (!o.loadFile.empty()) return loadFont(platform, s, o);
    // parseOptions lets at most one mode through, so the order of these tests does not matter.
    // --as has no branch of its own: writeEachFont chooses between sheet and font file by
    // o.format.
    const Outcome done = o.compare  ? drawComparison(platform, s, o)
                         : o.screen ? drawScreen(platform, s, o)
                                    : writeEachFont(platform, s, o);
    // Only a code that no mode has put into words is reported here. s.line() adds the place in the
    // data file when one was being read.
    if (done.code != err::ok && !done.explained) tools::reportFailure(platform, done.code, s.line());
    return codeNumber(done.code);
}

}  // namespace

int runFontsTool(Platform& platform, CauseSink& causes, int argc, const char* const* argv) {
    Options o;
    // Messages go where the console stands: the tool draws no progress line.
    const ErrorCode parsed = parseOptions(argc, argv, o, causes);
    const int status = runFonts(platform, causes, o, parsed);
    // What the run said is part of its result: a report or list of the files written that
    // did not reach standard output makes the run fail, with the reason on standard error.
    const std::optional<std::string> lost = platform.finishConsole();
    if (!lost) return status;
    if (!o.loadFile.empty()) {
        // With --load the status becomes 2 whatever the load did, even when the BIOS file has
        // already been written.
        causes.cause("standard output", *lost);
        return kLoadTrouble;
    }
    causes.cause("standard output", std::string(messageText(err::writeError)) + " " + *lost);
    // An earlier failure keeps its own status; only a run that had ended with ok turns into
    // writeError.
    return status != codeNumber(err::ok) ? status : codeNumber(err::writeError);
}

}  // namespace kesta::fonts
