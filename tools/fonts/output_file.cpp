/*
 * Refuses an output path that is one of the run's inputs, then hands the bytes to TextOutput,
 * where opening, writing and committing must each succeed in that order.
 */
#include "output_file.h"

#include <cstdio>
#include <memory>

#include "platform/file_system.h"
#include "platform/platform.h"

namespace kesta::fonts {

bool sameExistingFile(const std::string& a, const std::string& b) {
    FileSystem& files = fileSystem();
    FileStatus first, second;
    // A path whose status cannot be read counts as different, so a new output name passes the
    // check against the inputs.
    return files.status(a, first) == 0 && files.status(b, second) == 0 &&
           first.sameFile(second);
}

bool writeOutputFile(const std::string& path, std::string_view bytes, std::span<const std::string> inputs,
                     CauseSink& causes) {
    for (const std::string& input : inputs)
        if (sameExistingFile(path, input)) {
            causes.cause(path, "is an input of this run; not replaced — choose another name");
            return false;
        }
    std::unique_ptr<TextOutput> out;
    // Sheets and font files are binary files themselves: an older one is replaced.
    if (TextOutput::open(path, std::string(), out, causes, true) != TextOutput::OpenResult::ok) return false;
    return out->writeAsStored(bytes) && out->commit();
}

}  // namespace kesta::fonts
