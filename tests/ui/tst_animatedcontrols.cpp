// The animated tab control and animated image, with the animation clock driven by hand: frame
// times, held and skipped frames, automatic plays, and a clock that stops when nothing animates.
#include "support/ToolkitFixture.h"
#include "ui/controls/SAnimImg.h"
#include "ui/controls/STabCtrl2.h"
#include "ui/toolkit/ControlFinder.h"
#include "ui/toolkit/LanguagePackTranslator.h"

#include <QtTest>

using namespace keylume::ui;
using namespace keylume::ui::test;

namespace {

// Advances the hand-driven clock n times; n of zero does nothing, which the timelines rely on when
// their first step is at tick 0.
void ticks(AnimationClock& clock, int n) {
    for (int i = 0; i < n; ++i)
        clock.tick();
}

// Sends the enter or leave event straight to the widget, so hover state changes without moving a
// real pointer.
void hover(QWidget& w, bool on) {
    if (on) {
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QCoreApplication::sendEvent(&w, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(&w, &leave);
    }
}

// A shown tab control with two animated pages: in skin "four" (4 frames), out skin "rgb"
// (3 frames), icons from "eight".
struct Tabs {
    // Passing icons as false leaves the control without an icon skin. The control is shown at a
    // fixed size so that its headers have geometry.
    explicit Tabs(ToolkitFixture& tk, bool icons = true) : tabs(tk.context) {
        for (int i = 0; i < 2; ++i) {
            auto* page = new STabPage2;
            page->setInSkin(tk.resources.skin("four"));
            page->setOutSkin(tk.resources.skin("rgb"));
            tabs.addTab(page, QString("Page %1").arg(i));
        }
        if (icons)
            tabs.setIconSkin(tk.resources.skin("eight"));
        tabs.resize(400, 200);
        tabs.show();
    }
    // Dereferences without a check, so i must be 0 or 1.
    STabPage2& page(int i) { return *tabs.page(i); }
    STabCtrl2 tabs;
};

} // namespace

class AnimatedControlsTest : public QObject {
    Q_OBJECT
private slots:
    void headerPlaysInThenHoldsItsLastFrame() {
        ToolkitFixture tk;
        Tabs t(tk);
        const Skin* in = t.page(0).inSkin();
        // Every timeline here takes one tick as 10 ms: frame 1 appears after 5 ticks, which is 50
        // ms.
        t.tabs.headerHovered(0);
        QVERIFY(tk.clock.isRunning());
        // Frame k is shown from 50k ms on; the last (3) stays.
        const QList<QPair<int, int>> timeline = {{0, 0}, {4, 0}, {5, 1}, {10, 2}, {15, 3}, {40, 3}};
        int done = 0;
        for (auto [at, frame] : timeline) {
            ticks(tk.clock, at - done);
            done = at;
            QCOMPARE(t.tabs.iconShown(0), std::make_pair(in, frame));
        }
        QVERIFY(!tk.clock.isRunning()); // holding the last frame needs no ticks
        QCOMPARE(t.page(1).animationState(), STabPage2::Idle);
        QCOMPARE(t.tabs.iconShown(1), std::make_pair(t.tabs.iconSkin(), 1));
    }

    // The out skin has three frames. After leaving, frame 0 lasts 5 ticks and frame 1 lasts 5
    // more. On the 10th tick the page goes Idle without ever showing frame 2, and the clock stops.
    void leavingShowsAllButTheLastOutFrameThenTheUsualIcon() {
        ToolkitFixture tk;
        Tabs t(tk);
        const Skin* out = t.page(1).outSkin();
        t.tabs.headerHovered(1);
        ticks(tk.clock, 2);
        t.tabs.headerLeft(1);
        QCOMPARE(t.tabs.iconShown(1), std::make_pair(out, 0));
        ticks(tk.clock, 4);
        QCOMPARE(t.tabs.iconShown(1), std::make_pair(out, 0));
        ticks(tk.clock, 1);
        QCOMPARE(t.tabs.iconShown(1), std::make_pair(out, 1));
        ticks(tk.clock, 4);
        QVERIFY(tk.clock.isRunning());
        ticks(tk.clock, 1);
        QCOMPARE(t.page(1).animationState(), STabPage2::Idle); // frame 2 is never shown
        QCOMPARE(t.tabs.iconShown(1), std::make_pair(t.tabs.iconSkin(), 1));
        QVERIFY(!tk.clock.isRunning());
    }

    void enteringAgainRestartsFromFrameZero() {
        ToolkitFixture tk;
        Tabs t(tk);
        t.tabs.headerHovered(0);
        // 12 ticks is 120 ms, which is past the 100 ms start of frame 2.
        ticks(tk.clock, 12);
        QCOMPARE(t.page(0).frame(), 2);
        t.tabs.headerLeft(0);
        ticks(tk.clock, 5);
        // A new hover resets a running out play to In, frame 0, with the full 50 ms countdown.
        t.tabs.headerHovered(0);
        QCOMPARE(t.page(0).animationState(), STabPage2::In);
        QCOMPARE(t.page(0).frame(), 0);
        QCOMPARE(t.page(0).countdown(), 50);
    }

    // With no icon skin the animation state still advances: 5 ticks reach frame 1. The icon
    // rectangle is empty, though, and no skin is reported as shown.
    void withoutIconSkinNoFramesAreDrawn() {
        ToolkitFixture tk;
        Tabs t(tk, false);
        t.tabs.headerHovered(0);
        ticks(tk.clock, 5);
        QCOMPARE(t.page(0).frame(), 1); // the animation runs ...
        QVERIFY(t.tabs.iconRect(0).isEmpty());
        QCOMPARE(t.tabs.iconShown(0).first, nullptr); // ... but nothing is drawn
    }

    void mouseOverTheHeadersDrivesTheAnimations() {
        ToolkitFixture tk;
        Tabs t(tk);
        // The real mouse path needs a mapped window; QTRY_COMPARE then waits for the hover events
        // to be delivered.
        QVERIFY(QTest::qWaitForWindowExposed(&t.tabs));
        QTabBar* bar = t.tabs.tabBar();
        QTest::mouseMove(bar, bar->tabRect(1).center());
        QTRY_COMPARE(t.page(1).animationState(), STabPage2::In);
        // Moving from header 1 to header 0 starts page 0's in play and turns page 1's play to out.
        QTest::mouseMove(bar, bar->tabRect(0).center());
        QTRY_COMPARE(t.page(0).animationState(), STabPage2::In);
        QCOMPARE(t.page(1).animationState(), STabPage2::Out);
    }

    // Loads the "tabs" layout from the test package. Only Page2 children become pages, so there
    // are two.
    void layoutMakesPagesOnlyOfPage2Children() {
        ToolkitFixture tk;
        auto root = tk.load("tabs");
        QVERIFY(root);
        ControlFinder find(*root);
        auto* tabs = find.control<QTabWidget>("tab_macro_mode_selection");
        QVERIFY(tabs);
        // The id comes from the real control name table in realControlIds, not from a table made
        // up for the test.
        QCOMPARE(controlIdOf(*tabs), std::optional<quint32>(65564));
        QCOMPARE(tabs->count(), 2);
        QCOMPARE(tabs->tabText(0), QString("Macro"));
        QCOMPARE(tabs->tabText(1), QString("Single key"));
        auto* tabs2 = static_cast<STabCtrl2*>(tabs);
        QVERIFY(tabs2->page(0)->inSkin() && tabs2->page(0)->outSkin());
        QCOMPARE(tabs2->page(1)->iconIndex(), 5);
        QCOMPARE(tabs2->iconShown(1), std::make_pair(tabs2->iconSkin(), 5));
        // The icon sits 8 px right of and 10 px below its header's top-left corner.
        QCOMPARE(tabs2->iconRect(0).topLeft(),
                 tabs->tabBar()->tabRect(0).topLeft() + QPoint(8, 10));

        // The header background is under the headers (state 0 of "rgb": red).
        tabs->resize(500, 200);
        const QImage bar = tabs->tabBar()->grab().toImage();
        QCOMPARE(bar.pixelColor(bar.width() - 2, 2), QColor(Qt::red));

        auto* logo = find.control<SAnimImg>("logo");
        QVERIFY(logo);
        // 16x16 is the size reported for the logo's skin. An autorun play is pending before any
        // tick.
        QCOMPARE(logo->sizeHint(), QSize(16, 16));
        QVERIFY(logo->autorunPending());
    }

    void pageTitlesFollowALanguageSwitch() {
        ToolkitFixture tk;
        auto root = tk.load("tabs");
        auto* tabs = ControlFinder(*root).control<QTabWidget>("tab_macro_mode_selection");
        LanguagePackTranslator cn;
        // The pack holds a translation for "Macro" in context "TabsWindow" only.
        QVERIFY(cn.loadPack(R"(<t><language name="cn"><context name="TabsWindow">
            <item src="Macro" tr="宏"/></context></language></t>)"));
        QCoreApplication::installTranslator(&cn);
        // Titles change after the translator change is delivered as an event, hence QTRY. "Single
        // key" has no entry, so it stays in English throughout.
        QTRY_COMPARE(tabs->tabText(0), QString::fromUtf8("宏"));
        QCoreApplication::removeTranslator(&cn);
        QTRY_COMPARE(tabs->tabText(0), QString("Macro"));
        QCOMPARE(tabs->tabText(1), QString("Single key"));
    }

    void autorunPlaysThenPausesAndPlaysAgain() {
        // autorun 2 s, a four-frame "ani_in", interval 100 ms.
        ToolkitFixture tk;
        SAnimImg img(tk.context);
        img.setInSkin(tk.resources.skin("four"));
        img.setInterval(100);
        img.setAutorun(2);
        img.show();
        const Skin* in = tk.resources.skin("four").get();
        QVERIFY(tk.clock.isRunning());
        struct Step {
            int tick;
            SAnimImg::State state;
            int frame;
        };
        // Trace at 10 ms per tick: the 2 s wait is 200 ticks, so play starts at tick 200. At 100
        // ms per frame the frames change at 210, 220 and 230. At 240 the play ends in Idle with
        // frame() at 4, while the still frame 0 is drawn. Another 200-tick wait starts the next
        // play at 440.
        const QList<Step> timeline = {
            {199, SAnimImg::Idle, 0}, {200, SAnimImg::In, 0},   {209, SAnimImg::In, 0},
            {210, SAnimImg::In, 1},   {220, SAnimImg::In, 2},   {230, SAnimImg::In, 3},
            {239, SAnimImg::In, 3},   {240, SAnimImg::Idle, 4}, {439, SAnimImg::Idle, 4},
            {440, SAnimImg::In, 0},   {450, SAnimImg::In, 1}};
        int done = 0;
        for (const Step& s : timeline) {
            ticks(tk.clock, s.tick - done);
            done = s.tick;
            QCOMPARE(img.animationState(), s.state);
            QCOMPARE(img.frame(), s.frame);
            if (s.state == SAnimImg::Idle)
                QCOMPARE(img.shown(), std::make_pair(in, 0)); // the still picture
            // Waiting for the next automatic play still needs ticks, so the clock never stops
            // here.
            QVERIFY(tk.clock.isRunning());
        }
    }

    void autorunZeroPlaysBackToBack() {
        ToolkitFixture tk;
        SAnimImg img(tk.context);
        img.setInSkin(tk.resources.skin("four"));
        // At 20 ms a frame each frame lasts 2 ticks, so four frames take 8 ticks.
        img.setInterval(20);
        img.setAutorun(0);
        ticks(tk.clock, 1);
        QCOMPARE(img.animationState(), SAnimImg::In);
        ticks(tk.clock, 8); // four frames of 20 ms
        QCOMPARE(img.animationState(), SAnimImg::Idle);
        QCOMPARE(img.frame(), 0);
        // With autorun 0 the very next tick starts another play, with no pause.
        ticks(tk.clock, 1);
        QCOMPARE(img.animationState(), SAnimImg::In);
    }

    void leavingBeforeTheEndFinishesInThenPlaysOut() {
        ToolkitFixture tk;
        SAnimImg img(tk.context);
        img.setInSkin(tk.resources.skin("four"));
        img.setOutSkin(tk.resources.skin("rgb"));
        img.setInterval(50);
        img.show();
        hover(img, true);
        ticks(tk.clock, 5);
        QCOMPARE(img.frame(), 1);
        // Leaving does not cut the in play short, and the hover count drops back to 0.
        hover(img, false);
        QCOMPARE(img.hoverCount(), 0);
        ticks(tk.clock, 10);
        QCOMPARE(img.animationState(), SAnimImg::In);
        QCOMPARE(img.frame(), 3);
        // 20 ticks in all, which is four 50 ms frames: "ani_in" ends and "ani_out" begins at frame
        // 0.
        ticks(tk.clock, 5); // the end of "ani_in": "ani_out" starts
        QCOMPARE(img.animationState(), SAnimImg::Out);
        QCOMPARE(img.frame(), 0);
        ticks(tk.clock, 10);
        QCOMPARE(img.frame(), 2);
        // Three out frames take 15 ticks, after which the image is Idle and the clock stops.
        ticks(tk.clock, 5);
        QCOMPARE(img.animationState(), SAnimImg::Idle);
        QVERIFY(!tk.clock.isRunning());
    }

    void hoveredImageHoldsItsLastFrameWithoutTicks() {
        ToolkitFixture tk;
        SAnimImg img(tk.context);
        img.setInSkin(tk.resources.skin("four"));
        img.setOutSkin(tk.resources.skin("rgb"));
        img.show();
        hover(img, true);
        // No interval is set, yet frames still change every 5 ticks: 15 ticks reach frame 3.
        ticks(tk.clock, 15);
        QCOMPARE(img.frame(), 3);
        QVERIFY(!tk.clock.isRunning());
        hover(img, false);
        // Leaving needs ticks again, for the out play.
        QVERIFY(tk.clock.isRunning());
        ticks(tk.clock, 5);
        QCOMPARE(img.animationState(), SAnimImg::Out);
    }

    void hiddenImageWaitsWithoutTicks() {
        ToolkitFixture tk;
        SAnimImg img(tk.context);
        img.setInSkin(tk.resources.skin("four"));
        // Autorun of 1 s is 100 ticks.
        img.setAutorun(1);
        QVERIFY(tk.clock.isRunning());
        ticks(tk.clock, 1);
        // A hidden image stops asking for ticks, so the clock stops.
        QVERIFY(!tk.clock.isRunning()); // never shown: the automatic play waits
        img.show();
        QVERIFY(tk.clock.isRunning());
        // One tick before show and 99 after make 100 ticks, which is 1 s, and the play has
        // started.
        ticks(tk.clock, 99);
        QCOMPARE(img.animationState(), SAnimImg::In);
    }

    void imageWithoutSkinsIsEmptyAndIdle() {
        ToolkitFixture tk;
        SAnimImg img(tk.context);
        img.show();
        // With no skin there is nothing to size, and hovering neither draws a frame nor starts the
        // clock.
        QCOMPARE(img.sizeHint(), QSize(0, 0));
        hover(img, true);
        ticks(tk.clock, 1);
        QCOMPARE(img.shown().first, nullptr);
        QVERIFY(!tk.clock.isRunning());
    }

    void controlsLeaveTheClockWhenDestroyed() {
        ToolkitFixture tk;
        {
            SAnimImg img(tk.context);
            STabCtrl2 tabs(tk.context);
            // Each control joins the clock when it is built and leaves it when destroyed, so the
            // count returns to 0 once the scope ends.
            QCOMPARE(tk.clock.clientCount(), size_t(2));
        }
        QCOMPARE(tk.clock.clientCount(), size_t(0));
    }
};

QTEST_MAIN(AnimatedControlsTest)
#include "tst_animatedcontrols.moc"
