// Styled sliders show one tick per step, which the style sheet alone would leave out.

#include "ui/controls/SliderTicks.h"
#include "ui/toolkit/ResourcePackage.h"
#include "ui/toolkit/Theme.h"
#include "ui/toolkit/UiResources.h"

#include "support/ToolkitFixture.h"

#include <QApplication>
#include <QImage>
#include <QSlider>
#include <QtTest>

#include <algorithm>

using namespace keylume::ui;

namespace {

// Each colour channel may differ by up to 2 while alpha is ignored, which absorbs rounding in the
// blend and in drawing.
bool near(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) <= 2 && std::abs(qGreen(a) - qGreen(b)) <= 2 &&
           std::abs(qBlue(a) - qBlue(b)) <= 2;
}

// The most tick-coloured runs found in one row of the slider's picture. Ticks are drawn in the
// secondary text colour, which may be translucent: it is blended over the background.
int ticksShown(QSlider& slider) {
    const QImage image = slider.grab().toImage();
    // Pixel (0,0) is taken as the background that a translucent tick colour is drawn over.
    const QColor colour = slider.palette().color(QPalette::PlaceholderText);
    const QRgb background = image.pixel(0, 0);
    const auto blend = [&](int over, int under) {
        // This is a straight alpha blend, rounded to nearest. For example, a red of 200 at alpha
        // 0.5 over a background red of 100 gives 100 + 50 + 0.5 = 150.5, which becomes 150.
        return int(over * colour.alphaF() + under * (1 - colour.alphaF()) + 0.5);
    };
    const QRgb tick =
        qRgb(blend(colour.red(), qRed(background)), blend(colour.green(), qGreen(background)),
             blend(colour.blue(), qBlue(background)));
    int most = 0;
    for (int y = 0; y < image.height(); ++y) {
        int runs = 0;
        bool inRun = false;
        for (int x = 0; x < image.width(); ++x) {
            const bool on = near(image.pixel(x, y), tick);
            // A run is counted where an on pixel follows an off pixel or the row's start. For
            // example, off, on, on, off, on counts 2.
            runs += on && !inRun;
            inRun = on;
        }
        // The row with the most runs wins, so rows that cut through only part of a tick do not
        // lower the count.
        most = std::max(most, runs);
    }
    return most;
}

} // namespace

class SliderTicksTest : public QObject {
    Q_OBJECT
private slots:
    // The shipped theme is applied to the whole application before any slider exists; resources_
    // keeps what it was built from alive for the whole test.
    void initTestCase() {
        auto package = ResourcePackage::open(test::shippedPackageFolder());
        QVERIFY(package);
        resources_ = std::make_unique<UiResources>(*package);
        applyTheme(*qApp, *resources_);
    }

    void oneTickPerStep_data() {
        QTest::addColumn<int>("maximum");
        QTest::addColumn<bool>("ticks");
        QTest::newRow("brightness 0-5") << 5 << true;
        QTest::newRow("speed 0-2") << 2 << true;
        QTest::newRow("side level 0-7") << 7 << true;
        // This row does not call showSliderTicks, so no tick-coloured run may be found at all.
        QTest::newRow("style sheet alone") << 5 << false;
    }
    void oneTickPerStep() {
        QFETCH(int, maximum);
        QFETCH(bool, ticks);
        QSlider slider(Qt::Horizontal);
        slider.setRange(0, maximum);
        slider.setValue(1);
        slider.setTickPosition(QSlider::TicksBelow);
        slider.setTickInterval(1);
        slider.resize(240, slider.sizeHint().height());
        if (ticks)
            showSliderTicks(&slider);
        // A range of 0 to maximum has maximum + 1 steps. For example, 0 to 5 must show 6 ticks.
        QCOMPARE(ticksShown(slider), ticks ? maximum + 1 : 0);
    }

private:
    std::unique_ptr<UiResources> resources_;
};

QTEST_MAIN(SliderTicksTest)
#include "tst_sliderticks.moc"
