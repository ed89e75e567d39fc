// The extended check, radio and edit controls: background state, eight-state icon, text offset,
// size from the skin, Enter as an event of its own, a click enabling a disabled edit.
#include "support/ToolkitFixture.h"
#include "ui/controls/SCheckBoxEx.h"
#include "ui/controls/SEditEx.h"
#include "ui/controls/SRadioBoxEx.h"

#include <QDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

using namespace keylume::ui;
using namespace keylume::ui::test;

namespace {

// grab() renders the widget off screen, so these checks need no shown window.
QColor pixel(QWidget& w, QPoint at) {
    return w.grab().toImage().pixelColor(at);
}

// Sends enter or leave straight to the widget, setting its hover state without moving the real
// cursor.
void hover(QWidget& w, bool on) {
    if (on) {
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QCoreApplication::sendEvent(&w, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(&w, &leave);
    }
}

} // namespace

class ExtendedControlsTest : public QObject {
    Q_OBJECT
private slots:
    // The background state is 2 for pressed, 1 for hover and 0 otherwise, and a checked button
    // shows 2 when idle; hover outranks checked, as the "checked, hover" row expects green.
    void backgroundStateFollowsPressHoverAndCheck_data() {
        QTest::addColumn<bool>("hovered");
        QTest::addColumn<bool>("pressed");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<QColor>("colour"); // rgb skin: state 0 red, 1 green, 2 blue
        QTest::newRow("idle") << false << false << false << QColor(Qt::red);
        QTest::newRow("hover") << true << false << false << QColor(Qt::green);
        QTest::newRow("pressed") << true << true << false << QColor(Qt::blue);
        QTest::newRow("checked, idle: last state") << false << false << true << QColor(Qt::blue);
        QTest::newRow("checked, hover") << true << false << true << QColor(Qt::green);
    }
    void backgroundStateFollowsPressHoverAndCheck() {
        QFETCH(bool, hovered);
        QFETCH(bool, pressed);
        QFETCH(bool, checked);
        QFETCH(QColor, colour);
        ToolkitFixture tk;
        for (QAbstractButton* b :
             std::initializer_list<QAbstractButton*>{new SCheckBoxEx, new SRadioBoxEx}) {
            // owner deletes each button at the end of its pass, also when a failing QCOMPARE
            // returns early.
            std::unique_ptr<QAbstractButton> owner(b);
            // setSkin is called through each concrete type, so the loop casts to the one it
            // created.
            if (auto* c = qobject_cast<SCheckBoxEx*>(b))
                c->setSkin(tk.resources.skin("rgb"));
            else
                static_cast<SRadioBoxEx*>(b)->setSkin(tk.resources.skin("rgb"));
            b->resize(40, 20);
            b->setChecked(checked);
            hover(*b, hovered);
            b->setDown(pressed);
            QCOMPARE(pixel(*b, QPoint(38, 18)), colour);
        }
    }

    // The icon index is 4 when checked, plus 3 for disabled, 2 for pressed, 1 for hover or 0:
    // "checked pressed" gives 4 + 2 = 6.
    void iconShowsTheEightStateIndex_data() {
        QTest::addColumn<bool>("checked");
        QTest::addColumn<bool>("hovered");
        QTest::addColumn<bool>("pressed");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("state");
        QTest::newRow("unchecked") << false << false << false << true << 0;
        QTest::newRow("unchecked hover") << false << true << false << true << 1;
        QTest::newRow("unchecked pressed") << false << true << true << true << 2;
        QTest::newRow("unchecked disabled") << false << false << false << false << 3;
        QTest::newRow("checked") << true << false << false << true << 4;
        QTest::newRow("checked hover") << true << true << false << true << 5;
        QTest::newRow("checked pressed") << true << true << true << true << 6;
        QTest::newRow("checked disabled") << true << false << false << false << 7;
    }
    void iconShowsTheEightStateIndex() {
        QFETCH(bool, checked);
        QFETCH(bool, hovered);
        QFETCH(bool, pressed);
        QFETCH(bool, enabled);
        QFETCH(int, state);
        ToolkitFixture tk;
        // Without a background skin, as a plain check box with its own icon.
        SCheckBoxEx box;
        box.setIconSkin(tk.resources.skin("eight")); // state i is blue (i + 1) * 16
        box.setIconPos(QPoint(4, 6));
        box.resize(60, 30);
        box.setChecked(checked);
        box.setEnabled(enabled);
        hover(box, hovered);
        box.setDown(pressed);
        // The sample sits 8 pixels into the 16-pixel icon from its position, at (12, 14); state 6
        // expects blue (6 + 1) × 16 = 112.
        QCOMPARE(pixel(box, QPoint(4 + 8, 6 + 8)), QColor(0, 0, (state + 1) * 16));
    }

    // The text starts after the icon: left = 0 + 4 + 16 + 2 = 22 and top = icon y 6 + offset 0,
    // leaving 78 × 24 of the 100 × 30 rectangle. With offset (2, 3) in a rectangle at (10, 10) the
    // corner becomes (10 + 22, 10 + 6 + 3) = (32, 19).
    void textIsMovedByIconAndOffsets() {
        ToolkitFixture tk;
        SRadioBoxEx radio;
        radio.setIconSkin(tk.resources.skin("eight")); // 16 pixels wide
        radio.setIconPos(QPoint(4, 6));
        radio.setTextOffset(2, 0);
        QCOMPARE(radio.look().textRect(QRect(0, 0, 100, 30)), QRect(22, 6, 78, 24));
        radio.setTextOffset(2, 3);
        QCOMPARE(radio.look().textRect(QRect(10, 10, 100, 30)).topLeft(), QPoint(32, 19));
    }

    void sizeComesFromTheBackgroundSkin() {
        ToolkitFixture tk;
        SCheckBoxEx box;
        box.setText("A long text that the skin does not care about");
        const QSize plain = box.sizeHint();
        // The skin's 16 × 16 size replaces the text-based hint however long the text is, and
        // removing the skin brings the plain hint back.
        box.setSkin(tk.resources.skin("four"));
        QCOMPARE(box.sizeHint(), QSize(16, 16));
        box.setSkin(nullptr);
        QCOMPARE(box.sizeHint(), plain);
    }

    void clickAnywhereOnASkinnedBoxTogglesIt() {
        ToolkitFixture tk;
        SCheckBoxEx box;
        box.setSkin(tk.resources.skin("rgb"));
        box.resize(120, 40);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        // A click near the far corner of the 120 × 40 skinned box still toggles it.
        QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(110, 35));
        QVERIFY(box.isChecked());
    }

    void enterFiresOnceAndGoesNoFurther_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
    }
    // Return and keypad Enter both emit keyEnter once and nothing else: returnPressed stays
    // silent, the dialog's default OK button is not clicked, the text is untouched and the dialog
    // stays open.
    void enterFiresOnceAndGoesNoFurther() {
        QFETCH(int, key);
        QDialog dialog;
        auto* edit = new SEditEx(&dialog);
        auto* ok = new QPushButton("OK", &dialog);
        ok->setDefault(true);
        auto* layout = new QVBoxLayout(&dialog);
        layout->addWidget(edit);
        layout->addWidget(ok);
        QSignalSpy enter(edit, &SEditEx::keyEnter);
        QSignalSpy returnPressed(edit, &QLineEdit::returnPressed);
        QSignalSpy clicked(ok, &QPushButton::clicked);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        edit->setFocus();
        edit->setText("12");
        QTest::keyClick(edit, Qt::Key(key));
        QCOMPARE(enter.count(), 1);
        QCOMPARE(edit->text(), QString("12"));
        QCOMPARE(returnPressed.count(), 0);
        QCOMPARE(clicked.count(), 0); // the dialog's default button never saw it
        QVERIFY(dialog.isVisible());
        // Typing afterwards still edits normally and does not emit keyEnter again.
        QTest::keyClick(edit, Qt::Key_3);
        QCOMPARE(edit->text(), QString("123"));
        QCOMPARE(enter.count(), 1);
    }

    void clickOnADisabledEditEnablesIt() {
        QWidget window;
        auto* edit = new SEditEx(&window);
        edit->setGeometry(10, 10, 120, 24);
        edit->setEnabled(false);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Only the left button enables a disabled edit; a right click leaves it disabled.
        QTest::mouseClick(edit, Qt::RightButton);
        QVERIFY(!edit->isEnabled());
        QTest::mouseClick(edit, Qt::LeftButton);
        QVERIFY(edit->isEnabled());
    }
};

QTEST_MAIN(ExtendedControlsTest)
#include "tst_extendedcontrols.moc"
