#pragma once
// The resident memory of this process now, for benchmarks that report it (a minimal Qt program
// among them, so nothing here needs more than the C library).

#include <unistd.h>

#include <cstdio>

namespace keylume::bench {

// In KiB; 0 when /proc cannot tell.
inline long residentKib() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

} // namespace keylume::bench
