// What the floor programs share: reading a whole file, and the durable replacement of a
// file as kesta makes it (an unnamed temporary file in the target's folder, written, flushed,
// linked under a temporary name, renamed over the target, and the folder flushed). Plain C
// library calls only, so that the floors load no C++ runtime.
#pragma once

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace floor_bench {

[[noreturn]] inline void die(const char* what, const char* name) {
    fprintf(stderr, "floor: %s: %s\n", name, what);
    exit(1);
}

// The whole file, in a buffer of `room` bytes at least; its length in `size`.
inline char* readWhole(const char* name, size_t& size) {
    const int fd = open(name, O_RDONLY);
    if (fd < 0) die("cannot open", name);
    const off_t length = lseek(fd, 0, SEEK_END);
    if (length < 0 || lseek(fd, 0, SEEK_SET) != 0) die("cannot seek", name);
    char* data = static_cast<char*>(malloc(static_cast<size_t>(length) + 1));
    size = 0;
    while (size < static_cast<size_t>(length)) {
        const ssize_t got = read(fd, data + size, static_cast<size_t>(length) - size);
        if (got <= 0) die("cannot read", name);
        size += static_cast<size_t>(got);
    }
    close(fd);
    return data;
}

// The folder of `name` ("." when it has none), in `folder` of 4096 bytes.
inline void folderOf(const char* name, char* folder) {
    const char* slash = strrchr(name, '/');
    if (slash == nullptr) {
        strcpy(folder, ".");
    } else {
        const size_t n = static_cast<size_t>(slash - name);
        memcpy(folder, name, n);
        folder[n] = '\0';
        if (n == 0) strcpy(folder, "/");
    }
}

// A durable replacement of `name`: open() gives the unnamed temporary file to write, then
// commit() flushes it, links it, renames it over `name` and flushes the folder.
struct Replacement {
    const char* name;
    char folder[4096];
    int fd = -1;

    explicit Replacement(const char* target) : name(target) {
        folderOf(name, folder);
        fd = ::open(folder, O_TMPFILE | O_WRONLY, 0644);
        if (fd < 0) die("cannot make an unnamed temporary file", folder);
    }
    void write(const char* data, size_t size) {
        while (size != 0) {
            const ssize_t put = ::write(fd, data, size);
            if (put <= 0) die("cannot write", name);
            data += put;
            size -= static_cast<size_t>(put);
        }
    }
    void commit() {
        if (fsync(fd) != 0) die("cannot flush", name);
        char procPath[64];
        snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", fd);
        char temporary[4200];
        snprintf(temporary, sizeof temporary, "%s/.floor-%d.tmp", folder, static_cast<int>(getpid()));
        if (linkat(AT_FDCWD, procPath, AT_FDCWD, temporary, AT_SYMLINK_FOLLOW) != 0)
            die("cannot link the temporary file", temporary);
        if (rename(temporary, name) != 0) die("cannot rename the temporary file", name);
        close(fd);
        const int dir = ::open(folder, O_RDONLY | O_DIRECTORY);
        if (dir < 0 || fsync(dir) != 0) die("cannot flush the folder", folder);
        close(dir);
    }
};

}  // namespace floor_bench
