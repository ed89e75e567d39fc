// The start-up benchmark's floors: the least a Qt program does to show one window of the main
// window's size, and with "--text" the same window showing a label (Qt's first text measurement
// and font set-up, which any window with text pays). It prints "window: first paint" once that
// window has painted, as the window program does with --trace, and runs until it is ended
// ("--exit": 1.5 s after it prints its memory (bench::printMemory) and ends, for a benchmark
// that reads its settled and peak memory).

#include "support/ResidentMemory.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <cstring>

namespace {

class Window : public QWidget {
public:
    explicit Window(bool exitAfterPaint) : exitAfterPaint_(exitAfterPaint) {}

protected:
    bool event(QEvent* event) override {
        const bool handled = QWidget::event(event);
        if (event->type() == QEvent::Paint && !painted_) {
            painted_ = true;
            // Queued, as the window program's line: after the frame is on its way.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    std::puts("window: first paint");
                    std::fflush(stdout);
                    if (exitAfterPaint_)
                        QTimer::singleShot(1500, qApp, [] {
                            keylume::bench::printMemory();
                            QCoreApplication::quit();
                        });
                },
                Qt::QueuedConnection);
        }
        return handled;
    }

private:
    const bool exitAfterPaint_;
    bool painted_ = false;
};

bool hasOption(int argc, char** argv, const char* option) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], option) == 0)
            return true;
    return false;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Window window(hasOption(argc, argv, "--exit"));
    if (hasOption(argc, argv, "--text")) {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(new QLabel(QStringLiteral("Keylume")));
    }
    window.resize(1120, 680);
    window.show();
    return app.exec();
}
