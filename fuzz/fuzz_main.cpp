// The libFuzzer front end of one target; KESTA_FUZZ_TARGET names its body in
// targets.h. A finding is printed and ends the process, so that libFuzzer
// keeps the input.
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "targets.h"

#ifndef KESTA_FUZZ_TARGET
#error "KESTA_FUZZ_TARGET must name the target's function"
#endif

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A crafted image can ask an export for gigabytes of register lines. The
    // files of one run are held to 4 MB: a longer write fails like a full disk
    // (the export's write error), instead of filling the machine's memory disk.
    rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0) {
        limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, rlim_t {4} << 20);
        (void)::setrlimit(RLIMIT_FSIZE, &limit);
    }
    (void)kesta::fuzz::sampleImage();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // libFuzzer takes SIGXFSZ for a crash once it has set up its handlers.
    std::signal(SIGXFSZ, SIG_IGN);
    const kesta::fuzz::Finding finding =
        kesta::fuzz::KESTA_FUZZ_TARGET(std::span<const std::uint8_t>(data, size));
    if (!finding.empty()) {
        std::fprintf(stderr, "FINDING: %s\n", finding.c_str());
        std::abort();
    }
    return 0;
}
