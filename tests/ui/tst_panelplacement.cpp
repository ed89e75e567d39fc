// The simulated keyboard's panel goes beside or below the main window where the screen allows,
// else where the two overlap least, and both stay on the screen.

#include "ui/sim/PanelPlacement.h"

#include <QtTest>

using keylume::ui::PanelPlacement;
using keylume::ui::placePanel;

class PanelPlacementTest : public QObject {
    Q_OBJECT
private slots:
    void placesOnTheScreen_data() {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QRect>("window");
        QTest::addColumn<QSize>("panel");
        QTest::addColumn<QPoint>("windowAt");
        QTest::addColumn<QPoint>("panelAt");
        const QRect fullHd(0, 0, 1920, 1040); // 1920×1080 less a task bar
        // Beside takes 1120 + 12 + 760 = 1892 of the 1920 width, so the pair is centred from (1920
        // - 1892) / 2 = 14. The panel then starts at 14 + 1120 + 12 = 1146, and the window's y of
        // 180 is kept.
        QTest::newRow("side by side, centred together")
            << fullHd << QRect(400, 180, 1120, 680) << QSize(760, 520) << QPoint(14, 180)
            << QPoint(1146, 180);
        // The window's bottom, 900 + 680 = 1580, passes 1040, so both move up to 1040 - 680 = 360.
        QTest::newRow("side by side, moved up to fit")
            << fullHd << QRect(400, 900, 1120, 680) << QSize(760, 520) << QPoint(14, 360)
            << QPoint(1146, 360);
        // These are the same sums offset by the area's left edge: 1920 + 14 = 1934 and 1934 + 1132
        // = 3066.
        QTest::newRow("on a second screen")
            << QRect(1920, 0, 1920, 1080) << QRect(2300, 100, 1120, 680) << QSize(760, 520)
            << QPoint(1934, 100) << QPoint(3066, 100);
        // 1120 + 12 + 900 passes 1280, so the panel goes below. 680 + 12 + 300 = 992 of 1024
        // leaves 16 above, which puts the panel at 16 + 692 = 708, with the window's x of 100 kept
        // for both.
        QTest::newRow("below, too wide to go beside")
            << QRect(0, 0, 1280, 1024) << QRect(100, 50, 1120, 680) << QSize(900, 300)
            << QPoint(100, 16) << QPoint(100, 708);
        // At x 300 the window would end at 1420, so both are pulled in to 1280 - 1120 = 160.
        QTest::newRow("below, kept on the screen")
            << QRect(0, 0, 1280, 1024) << QRect(300, 50, 1120, 680) << QSize(900, 300)
            << QPoint(160, 16) << QPoint(160, 708);
        // Neither 2032 wide nor 1052 high fits. The window takes the top left and the panel the
        // bottom right at 1920 - 900, 1040 - 360, where its top only meets the window's bottom
        // edge.
        QTest::newRow("neither: opposite corners, no overlap left")
            << fullHd << QRect(400, 180, 1120, 680) << QSize(900, 360) << QPoint(0, 0)
            << QPoint(1020, 680);
        // The corner panel at 1024 - 900, 768 - 500 still overlaps the window by 836 x 332, the
        // least there is.
        QTest::newRow("neither: opposite corners, least overlap")
            << QRect(0, 0, 1024, 768) << QRect(30, 40, 960, 600) << QSize(900, 500) << QPoint(0, 0)
            << QPoint(124, 268);
        // At the bottom right corner it would start at -200, -100, so it is held at the area's top
        // left instead.
        QTest::newRow("a panel larger than the screen keeps its top left on it")
            << QRect(0, 0, 800, 600) << QRect(0, 0, 960, 600) << QSize(1000, 700) << QPoint(0, 0)
            << QPoint(0, 0);
    }
    void placesOnTheScreen() {
        QFETCH(QRect, area);
        QFETCH(QRect, window);
        QFETCH(QSize, panel);
        QFETCH(QPoint, windowAt);
        QFETCH(QPoint, panelAt);
        const PanelPlacement place = placePanel(area, window, panel);
        QCOMPARE(place.window, windowAt);
        QCOMPARE(place.panel, panelAt);
    }

    // A panel that can be narrowed (or made lower) goes beside (or below) the window rather than
    // over it: 1120 + 12 + 960 does not fit 1920, 1120 + 12 + 720 does.
    void narrowsOrLowersThePanelToFit_data() {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QSize>("least");
        QTest::addColumn<QPoint>("panelAt");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("apart");
        // The panel fills the width left beside the window, 1920 - 1132 = 788, which is no less
        // than the least of 720, and it keeps its height of 700.
        QTest::newRow("beside, narrowed") << QRect(0, 0, 1920, 1040) << QSize(720, 560)
                                          << QPoint(1132, 180) << QSize(788, 700) << true;
        // Below, the window rises to y 0 and the panel, starting at 680 + 12 = 692, is lowered to
        // 1300 - 692 = 608, which stays above the least of 560.
        QTest::newRow("below, lowered") << QRect(0, 0, 1280, 1300) << QSize(720, 560)
                                        << QPoint(0, 692) << QSize(960, 608) << true;
        // Even at its least, 680 + 12 + 560 = 1252 passes 1024, so the panel keeps 720 x 560 in
        // the corner and lies over the window.
        QTest::newRow("neither: the corner, at its least")
            << QRect(0, 0, 1280, 1024) << QSize(720, 560) << QPoint(560, 464) << QSize(720, 560)
            << false;
    }
    void narrowsOrLowersThePanelToFit() {
        QFETCH(QRect, area);
        QFETCH(QSize, least);
        QFETCH(QPoint, panelAt);
        QFETCH(QSize, size);
        QFETCH(bool, apart);
        const QRect window(0, 180, 1120, 680);
        const PanelPlacement place = placePanel(area, window, QSize(960, 700), least);
        QCOMPARE(place.panel, panelAt);
        QCOMPARE(place.panelSize, size);
        QCOMPARE(!QRect(place.window, window.size()).intersects(QRect(place.panel, size)), apart);
    }
};

QTEST_MAIN(PanelPlacementTest)
#include "tst_panelplacement.moc"
