/*
 * Looks into the named files after a failure and reports the slips their content reveals. whatIsIn
 * sorts a file by its first bytes, and the explain functions compare that with the place its name
 * was given. They return nothing and only add causes, so the run's error code stands.
 */
#include "app/slips.h"

#include <optional>
#include <string>

#include "app/command_line.h"
#include "core/content_kind.h"
#include "platform/platform.h"

namespace kesta {

namespace {

enum class Holds { nothing, text, utf16Text, bios };

// What the regular file of a name holds; nothing when there is none.
Holds whatIsIn(const std::string& name) {
    const std::optional<std::vector<std::uint8_t>> head = readFileHead(name, kContentProbeBytes);
    if (!head) return Holds::nothing;
    // These two leading bytes settle the matter before contentKindOf is asked, so such a file
    // counts as a BIOS even if the rest looks like text.
    if (head->size() >= 2 && (*head)[0] == 0x55 && (*head)[1] == 0xAA) return Holds::bios;
    switch (contentKindOf(*head)) {
    case ContentKind::binary: return Holds::bios;
    case ContentKind::utf16Text: return Holds::utf16Text;
    case ContentKind::text: break;
    }
    return Holds::text;
}

std::string orderOf(std::string_view option) {
    return "; the order is kesta " + std::string(option) + " DATA-FILE BIOS-FILE";
}

void explainUtf16(const std::string& name, Holds holds, CauseSink& causes) {
    if (holds == Holds::utf16Text)
        causes.cause(name, kUtf16Advice);
}

// The BIOS binary file's name names a data file.
void explainBiosName(const RunState& cmd, CauseSink& causes) {
    const Holds holds = whatIsIn(cmd.biosFileName);
    // A missing file or a binary one gives no hint: only text in the BIOS place points to swapped
    // names.
    if (holds != Holds::text && holds != Holds::utf16Text) return;
    causes.cause(cmd.biosFileName, "a data file, named where the BIOS binary file goes" + orderOf(cmd.option));
    explainUtf16(cmd.biosFileName, holds, causes);
}

}  // namespace

void explainKeptDataFile(const RunState& cmd, CauseSink& causes) {
    causes.cause(cmd.dataFileName,
                "holds binary data, likely a BIOS image; not replaced \u2014 remove it or choose another name");
    if (cmd.runMode == RunMode::exportFromFile) explainBiosName(cmd, causes);
}

void explainFailedRun(const RunState& cmd, ErrorCode code, CauseSink& causes) {
    // An export stops at its data file before it opens the BIOS binary file.
    if (cmd.runMode == RunMode::exportFromFile && code != err::dataFileOpen) explainBiosName(cmd, causes);
    // For an import both names are checked, so a swapped pair yields two causes, one for each
    // file.
    if (cmd.runMode != RunMode::importToFile) return;
    const Holds data = whatIsIn(cmd.dataFileName);
    if (data == Holds::bios)
        causes.cause(cmd.dataFileName, "a BIOS binary file, named where the data file goes" + orderOf(cmd.option));
    explainUtf16(cmd.dataFileName, data, causes);
    explainBiosName(cmd, causes);
}

}  // namespace kesta
