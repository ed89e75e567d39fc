// The main window's costs, offscreen, against the simulated keyboard, each beside a plain Qt
// window measured in the same run:
// - FirstPaint: from loading the layout to the window's first paint (layout, controls, keyboard
//   service start, show). Baseline: a plain window with a label, a combo box and a slider.
// - PeakMemory: the peak resident memory of a process that shows the window, without the
//   simulated keyboard's panel (started as a child of this one, so each figure is a process of
//   its own), and its resident memory once settled (1.5 s after the first paint). Baseline: the
//   minimal Qt program that shows one window of the same size (minimal_qt_window), in a fresh
//   process too, and the same showing a label.
// - SliderSweepStall: the window thread's longest step while a slider is dragged across its whole
//   range and back (each step stores, saves the file and hands the light to the sender).
//   Baseline: the same sweep on a slider that nothing listens to.

#include "keyboard/LightingProfile.h"
#include "support/ResidentMemory.h"
#include "support/SimulatedProgram.h"
#include "ui/main/CMainDlg.h"
#include "ui/main/WindowToolkit.h"
#include "ui/toolkit/Theme.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace keylume;
using namespace keylume::ui;
namespace fs = std::filesystem;

namespace {

struct Window {
    std::unique_ptr<WindowToolkit> toolkit;
    std::unique_ptr<CMainDlg> dlg;
};

Window openWindow(bench::SimulatedProgram& program) {
    Window w;
    w.toolkit = WindowToolkit::open(KEYLUME_SOURCE_DIR);
    QWidget* form = w.toolkit ? w.toolkit->loadLayout("XML_MAINWND") : nullptr;
    if (!form)
        std::abort();
    CMainDlg::Environment env;
    env.platform = program.platform.get();
    env.registry = &program.registry;
    env.messages = &program.messages;
    env.resources = &w.toolkit->resources();
    w.dlg = std::make_unique<CMainDlg>(form, env);
    if (!w.dlg->initialise())
        std::abort();
    return w;
}

std::unique_ptr<QWidget> plainWindow() {
    auto w = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(w.get());
    layout->addWidget(new QLabel("Keylume"));
    auto* combo = new QComboBox;
    combo->addItems({"Static", "Sweep", "Breathing"});
    layout->addWidget(combo);
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setRange(0, 5);
    layout->addWidget(slider);
    w->resize(1120, 680);
    return w;
}

// Waits for the first paint of a window that is about to be shown.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(QWidget* w) : w_(w) { w->installEventFilter(this); }
    bool seen = false;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o == w_ && e->type() == QEvent::Paint)
            seen = true;
        return false;
    }
    void wait() {
        while (!seen)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

private:
    QWidget* w_;
};

void BM_FirstPaint_MainWindow(benchmark::State& state) {
    for (auto _ : state) {
        bench::SimulatedProgram program;
        QElapsedTimer t;
        t.start();
        Window w = openWindow(program);
        FirstPaint paint(w.dlg.get());
        w.dlg->show();
        paint.wait();
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
    }
}
BENCHMARK(BM_FirstPaint_MainWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_FirstPaint_PlainWindow(benchmark::State& state) {
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        auto w = plainWindow();
        FirstPaint paint(w.get());
        w->show();
        paint.wait();
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
    }
}
BENCHMARK(BM_FirstPaint_PlainWindow)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

// A child's memory as it printed it (bench::printMemory) once settled: its peak and its resident
// memory then, in MB.
struct ChildMemory {
    double peakMb = -1;
    double settledMb = -1;
};

ChildMemory childMemory(const char* program, const std::vector<const char*>& args) {
    std::vector<char*> argv{const_cast<char*>(program)};
    for (const char* a : args)
        argv.push_back(const_cast<char*>(a));
    argv.push_back(nullptr);
    int out[2];
    if (::pipe(out) != 0)
        return {};
    pid_t pid = fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        execv(program, argv.data());
        _exit(127);
    }
    ::close(out[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, size_t(n));
    ::close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ChildMemory memory;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return memory;
    const auto mb = [&text](const std::string& name) {
        const auto at = text.find(name + ": ");
        return at == std::string::npos ? -1.0
                                       : std::atof(text.c_str() + at + name.size() + 2) / 1024.0;
    };
    memory.peakMb = mb("peak_kib");
    memory.settledMb = mb("resident_kib");
    return memory;
}

// The main window alone: its peak, and its resident memory once the start-up has settled (the
// keyboard picture lets go of its full pictures a second after it was drawn).
void BM_PeakMemory(benchmark::State& state) {
    ChildMemory window, minimal, text;
    for (auto _ : state) {
        window = childMemory("/proc/self/exe", {"--peak", "window"});
        minimal = childMemory(KEYLUME_MINIMAL_QT, {"--exit"});
        text = childMemory(KEYLUME_MINIMAL_QT, {"--exit", "--text"});
    }
    if (window.peakMb <= 0 || minimal.peakMb <= 0 || window.settledMb <= 0 ||
        minimal.settledMb <= 0)
        state.SkipWithError("a child failed");
    state.counters["main_window_MB"] = window.peakMb;
    state.counters["minimal_qt_MB"] = minimal.peakMb;
    state.counters["ratio"] = minimal.peakMb > 0 ? window.peakMb / minimal.peakMb : 0;
    state.counters["settled_main_window_MB"] = window.settledMb;
    state.counters["settled_minimal_qt_MB"] = minimal.settledMb;
    state.counters["settled_ratio"] =
        minimal.settledMb > 0 ? window.settledMb / minimal.settledMb : 0;
    // The same window showing a label: the fonts any window with text loads.
    state.counters["settled_text_qt_MB"] = text.settledMb;
    state.counters["settled_text_ratio"] =
        text.settledMb > 0 ? window.settledMb / text.settledMb : 0;
}
BENCHMARK(BM_PeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

// Drags the slider from its minimum to its maximum and back, one step per event loop turn;
// the longest step in microseconds.
double sweep(QSlider* slider) {
    double longest = 0;
    auto step = [&](int value) {
        QElapsedTimer t;
        t.start();
        slider->setValue(value);
        QCoreApplication::processEvents();
        longest = std::max(longest, t.nsecsElapsed() / 1e3);
    };
    for (int v = slider->minimum(); v <= slider->maximum(); ++v)
        step(v);
    for (int v = slider->maximum(); v >= slider->minimum(); --v)
        step(v);
    return longest;
}

void BM_SliderSweepStall(benchmark::State& state) {
    bench::SimulatedProgram program;
    program.registry.get<LightingProfile>().select(5);
    Window w = openWindow(program);
    w.dlg->show();
    auto* brightness = w.dlg->findChild<QSlider*>("bar_const_brightness_1");
    auto* side = w.dlg->findChild<QSlider*>("bar_side_brightness");
    auto plain = plainWindow();
    plain->show();
    auto* plainSlider = plain->findChild<QSlider*>();
    plainSlider->setRange(0, 7);
    QCoreApplication::processEvents();
    double window = 0, baseline = 0;
    for (auto _ : state) {
        window = std::max({window, sweep(brightness), sweep(side)});
        baseline = std::max(baseline, sweep(plainSlider));
    }
    state.counters["window_longest_step_ms"] = window / 1000;
    state.counters["plain_longest_step_ms"] = baseline / 1000;
}
BENCHMARK(BM_SliderSweepStall)->Iterations(20)->Unit(benchmark::kMillisecond);

int peakChild() {
    bench::SimulatedProgram program;
    Window w = openWindow(program);
    FirstPaint paint(w.dlg.get());
    w.dlg->show();
    paint.wait();
    // As the program does once its windows are built: the controls keep what they draw.
    w.toolkit->resources().forgetPictures();
    // Settled as the minimal program's --exit waits.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 1500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    bench::printMemory();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The program's look, for the window and the baseline alike.
    auto toolkit = WindowToolkit::open(KEYLUME_SOURCE_DIR);
    if (!toolkit)
        return 1;
    applyTheme(app, toolkit->resources());
    if (argc == 3 && std::strcmp(argv[1], "--peak") == 0)
        return peakChild();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
