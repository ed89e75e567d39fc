// Toolkit services the windows call: the animation clock and the message box.
#include "support/ScriptedMessageBox.h"
#include "ui/toolkit/AnimationClock.h"
#include "ui/toolkit/MessageBox.h"

#include <QAbstractButton>
#include <QtTest>

using namespace keylume::ui;

namespace {

// Wants `left` more ticks, counting the ticks it got.
struct CountingClient : AnimationClient {
    // `left` is decremented before the comparison, so with left = 2 the first tick returns true (1
    // > 0) and the second false (0 > 0). A client left at 0 answers false on every tick and its
    // `left` goes negative.
    int left = 0;
    int ticks = 0;
    bool animationTick() override {
        ++ticks;
        return --left > 0;
    }
};

} // namespace

class ToolkitServicesTest : public QObject {
    Q_OBJECT
private slots:
    // The test expects the timer to run only while some client still wants ticks. A wake with no
    // clients, or with only idle ones, leaves it stopped; it stops once every client answers false
    // or once all clients are removed.
    void animationClockRunsOnlyWhileSomethingAnimates() {
        AnimationClock clock;
        CountingClient a, b;
        clock.wake();
        QVERIFY(!clock.isRunning()); // nobody to tick
        clock.add(&a);
        clock.add(&b);
        // Adding the same client again must leave the count at 2, so a duplicate never gets two
        // ticks.
        clock.add(&a); // once only
        QCOMPARE(clock.clientCount(), size_t(2));
        QVERIFY(!clock.isRunning()); // registered but idle: no timer

        a.left = 2;
        clock.wake();
        QVERIFY(clock.isRunning());
        // On the first tick a answers true (left 1) and b false, so the clock keeps running; on
        // the second tick a also answers false.
        clock.tick();
        QVERIFY(clock.isRunning());
        clock.tick();
        QVERIFY(!clock.isRunning()); // the last tick wanted no more
        QCOMPARE(a.ticks, 2);
        // b never asked for ticks yet got both, so each registered client is called on every tick
        // whatever it answered before.
        QCOMPARE(b.ticks, 2); // every client ticks on each tick

        b.left = 5;
        clock.wake();
        // b asked for five more ticks, but after its removal a tick must not reach it: its count
        // stays at 2.
        clock.remove(&b);
        clock.remove(&a);
        QVERIFY(!clock.isRunning()); // no clients left
        clock.tick();
        QCOMPARE(b.ticks, 2);
    }

    // press: a button to click, 0 for Escape, -1 for Enter.
    void qtMessageBoxGivesTheButtonChosen_data() {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("defaultButton");
        QTest::addColumn<int>("press");
        QTest::addColumn<int>("result");
        // The columns are ints, so the button flags are stored as int and cast back to
        // StandardButtons and StandardButton in the test.
        const int okCancel = int(QMessageBox::Ok | QMessageBox::Cancel);
        const int none = int(QMessageBox::NoButton);
        QTest::newRow("OK of OK/Cancel")
            << okCancel << none << int(QMessageBox::Ok) << int(QMessageBox::Ok);
        QTest::newRow("Cancel") << okCancel << none << int(QMessageBox::Cancel)
                                << int(QMessageBox::Cancel);
        // With OK/Cancel, Escape is expected to give Cancel; with OK alone, Escape gives OK.
        QTest::newRow("Escape means Cancel") << okCancel << none << 0 << int(QMessageBox::Cancel);
        QTest::newRow("Escape with OK only")
            << int(QMessageBox::Ok) << none << 0 << int(QMessageBox::Ok);
        QTest::newRow("Enter takes the Cancel default")
            << okCancel << int(QMessageBox::Cancel) << -1 << int(QMessageBox::Cancel);
        QTest::newRow("Enter takes the OK default")
            << okCancel << int(QMessageBox::Ok) << -1 << int(QMessageBox::Ok);
        // Cancel is named as the default but not offered, so Enter is expected to give the only
        // button, OK.
        QTest::newRow("a default not offered is ignored")
            << int(QMessageBox::Ok) << int(QMessageBox::Cancel) << -1 << int(QMessageBox::Ok);
    }
    void qtMessageBoxGivesTheButtonChosen() {
        QFETCH(int, buttons);
        QFETCH(int, defaultButton);
        QFETCH(int, press);
        QFETCH(int, result);
        QString caption, text;
        // ask() blocks in the modal box's event loop. This zero-delay timer runs inside that loop,
        // finds the box as the active modal widget, records its title and text, and then clicks or
        // types the chosen answer.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            caption = box->windowTitle();
            text = box->text();
            if (press > 0)
                box->button(QMessageBox::StandardButton(press))->click();
            else
                QTest::keyClick(box, press < 0 ? Qt::Key_Return : Qt::Key_Escape);
        });
        QtMessageBox boxes;
        QCOMPARE(int(boxes.ask(nullptr, "Warning", "Sure?", QMessageBox::StandardButtons(buttons),
                               QMessageBox::StandardButton(defaultButton))),
                 result);
        QCOMPARE(caption, QString("Warning"));
        QCOMPARE(text, QString("Sure?"));
    }

    void scriptedMessageBoxAnswersInOrder() {
        test::ScriptedMessageBox boxes;
        boxes.answers = {QMessageBox::Cancel};
        // The scripted box is used through the IMessageBox interface, as the windows would use it.
        IMessageBox& ask = boxes;
        QCOMPARE(ask.ask(nullptr, "Warning", "One", QMessageBox::Ok | QMessageBox::Cancel),
                 QMessageBox::Cancel);
        // Only one answer was scripted. The second question, offering OK alone, is expected to be
        // answered OK.
        QCOMPARE(ask.ask(nullptr, "Warning", "Two", QMessageBox::Ok), QMessageBox::Ok);
        QCOMPARE(boxes.asked.size(), 2);
        QCOMPARE(boxes.asked[1].text, QString("Two"));
    }

    // Runs after each test function and fails if a message box or any other top-level widget was
    // left behind.
    void cleanup() { QVERIFY(QApplication::topLevelWidgets().isEmpty()); }
};

QTEST_MAIN(ToolkitServicesTest)
#include "tst_toolkitservices.moc"
