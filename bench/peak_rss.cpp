// peak_rss: runs a program and prints its peak resident set size in kilobytes on standard
// error, as "peak_rss_kb N". bench/run uses it when /usr/bin/time is missing.
//
//   peak_rss PROGRAM [ARGUMENT...]
//
// The kernel folds the memory of the process image that exec replaces into the child's peak,
// so the wrapper itself must stay small: it uses only the C library (linked with --as-needed,
// the C++ runtime is not even loaded). Exit status: the program's, or 127 when it cannot run.

#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: peak_rss PROGRAM [ARGUMENT...]\n", stderr);
        return 127;
    }
    const pid_t child = ::fork();
    if (child < 0) return 127;
    if (child == 0) {
        ::execvp(argv[1], argv + 1);
        ::_exit(127);
    }
    int status = 0;
    rusage usage {};
    if (::wait4(child, &status, 0, &usage) != child) return 127;
    std::fprintf(stderr, "peak_rss_kb %ld\n", usage.ru_maxrss);
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
