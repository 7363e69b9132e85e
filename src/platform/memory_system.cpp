// The system of a build without an operating system: the in-memory file
// system and platform stand where the POSIX or Windows ones stand elsewhere.
#include "platform/memory_platform.h"

namespace kesta {

MemoryFileSystem& memoryFileSystem() {
    static MemoryFileSystem files;
    return files;
}

FileSystem& systemFileSystem() { return memoryFileSystem(); }
FileSystem& systemFileSystemWithNamedTemporaries() { return memoryFileSystem(); }

std::unique_ptr<Platform> makeSystemPlatform() { return std::make_unique<MemoryPlatform>(); }

}  // namespace kesta
