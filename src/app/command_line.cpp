/*
 * Turns the process arguments into a RunState and holds the usage text. infoRequestOf is meant to
 * run first, because parseCommandLine takes "--help" for a bad option: the second dash is no
 * option letter. The parser stops at the first argument that is more than a bare prefix, stores
 * the names that follow it, and only then judges from argc whether enough were given, so the
 * RunState may be partly filled when an error code comes back.
 */
#include "app/command_line.h"

#include <string>

#include "export/export.h"

namespace kesta {

// The length 19 stands in the header too, so a line added or removed changes both. With fewer
// strings than the length, the rest would be empty views and no compiler error. Each string
// carries its own line end, as printUsage adds none.
const std::array<std::string_view, 19> UsageLines = {
    "Usage: KESTA option-1 data-file BIOS-binary-file\r\n",
    "  where option-1 can be\r\n",
    "    -bo or -b  : export OEM data        from BIOS binary file to data file.\r\n",
    "    -bp        : export Parameter Table from BIOS binary file to data file.\r\n",
    "    -bf        : export Font Pattern    from BIOS binary file to data file.\r\n",
    "    -ba        : export ALL             from BIOS binary file to data file.\r\n",
    "    -i         : import configured data to BIOS binary file from data file.\r\n",
    "                                  or\r\n",
    "Usage: KESTA option-2 data-file\r\n",
    "  where option-2 can be\r\n",
    "    -co or -c  : export OEM data        from 46E8 ROM BIOS to data file.\r\n",
    "    -cp        : export Parameter Table from 46E8 ROM BIOS to data file.\r\n",
    "    -cf        : export Font Pattern    from 46E8 ROM BIOS to data file.\r\n",
    "    -ca        : export ALL             from 46E8 ROM BIOS to data file.\r\n",
    "    -eo or -e  : export OEM data        from 3C3  ROM BIOS to data file.\r\n",
    "    -ep        : export Parameter Table from 3C3  ROM BIOS to data file.\r\n",
    "    -ef        : export Font Pattern    from 3C3  ROM BIOS to data file.\r\n",
    "    -ea        : export ALL             from 3C3  ROM BIOS to data file.\r\n",
    "This help message will be displayed for any other input.\r\n",
};

namespace {

// Setting bit 0x20 maps 'B' (0x42) to 'b' (0x62) and leaves 'b' alone. It also turns the
// terminating zero into a space, so callers test for the end of the string first.
char foldLetter(char c) { return static_cast<char>(c | 0x20); }

// The selection letter right after the option letter; with none, OEM data.
void readSelection(const char* rest, RunState& run) {
    if (*rest == '\0') {
        run.exportSelection = ExportBits::oem;
        return;
    }
    switch (foldLetter(*rest)) {
    case 'o': run.exportSelection = ExportBits::oem; break;
    case 'a': run.exportSelection = ExportBits::all; break;
    case 'p': run.exportSelection = ExportBits::parameters; break;
    case 'f': run.exportSelection = ExportBits::fonts; break;
    default: break;
    }
}

}  // namespace

InfoRequest infoRequestOf(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // A bare prefix is passed over just as parseCommandLine does, so "- --help" still asks for
        // help.
        if (arg == "-" || arg == "/") continue;
        if (arg == "--help") return InfoRequest::help;
        if (arg == "--version") return InfoRequest::version;
        break;
    }
    return InfoRequest::none;
}

ErrorCode parseCommandLine(int argc, const char* const* argv, RunState& run) {
    if (argc == 1) return err::noArguments;
    // A name that is missing becomes an empty string here; the argc tests after the loop turn that
    // into an error.
    auto argAt = [&](int i) { return i < argc ? std::string(argv[i]) : std::string(); };
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg[0] != '-' && arg[0] != '/') return err::badOption;
        const char* option = arg + 1;
        if (*option == '\0') continue;  // a bare prefix
        const char letter = foldLetter(*option);
        run.option = arg;
        if (letter == 'b') {
            run.runMode = RunMode::exportFromFile;
            run.dataFileName = argAt(i + 1);
            run.biosFileName = argAt(i + 2);
            readSelection(option + 1, run);
        } else if (letter == 'i') {
            run.runMode = RunMode::importToFile;
            run.dataFileName = argAt(i + 1);
            run.biosFileName = argAt(i + 2);
        } else if (letter == 'c' || letter == 'e') {
            // "kesta -c DATA" makes argc 3, so anything above that is a second name, which a ROM
            // export has no use for.
            if (argc > 3) return err::oneDataFileOnly;
            run.runMode = RunMode::exportFromRom;
            run.romSegment = letter == 'c' ? kRomSegmentC : kRomSegmentE;
            run.dataFileName = argAt(i + 1);
            readSelection(option + 1, run);
        } else {
            return err::badOption;
        }
        break;
    }
    // With "-b" alone argc is 2 and both names are missing; with "-b DATA" it is 3 and the BIOS
    // name is. A line of bare prefixes leaves the mode at none and passes here; loadBiosImage then
    // answers unrecognized.
    switch (run.runMode) {
    case RunMode::exportFromFile:
    case RunMode::importToFile:
        if (argc == 2) return err::noFileNamed;
        if (argc == 3) return err::noBiosFileNamed;
        return err::ok;
    case RunMode::exportFromRom:
        return argc == 2 ? err::noDataFileNamed : err::ok;
    default:
        return err::ok;
    }
}

}  // namespace kesta
