#include "output_file.h"

#include <cstdio>
#include <memory>

#include "platform/file_system.h"
#include "platform/platform.h"

namespace kesta::fonts {

bool sameExistingFile(const std::string& a, const std::string& b) {
    FileSystem& files = fileSystem();
    FileStatus first, second;
    return files.status(files.finalName(a), first) == 0 && files.status(files.finalName(b), second) == 0 &&
           first.sameFile(second);
}

void tellCause(std::string_view name, std::string_view reason) {
    std::string line = "kesta-fonts: ";
    line.append(name).append(": ").append(reason).append("\n");
    (void)std::fwrite(line.data(), 1, line.size(), stderr);
    (void)std::fflush(stderr);
}

bool writeOutputFile(const std::string& path, std::string_view bytes, std::span<const std::string> inputs) {
    for (const std::string& input : inputs)
        if (sameExistingFile(path, input)) {
            tellCause(path, "is an input of this run; not replaced — choose another name");
            return false;
        }
    std::unique_ptr<TextOutput> out;
    if (TextOutput::open(path, std::string(), out) != TextOutput::OpenResult::ok) return false;
    return out->writeAsStored(bytes) && out->commit();
}

}  // namespace kesta::fonts
