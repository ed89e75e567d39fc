// keylumectl: the command-line front end. Trace lines of the core (device searches, the
// keyboard channel) are printed on standard output; here they go to standard error with
// --trace and nowhere otherwise, so that standard output carries only the command's own records
// and standard error only its messages.

#include "app/TraceLines.h"
#include "cli/Cli.h"
#include "cli/CliArgs.h"
#include "cli/MainLoop.h"

#include <cstdio>
#include <ext/stdio_filebuf.h>
#include <iostream>
#include <unistd.h>

int main(int argc, char** argv) {
    keylume::cli::MainLoop loop;
    loop.catchTerminationSignals(); // before any thread starts, so every thread blocks them

    std::vector<std::string> args(argv + 1, argv + argc);
    const auto parsed = keylume::cli::parseArguments(args);
    const bool trace = parsed.request && parsed.request->trace;

    std::cout.flush();
    int recordsFd = ::dup(STDOUT_FILENO);
    if (recordsFd < 0 || !keylume::routeTraceLines(trace ? STDERR_FILENO : -1)) {
        std::perror("keylumectl: standard output");
        return keylume::cli::kFailure;
    }
    __gnu_cxx::stdio_filebuf<char> recordsBuffer(recordsFd, std::ios::out);
    std::ostream records(&recordsBuffer);

    keylume::cli::CliEnvironment environment;
    environment.in = &std::cin;
    environment.loop = &loop;
    int status = keylume::cli::runCli(args, records, std::cerr, environment);
    records.flush();
    std::fflush(stdout);
    return status;
}
