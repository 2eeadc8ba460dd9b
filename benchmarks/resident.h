// The process's resident memory, for benchmarks that measure what their work holds.
#pragma once

#include <unistd.h>

#include <cstdio>

namespace bench {

// The process's resident set in bytes (0 where it cannot be read).
inline double ResidentBytes() {
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE));
}

}  // namespace bench
