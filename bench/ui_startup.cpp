// Start-up as a user sees it: the window program (--simulate) started in a fresh process each
// time, beside a minimal Qt program that shows one window of the same size (minimal_qt_window),
// started in turn in the same run. Both say when their window first painted ("window: first
// paint" on standard output; the window program with --trace, which also says "panel: first
// paint" for the simulated keyboard's window that follows).
// - FirstContent: exec until the main window's content is drawn, and until the panel's is.
// - ResidentMemory: the resident memory once both windows have painted and a settling time
//   has passed; the minimal program's after its first paint and the same settling time. (The
//   main window alone: bench_ui_main_window's PeakMemory.)
// - LargeSettings: exec until the main window's content is drawn with the largest settings files
//   (support/BigSettings.h), beside the same with empty settings plus the bare parse of those
//   files in this process.
// Qt's platform is the caller's (run it under xvfb-run for the real X path); offscreen when there
// is no display.

#include "support/BigSettings.h"

#include <benchmark/benchmark.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace keylume;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Past the second after which the keyboard pictures let go of their full pictures, and past the
// minimal program's own settling.
constexpr auto kSettle = std::chrono::milliseconds(1500);
constexpr int kLineTimeoutMs = 30000;

struct Folder {
    fs::path path;
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "keylume-bench-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~Folder() { fs::remove_all(path); }
};

double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A program started with its standard output on a pipe; ended (SIGTERM, then waited for) when
// it goes.
class Child {
public:
    // home: the child's HOME and XDG_CONFIG_HOME's parent, so it reads and writes only there.
    Child(const std::vector<std::string>& args, const fs::path& home) {
        int out[2];
        if (::pipe(out) != 0)
            return;
        start_ = Clock::now();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            ::setenv("HOME", home.c_str(), 1);
            ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
            std::vector<char*> argv;
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        out_ = out[0];
    }
    ~Child() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        if (out_ >= 0)
            ::close(out_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Milliseconds from the fork until the child printed this line; -1 when it did not within
    // the time-out or ended first.
    double waitFor(const std::string& line) {
        for (;;) {
            for (size_t end; (end = buffer_.find('\n')) != std::string::npos;) {
                const std::string got = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                if (got == line)
                    return msSince(start_);
            }
            pollfd p{out_, POLLIN, 0};
            if (out_ < 0 || ::poll(&p, 1, kLineTimeoutMs) <= 0)
                return -1;
            char chunk[4096];
            const ssize_t n = ::read(out_, chunk, sizeof chunk);
            if (n <= 0)
                return -1;
            buffer_.append(chunk, size_t(n));
        }
    }

    // The child's resident memory now, in MiB; -1 when it cannot be read.
    double residentMiB() const {
        const std::string statm = "/proc/" + std::to_string(pid_) + "/statm";
        long pages = 0, resident = -1;
        if (FILE* f = std::fopen(statm.c_str(), "r")) {
            if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
                resident = -1;
            std::fclose(f);
        }
        return resident < 0
                   ? -1
                   : double(resident) * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    Clock::time_point start_;
    std::string buffer_;
};

std::vector<std::string> programArgs() {
    return {KEYLUME_PROGRAM, "--simulate", "--trace"};
}

std::vector<std::string> minimalArgs() {
    return {KEYLUME_MINIMAL_QT};
}

// A fresh home for the window program: its settings folder, empty or with the largest files.
struct Home {
    Folder dir;
    fs::path settings = dir.path / "config" / "keylume";
    explicit Home(bool large = false) {
        fs::create_directories(settings);
        if (large && !bench::writeBigSettings(settings))
            std::abort();
    }
    // The lighting files the previous start wrote are removed, so each start writes them anew.
    void reset() {
        for (const char* name : {"ledeffect.xml", "sidemodel.xml"})
            fs::remove(settings / name);
    }
};

void report(benchmark::State& state, const std::string& name, const std::vector<double>& samples,
            const std::vector<double>& floor) {
    const double value = median(samples), base = median(floor);
    state.counters[name + "_p50"] = value;
    state.counters[name + "_floor_p50"] = base;
    state.counters[name + "_ratio"] = base > 0 ? value / base : 0;
}

bool anyFailed(const std::vector<double>& samples) {
    return samples.empty() || *std::min_element(samples.begin(), samples.end()) < 0;
}

void FirstContent(benchmark::State& state) {
    Home home;
    std::vector<double> window, panel, minimal;
    for (auto _ : state) {
        {
            Child floor(minimalArgs(), home.dir.path);
            minimal.push_back(floor.waitFor("window: first paint"));
        }
        home.reset();
        Child program(programArgs(), home.dir.path);
        window.push_back(program.waitFor("window: first paint"));
        panel.push_back(program.waitFor("panel: first paint"));
    }
    if (anyFailed(window) || anyFailed(panel) || anyFailed(minimal))
        state.SkipWithError("a program did not show its window");
    report(state, "window_ms", window, minimal);
    report(state, "panel_ms", panel, minimal);
}
BENCHMARK(FirstContent)->Iterations(9)->Unit(benchmark::kMillisecond);

void ResidentMemory(benchmark::State& state) {
    Home home;
    std::vector<double> program, minimal;
    for (auto _ : state) {
        {
            Child floor(minimalArgs(), home.dir.path);
            if (floor.waitFor("window: first paint") >= 0) {
                std::this_thread::sleep_for(kSettle);
                minimal.push_back(floor.residentMiB());
            }
        }
        home.reset();
        Child child(programArgs(), home.dir.path);
        if (child.waitFor("panel: first paint") >= 0) {
            std::this_thread::sleep_for(kSettle);
            program.push_back(child.residentMiB());
        }
    }
    if (anyFailed(program) || anyFailed(minimal))
        state.SkipWithError("a program did not show its window");
    report(state, "with_panel_MiB", program, minimal);
}
BENCHMARK(ResidentMemory)->Iterations(5)->Unit(benchmark::kMillisecond);

// The large files, written when the run starts: a program reads again at start-up a settings file
// changed within the last seconds (FileStamp), which a user's files seldom are.
Home& largeHome() {
    static Home large(true);
    return large;
}

void LargeSettings(benchmark::State& state) {
    Home empty;
    Home& large = largeHome();
    std::vector<double> withLarge, withEmpty, parse, floor;
    std::vector<bench::BareStep> steps;
    for (auto _ : state) {
        empty.reset();
        large.reset();
        {
            Child program(programArgs(), empty.dir.path);
            withEmpty.push_back(program.waitFor("window: first paint"));
        }
        {
            Child program(programArgs(), large.dir.path);
            withLarge.push_back(program.waitFor("window: first paint"));
        }
        const auto start = Clock::now();
        if (bench::bareParseAndConvert(large.settings / MacroLibrary::kFileName,
                                       large.settings / BindingTable::kFileName, steps) == 0)
            state.SkipWithError("the large files cannot be parsed");
        parse.push_back(msSince(start));
        floor.push_back(withEmpty.back() + parse.back());
    }
    if (anyFailed(withLarge) || anyFailed(withEmpty))
        state.SkipWithError("the program did not show its window");
    state.counters["empty_ms_p50"] = median(withEmpty);
    state.counters["bare_parse_ms_p50"] = median(parse);
    report(state, "large_ms", withLarge, floor);
}
BENCHMARK(LargeSettings)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (std::getenv("DISPLAY") == nullptr && std::getenv("QT_QPA_PLATFORM") == nullptr)
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    benchmark::Initialize(&argc, argv);
    largeHome();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
