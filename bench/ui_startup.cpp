// Start-up as a user sees it: the window program (--simulate) started in a fresh process each
// time, beside two floors started in turn in the same run: a minimal Qt program that shows one
// window of the same size (minimal_qt_window), and the same window showing a label ("text"),
// which pays Qt's first text measurement as any window with text does. All say when their window
// first painted ("window: first paint" on standard output; the window program with --trace,
// which also says "panel: first paint" for the simulated keyboard's window that follows).
// - FirstContent: exec until the main window's content is drawn, and until the panel's is.
// - ResidentMemory: the resident memory once both windows have painted and a settling time
//   has passed; the floors' after their first paint and the same settling time.
// - MainWindowAlone: this program run again as a child that shows the main window alone over the
//   simulated keyboard (as the program builds it, without the panel): its resident memory once
//   settled, then the first open of the binding dialog (a click on a key until the dialog has
//   painted; the goal is 50 ms), beside the floors' memory and first paint.
// - LargeSettings: exec until the main window's content is drawn with the largest settings files
//   (support/BigSettings.h), beside the same with empty settings plus the bare parse of those
//   files in this process.
// Qt's platform is the caller's (run it under xvfb-run for the real X path); offscreen when there
// is no display.

#include "support/BigSettings.h"
#include "support/SimulatedProgram.h"
#include "ui/controls/CoordButtonImage.h"
#include "ui/macro/DialogSeams.h"
#include "ui/main/CMainDlg.h"
#include "ui/main/WindowToolkit.h"
#include "ui/toolkit/Theme.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMouseEvent>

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
        for (std::string got; readLine(got);)
            if (got == line)
                return msSince(start_);
        return -1;
    }

    // The number after "name: " on the next line that starts so; -1 as waitFor.
    double valueOf(const std::string& name) {
        const std::string prefix = name + ": ";
        for (std::string got; readLine(got);)
            if (got.compare(0, prefix.size(), prefix) == 0)
                return std::atof(got.c_str() + prefix.size());
        return -1;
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
    bool readLine(std::string& line) {
        for (;;) {
            if (const size_t end = buffer_.find('\n'); end != std::string::npos) {
                line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return true;
            }
            pollfd p{out_, POLLIN, 0};
            if (out_ < 0 || ::poll(&p, 1, kLineTimeoutMs) <= 0)
                return false;
            char chunk[4096];
            const ssize_t n = ::read(out_, chunk, sizeof chunk);
            if (n <= 0)
                return false;
            buffer_.append(chunk, size_t(n));
        }
    }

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

std::vector<std::string> textArgs() {
    return {KEYLUME_MINIMAL_QT, "--text"};
}

constexpr const char* kWindowChild = "--main-window-alone";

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

// As report, beside both floors: the window without text and the window with a label.
void report(benchmark::State& state, const std::string& name, const std::vector<double>& samples,
            const std::vector<double>& floor, const std::vector<double>& textFloor) {
    report(state, name, samples, floor);
    const double value = median(samples), base = median(textFloor);
    state.counters[name + "_text_floor_p50"] = base;
    state.counters[name + "_text_ratio"] = base > 0 ? value / base : 0;
}

// A floor program's first paint, and (settle) its resident memory a settling time later.
struct FloorRun {
    double firstPaintMs = -1;
    double residentMiB = -1;
};

FloorRun runFloor(const std::vector<std::string>& args, const fs::path& home, bool settle) {
    Child floor(args, home);
    FloorRun run;
    run.firstPaintMs = floor.waitFor("window: first paint");
    if (settle && run.firstPaintMs >= 0) {
        std::this_thread::sleep_for(kSettle);
        run.residentMiB = floor.residentMiB();
    }
    return run;
}

bool anyFailed(const std::vector<double>& samples) {
    return samples.empty() || *std::min_element(samples.begin(), samples.end()) < 0;
}

void FirstContent(benchmark::State& state) {
    Home home;
    std::vector<double> window, panel, minimal, text;
    for (auto _ : state) {
        minimal.push_back(runFloor(minimalArgs(), home.dir.path, false).firstPaintMs);
        text.push_back(runFloor(textArgs(), home.dir.path, false).firstPaintMs);
        home.reset();
        Child program(programArgs(), home.dir.path);
        window.push_back(program.waitFor("window: first paint"));
        panel.push_back(program.waitFor("panel: first paint"));
    }
    if (anyFailed(window) || anyFailed(panel) || anyFailed(minimal) || anyFailed(text))
        state.SkipWithError("a program did not show its window");
    report(state, "window_ms", window, minimal, text);
    report(state, "panel_ms", panel, minimal, text);
}
BENCHMARK(FirstContent)->Iterations(9)->Unit(benchmark::kMillisecond);

void ResidentMemory(benchmark::State& state) {
    Home home;
    std::vector<double> program, minimal, text;
    for (auto _ : state) {
        minimal.push_back(runFloor(minimalArgs(), home.dir.path, true).residentMiB);
        text.push_back(runFloor(textArgs(), home.dir.path, true).residentMiB);
        home.reset();
        Child child(programArgs(), home.dir.path);
        if (child.waitFor("panel: first paint") >= 0) {
            std::this_thread::sleep_for(kSettle);
            program.push_back(child.residentMiB());
        }
    }
    if (anyFailed(program) || anyFailed(minimal) || anyFailed(text))
        state.SkipWithError("a program did not show its window");
    report(state, "with_panel_MiB", program, minimal, text);
}
BENCHMARK(ResidentMemory)->Iterations(5)->Unit(benchmark::kMillisecond);

void MainWindowAlone(benchmark::State& state) {
    Home home;
    std::vector<double> resident, dialog, minimal, text, minimalPaint, textPaint;
    for (auto _ : state) {
        const FloorRun bare = runFloor(minimalArgs(), home.dir.path, true);
        const FloorRun label = runFloor(textArgs(), home.dir.path, true);
        minimal.push_back(bare.residentMiB);
        text.push_back(label.residentMiB);
        minimalPaint.push_back(bare.firstPaintMs);
        textPaint.push_back(label.firstPaintMs);
        Child child({"/proc/self/exe", kWindowChild}, home.dir.path);
        if (child.waitFor("window: settled") < 0) {
            resident.push_back(-1);
            continue;
        }
        resident.push_back(child.residentMiB());
        dialog.push_back(child.valueOf("dialog_ms"));
    }
    if (anyFailed(resident) || anyFailed(dialog) || anyFailed(minimal) || anyFailed(text))
        state.SkipWithError("a program did not show its window or the dialog");
    report(state, "settled_MiB", resident, minimal, text);
    // The dialog's first open beside each floor's whole start to its first paint.
    report(state, "dialog_first_open_ms", dialog, minimalPaint, textPaint);
}
BENCHMARK(MainWindowAlone)->Iterations(5)->Unit(benchmark::kMillisecond);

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

// Runs the loop until the widget has painted once.
void waitForPaint(QWidget& widget) {
    struct Filter : QObject {
        bool painted = false;
        bool eventFilter(QObject*, QEvent* event) override {
            painted = painted || event->type() == QEvent::Paint;
            return false;
        }
    } filter;
    widget.installEventFilter(&filter);
    while (!filter.painted)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    widget.removeEventFilter(&filter);
}

// Shows the dialog, says how long it took from the click to its first paint, and cancels it.
struct TimedRunner : ui::IDialogRunner {
    QElapsedTimer sinceClick;
    double firstOpenMs = -1;
    int run(QDialog& dialog) override {
        dialog.show();
        waitForPaint(dialog);
        firstOpenMs = double(sinceClick.nsecsElapsed()) / 1e6;
        dialog.hide();
        return QDialog::Rejected;
    }
};

// The child of MainWindowAlone: the main window as the program builds it, shown; "window:
// settled" once settled (the keyboard picture's full pictures let go), then "dialog_ms: N".
int mainWindowAlone(int argc, char** argv) {
    QApplication app(argc, argv);
    // As the program: the look first, then the layout.
    auto toolkit = ui::WindowToolkit::open(KEYLUME_SOURCE_DIR);
    if (!toolkit)
        return 1;
    ui::applyTheme(app, toolkit->resources());
    QWidget* form = toolkit->loadLayout("XML_MAINWND");
    if (!form)
        return 1;
    bench::SimulatedProgram program;
    TimedRunner runner;
    ui::CMainDlg::Environment env;
    env.platform = program.platform.get();
    env.registry = &program.registry;
    env.messages = &program.messages;
    env.resources = &toolkit->resources();
    env.toolkit = toolkit.get();
    env.dialogRunner = &runner;
    ui::CMainDlg window(form, env);
    if (!window.initialise())
        return 1;
    window.show();
    waitForPaint(window);
    toolkit->resources().forgetPictures();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < kSettle.count())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    std::puts("window: settled");
    std::fflush(stdout);
    // A click on the first key opens its binding dialog.
    auto* picture = window.findChild<ui::CoordButtonImage*>("img_keyboard");
    if (!picture || picture->keys().empty())
        return 1;
    const QPointF at = picture->keyRect(0).center();
    const QPointF global = picture->mapToGlobal(at);
    runner.sinceClick.start();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, at, global, Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(picture, &event);
    }
    std::printf("dialog_ms: %f\n", runner.firstOpenMs);
    std::fflush(stdout);
    return runner.firstOpenMs < 0 ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    if (std::getenv("DISPLAY") == nullptr && std::getenv("QT_QPA_PLATFORM") == nullptr)
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (argc == 2 && std::strcmp(argv[1], kWindowChild) == 0)
        return mainWindowAlone(argc, argv);
    benchmark::Initialize(&argc, argv);
    largeHome();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
