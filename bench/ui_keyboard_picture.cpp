// The keyboard picture under a moving mouse: each move repaints only the keys whose hover state
// changed. Baseline, in the same run: the same move followed by a repaint of the whole control,
// which is what redrawing the control on every move costs.

#include "ui/controls/CoordButtonImage.h"

#include <QApplication>
#include <QMouseEvent>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

using namespace keylume::ui;

namespace {

const std::filesystem::path kUires = std::filesystem::path(KEYLUME_SOURCE_DIR) / "uires";

std::unique_ptr<CoordButtonImage> shownPicture() {
    auto picture = std::make_unique<CoordButtonImage>();
    const auto image = [](const char* name) {
        return QImage(QString::fromStdString((kUires / "image" / name).string()));
    };
    picture->setBackground(image("keyboard_bg@2x.png"));
    picture->setHoverImage(image("keyboard_hover@2x.png"));
    picture->setCheckedImage(image("keyboard_checked@2x.png"));
    picture->loadPositions(kUires / "xml/keyboard_ansi104.xml");
    picture->setKeyChecked(0x39, true);
    picture->setKeyChecked(0x3E, true);
    picture->resize(picture->sizeHint());
    picture->show();
    QApplication::processEvents();
    return picture;
}

void moveTo(CoordButtonImage& picture, QPointF at) {
    QMouseEvent move(QEvent::MouseMove, at, picture.mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&picture, &move);
}

// Moves back and forth across the keys of the letter rows, one key per move.
void run(benchmark::State& state, bool wholeControl) {
    auto picture = shownPicture();
    std::vector<QPointF> points;
    for (int i = 0; i < static_cast<int>(picture->keys().size()); ++i)
        points.push_back(picture->keyRect(i).center());
    size_t next = 0;
    for (auto _ : state) {
        moveTo(*picture, points[next++ % points.size()]);
        if (wholeControl)
            picture->update();
        QApplication::processEvents();
    }
}

void BM_MoveRepaintsChangedKeys(benchmark::State& state) {
    run(state, false);
}
void BM_Baseline_MoveRepaintsWholeControl(benchmark::State& state) {
    run(state, true);
}

BENCHMARK(BM_MoveRepaintsChangedKeys);
BENCHMARK(BM_Baseline_MoveRepaintsWholeControl);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
