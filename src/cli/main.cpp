// keylumectl: the command-line front end. Trace lines of the core (device searches, the
// keyboard channel) are printed on standard output; here they go to standard error, so that
// standard output carries only the command's own records.

#include "cli/Cli.h"
#include "cli/MainLoop.h"

#include <cstdio>
#include <ext/stdio_filebuf.h>
#include <iostream>
#include <unistd.h>

int main(int argc, char** argv) {
    keylume::cli::MainLoop loop;
    loop.catchTerminationSignals(); // before any thread starts, so every thread blocks them

    std::cout.flush();
    int recordsFd = ::dup(STDOUT_FILENO);
    if (recordsFd < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        std::perror("keylumectl: standard output");
        return keylume::cli::kFailure;
    }
    __gnu_cxx::stdio_filebuf<char> recordsBuffer(recordsFd, std::ios::out);
    std::ostream records(&recordsBuffer);

    std::vector<std::string> args(argv + 1, argv + argc);
    keylume::cli::CliEnvironment environment;
    environment.in = &std::cin;
    environment.loop = &loop;
    int status = keylume::cli::runCli(args, records, std::cerr, environment);
    records.flush();
    std::fflush(stdout);
    return status;
}
