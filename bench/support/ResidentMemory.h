#pragma once
// The resident memory of this process now, for benchmarks that report it (a minimal Qt program
// among them, so nothing here needs more than the C library).

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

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

// The peak resident memory of this process since it started its program (VmHWM), in KiB; 0 when
// /proc cannot tell. (A parent's rusage would count the pages its fork shared before the exec.)
inline long peakResidentKib() {
    long peak = 0;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, "VmHWM:", 6) == 0)
                peak = std::atol(line + 6);
        std::fclose(f);
    }
    return peak;
}

// "resident_kib: N" and "peak_kib: N" on standard output, for the benchmark that started it.
inline void printMemory() {
    std::printf("resident_kib: %ld\npeak_kib: %ld\n", residentKib(), peakResidentKib());
    std::fflush(stdout);
}

} // namespace keylume::bench
