// Layouts from the package: our controls by class name or tag, ids from the control name table,
// attributes applied, and lookups that skip missing controls or controls of another kind.
#include "support/ToolkitFixture.h"
#include "ui/controls/SCheckBoxEx.h"
#include "ui/controls/SEditEx.h"
#include "ui/controls/SRadioBoxEx.h"
#include "ui/toolkit/ControlFinder.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

using namespace keylume::ui;
using namespace keylume::ui::test;

// Each test loads the "test" layout from the package through a fresh toolkit fixture, then looks
// controls up by name or id.
class LayoutLoaderTest : public QObject {
    Q_OBJECT
private slots:
    void everyNamedControlHasItsIdAndKind_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<uint>("id");
        // The "by class" and "by tag" rows both expect SCheckBoxEx, so the two ways of declaring a
        // control in a layout give the same class.
        QTest::newRow("checkex by class") << "chk_macro_record"
                                          << "keylume::ui::SCheckBoxEx" << 65589u;
        QTest::newRow("checkex by tag") << "chk_macro_no_delay"
                                        << "keylume::ui::SCheckBoxEx" << 65588u;
        QTest::newRow("radioex") << "chk_macro_fixed_delay"
                                 << "keylume::ui::SRadioBoxEx" << 65587u;
        QTest::newRow("editex") << "edit_macro_delay_time"
                                << "keylume::ui::SEditEx" << 65585u;
        QTest::newRow("plain edit") << "edit_single_key"
                                    << "QLineEdit" << 65592u;
        QTest::newRow("combo") << "macro_play_mode"
                               << "QComboBox" << 65590u;
        QTest::newRow("label") << "text_recording_keys"
                               << "QLabel" << 65563u;
        QTest::newRow("button") << "btnOK"
                                << "QPushButton" << 65595u;
    }
    void everyNamedControlHasItsIdAndKind() {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(uint, id);
        ToolkitFixture tk;
        auto root = tk.load("test");
        QVERIFY(root);
        ControlFinder find(*root);
        QWidget* byName = find.control<QWidget>(name);
        QVERIFY(byName);
        QCOMPARE(QString(byName->metaObject()->className()), kind);
        // The id attached to the widget must match the table's entry, and a lookup by that id must
        // return the same widget without counting a miss.
        QCOMPARE(controlIdOf(*byName), std::optional<quint32>(id));
        QCOMPARE(find.control<QWidget>(id), byName);
        QCOMPARE(find.misses(), 0);
    }

    void extendedControlsAreFoundAsTheirBaseKind() {
        ToolkitFixture tk;
        auto root = tk.load("test");
        ControlFinder find(*root);
        QVERIFY(find.control<QCheckBox>("chk_macro_record"));
        QVERIFY(find.control<QAbstractButton>("chk_macro_fixed_delay"));
        // The radio control is also found as its base classes, QAbstractButton and QRadioButton.
        QVERIFY(find.control<QRadioButton>("chk_macro_fixed_delay"));
        QVERIFY(find.control<QLineEdit>("edit_macro_delay_time"));
        // A control whose name is not in the table still loads but carries no id property.
        QVERIFY(
            !root->findChild<QWidget*>("not_in_the_table")->property(kControlIdProperty).isValid());
    }

    void attributesComeFromTheLayoutsProperties() {
        ToolkitFixture tk;
        auto root = tk.load("test");
        auto* record = ControlFinder(*root).control<SCheckBoxEx>("chk_macro_record");
        QVERIFY(record);
        const ExtendedButtonLook& look = record->look();
        QVERIFY(look.skin && look.iconSkin);
        QCOMPARE(look.skin->states(), 3);
        QCOMPARE(look.iconPos, QPoint(4, 6));
        QCOMPARE(look.textX, 16); // written as 0x10
        QCOMPARE(look.textY, 3);  // written as a Designer number
    }

    void missOrWrongKindIsLoggedOnceAndSkipped() {
        ToolkitFixture tk;
        auto root = tk.load("test");
        ControlFinder find(*root);
        // Each failed lookup warns the first time, whether the control is absent or of another
        // kind.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("control btnCancel not found"));
        QVERIFY(!find.control<QPushButton>("btnCancel"));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("control macro_play_mode is a QComboBox"));
        QVERIFY(!find.control<QPushButton>("macro_play_mode"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("control #65560 not found"));
        QVERIFY(!find.control<QWidget>(65560u));
        // From here on, any warning mentioning "control" fails the test. Repeating the same three
        // lookups must stay silent.
        QTest::failOnWarning(QRegularExpression("control"));
        QVERIFY(!find.control<QPushButton>("btnCancel"));
        QVERIFY(!find.control<QPushButton>("macro_play_mode"));
        QVERIFY(!find.control<QWidget>(65560u));
        // Six failed lookups count as three misses: a repeated miss is neither logged nor counted
        // again.
        QCOMPARE(find.misses(), 3);
    }

    void layoutsThatDoNotLoadGiveNothing_data() {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("message");
        // A layout absent from the package fails before parsing, and its message names the missing
        // resource.
        QTest::newRow("not in the package")
            << "nowhere"
            << "layout nowhere cannot be read: LAYOUT:nowhere is not in the package";
        QTest::newRow("cut short") << "broken"
                                   << "layout failed to load";
    }
    void layoutsThatDoNotLoadGiveNothing() {
        QFETCH(QString, layout);
        QFETCH(QString, message);
        ToolkitFixture tk;
        if (layout == "broken") // QUiLoader says where the file ended
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Premature end of document"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(message));
        // The loader is built from the fixture's registry, context and id table. A failed load
        // gives no widget and leaves a non-empty lastError.
        LayoutLoader loader(tk.registry, tk.context, tk.ids);
        QVERIFY(!loader.loadLayout(layout));
        QVERIFY(!loader.lastError().isEmpty());
    }
};

QTEST_MAIN(LayoutLoaderTest)
#include "tst_layoutloader.moc"
