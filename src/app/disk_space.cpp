/*
 * Decides from the free bytes whether an export may go on. An unanswered query is an error in
 * every mode, while a known amount matters to the two export modes only.
 */
#include "app/disk_space.h"

#include "app/command_line.h"
#include "export/export.h"
#include "platform/platform.h"

namespace kesta {

ErrorCode diskSpaceVerdict(std::optional<std::uint64_t> freeBytes, RunMode runMode,
                           ExportBits exportSelection) {
    if (!freeBytes) return err::diskQuery;
    if (runMode != RunMode::exportFromFile && runMode != RunMode::exportFromRom) return err::ok;
    const std::uint64_t free = *freeBytes;
    // This floor holds for each selection, before its own limit: 40000 bytes pass here, suffice
    // for OEM data, but give diskForParameters for the Parameter Table.
    if (free <= 20000) return err::diskForAny;
    switch (exportSelection) {
    case ExportBits::all:
        return free <= 330000 ? err::diskForAll : err::ok;
    case ExportBits::parameters:
        return free <= 50000 ? err::diskForParameters : err::ok;
    case ExportBits::fonts:
        return free < 260000 ? err::diskForFonts : err::ok;
    default:
        return err::ok;
    }
}

ErrorCode checkDiskSpace(Platform& platform, const RunState& run, CauseSink& causes) {
    return diskSpaceVerdict(platform.freeBytes(run.dataFileName, causes), run.runMode, run.exportSelection);
}

}  // namespace kesta
