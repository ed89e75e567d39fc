// The profile chooser against a temporary settings folder, with names and questions answered by
// the test.
#include "app/ProfileStore.h"
#include "ui/main/ProfileChooser.h"
#include "ui/main/ProfileMenus.h"

#include "support/ScriptedMessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QInputDialog>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <filesystem>
#include <fstream>

using namespace keylume;
using namespace keylume::ui;
using namespace keylume::ui::test;
namespace fs = std::filesystem;

namespace {

// Answers the name questions from a list the test fills, and records the initial text each
// question offered.
class ScriptedNames : public INameAsker {
public:
    QStringList answers; // an empty string: cancelled
    QStringList initials;
    std::optional<QString> askName(QWidget*, const QString&, const QString&,
                                   const QString& initial) override {
        initials << initial;
        // Running out of answers also counts as a cancel. An empty answer is consumed so that the
        // next question gets the following one.
        if (answers.isEmpty() || answers.front().isEmpty()) {
            if (!answers.isEmpty())
                answers.removeFirst();
            return std::nullopt;
        }
        return answers.takeFirst();
    }
};

// Gives the list's shown texts, in which the active profile carries " (active)".
QStringList rows(const ProfileChooser& chooser) {
    QStringList texts;
    auto* list = chooser.findChild<QListWidget*>("list_profiles");
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

// Matches on the plain name kept under Qt::UserRole, because the active profile's shown text
// differs from its name, then checks that the chooser reports that selection.
void select(ProfileChooser& chooser, const QString& name) {
    auto* list = chooser.findChild<QListWidget*>("list_profiles");
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->data(Qt::UserRole).toString() == name)
            list->setCurrentRow(i);
    QCOMPARE(chooser.selectedName(), name);
}

QPushButton* buttonOf(ProfileChooser& chooser, const char* name) {
    auto* b = chooser.findChild<QPushButton*>(name);
    Q_ASSERT(b);
    return b;
}

} // namespace

class TestProfileChooser : public QObject {
    Q_OBJECT
private slots:
    void newUseAndDuplicate();
    void renameAndDeleteGuardTheDefaultAndTheActive();
    void theTrayMenuListsAndSwitches();
    void theNameQuestionShowsItsWholeCaptionWithoutStockIcons();
};

void TestProfileChooser::newUseAndDuplicate() {
    QTemporaryDir dir;
    const fs::path folder = dir.path().toStdString();
    // A record in the settings folder gives the profiles content; the last check finds it again in
    // the duplicate's folder.
    std::ofstream(folder / "record.xml") << "<?xml version=\"1.0\"?>\n<home/>\n";
    ProfileStore store(folder);
    ScriptedMessageBox messages;
    ScriptedNames names;
    int flushed = 0;
    // The callback only counts how often the chooser asks for the window's waiting saves to go
    // out.
    ProfileChooser chooser(store, messages, names, [&] { ++flushed; });
    QSignalSpy changed(&chooser, &ProfileChooser::profilesChanged);
    QCOMPARE(rows(chooser), QStringList{"default (active)"});
    // With the active profile selected, Use is disabled.
    QVERIFY(!buttonOf(chooser, "btn_profile_use")->isEnabled());

    // A bad name is explained and asked again; a cancel ends without change.
    names.answers = {"a/b", "Спорт"};
    // The first answer holds a slash: one message names it, the question comes again, and "Спорт"
    // is then accepted as the single change.
    buttonOf(chooser, "btn_profile_new")->click();
    QCOMPARE(messages.asked.size(), 1);
    QVERIFY(messages.asked[0].text.contains("/"));
    QCOMPARE(names.initials.last(), QString("a/b")); // kept to be corrected
    QCOMPARE(rows(chooser), (QStringList{"default (active)", "Спорт"}));
    QCOMPARE(changed.size(), 1);
    // An empty answer cancels, so profilesChanged still counts one.
    names.answers = {""};
    buttonOf(chooser, "btn_profile_new")->click();
    QCOMPARE(changed.size(), 1);

    // Selecting a profile other than the active one enables Use.
    select(chooser, "Спорт");
    QVERIFY(buttonOf(chooser, "btn_profile_use")->isEnabled());
    buttonOf(chooser, "btn_profile_use")->click();
    QCOMPARE(store.active(), std::string("Спорт"));
    QCOMPARE(rows(chooser), (QStringList{"default", "Спорт (active)"}));
    QVERIFY(flushed >= 2); // the window's waiting saves went out before each change

    // A taken name is refused by the store and said.
    names.answers = {"default"};
    // Duplicating under the taken name "default" is refused with a second message.
    select(chooser, "Спорт");
    buttonOf(chooser, "btn_profile_duplicate")->click();
    QCOMPARE(messages.asked.size(), 2);
    QVERIFY(messages.asked[1].text.contains("exists already"));
    names.answers = {"Спорт 2"};
    buttonOf(chooser, "btn_profile_duplicate")->click();
    // The duplicate is offered the source's name plus " copy", and it lands under profiles with
    // its own record file.
    QCOMPARE(names.initials.last(), QString("Спорт copy"));
    QVERIFY(fs::exists(folder / "profiles" / "Спорт 2" / "record.xml"));
}

void TestProfileChooser::renameAndDeleteGuardTheDefaultAndTheActive() {
    QTemporaryDir dir;
    const fs::path folder = dir.path().toStdString();
    ProfileStore store(folder);
    // Two profiles are saved and "play" is made active, which leaves "work" as the only one that
    // can be deleted.
    QVERIFY(store.save("work"));
    QVERIFY(store.save("play"));
    QVERIFY(store.use("play"));
    ScriptedMessageBox messages;
    ScriptedNames names;
    ProfileChooser chooser(store, messages, names);

    // The default profile can be neither deleted nor renamed; the active one can be renamed but
    // not deleted.
    select(chooser, "default");
    QVERIFY(!buttonOf(chooser, "btn_profile_delete")->isEnabled());
    QVERIFY(!buttonOf(chooser, "btn_profile_rename")->isEnabled());
    select(chooser, "play");
    QVERIFY(!buttonOf(chooser, "btn_profile_delete")->isEnabled()); // active
    QVERIFY(buttonOf(chooser, "btn_profile_rename")->isEnabled());

    select(chooser, "work");
    // A Cancel answer keeps the folder and Ok removes it. The question names the profile and has
    // Cancel as its default button.
    messages.answers = {QMessageBox::Cancel};
    buttonOf(chooser, "btn_profile_delete")->click();
    QVERIFY(fs::exists(folder / "profiles" / "work"));
    messages.answers = {QMessageBox::Ok};
    buttonOf(chooser, "btn_profile_delete")->click();
    QVERIFY(!fs::exists(folder / "profiles" / "work"));
    QVERIFY(messages.asked.last().text.contains("work"));
    QCOMPARE(messages.asked.last().defaultButton, QMessageBox::Cancel);

    select(chooser, "play");
    // Renaming the active profile keeps it active and selected under its new name.
    names.answers = {"遊び"};
    buttonOf(chooser, "btn_profile_rename")->click();
    QCOMPARE(store.active(), std::string("遊び"));
    QCOMPARE(rows(chooser), (QStringList{"default", "遊び (active)"}));
    QCOMPARE(chooser.selectedName(), QString("遊び"));
}

void TestProfileChooser::theTrayMenuListsAndSwitches() {
    QTemporaryDir dir;
    const fs::path folder = dir.path().toStdString();
    ProfileStore store(folder);
    QVERIFY(store.save("work"));
    ScriptedMessageBox messages;
    QWidget window;
    QMenu more(&window), tray(&window);
    QAction* exitItem = tray.addAction("Exit");
    int flushed = 0;
    // The menus put a profiles submenu into the tray ahead of its existing Exit item.
    ProfileMenus menus(store, messages, &window, &more, &tray, [&] { ++flushed; });

    QCOMPARE(tray.actions().last(), exitItem); // the profiles come first
    QMenu* submenu = menus.traySubmenu();
    QStringList shown;
    // Each entry's text is starred where it is checked, so the active profile shows a star.
    for (QAction* a : submenu->actions())
        shown << a->text() + (a->isChecked() ? "*" : "");
    QCOMPARE(shown, (QStringList{"default*", "work"}));
    // Triggering "work" makes it active and calls the flush callback once; the submenu is fetched
    // again for the check.
    submenu->actions().at(1)->trigger();
    QCOMPARE(store.active(), std::string("work"));
    QCOMPARE(flushed, 1);
    QVERIFY(menus.traySubmenu()->actions().at(1)->isChecked());

    // "Profiles..." in the other menu opens the chooser.
    QAction* open = more.findChild<QAction*>("menu_profiles");
    QVERIFY(open);
    open->trigger();
    // The chooser is created as a child of the window and starts on the active profile.
    auto* chooser = window.findChild<ProfileChooser*>();
    QVERIFY(chooser && chooser->isVisible());
    QCOMPARE(chooser->selectedName(), QString("work"));

    // After a factory restore the kept profiles are mentioned.
    menus.factoryRestored();
    QCOMPARE(messages.asked.size(), 1);
    QVERIFY(messages.asked[0].text.contains("\"work\""));
    chooser->close();
}

// The real question, in its modal loop: wide enough for its caption (a window frame cuts off
// what does not fit), no style icons on its buttons; OK gives the name typed, Cancel none.
void TestProfileChooser::theNameQuestionShowsItsWholeCaptionWithoutStockIcons() {
    QtNameAsker asker;
    const QString caption = QStringLiteral("New profile: a caption long enough to be cut off");
    // One pass accepts and one rejects, each starting from fresh flags.
    for (const bool accept : {true, false}) {
        bool looked = false, wide = false, plain = true;
        // askName blocks in the dialog's modal loop, so these checks are queued to run inside it
        // and wait until the active modal widget is the input dialog. If that never happens,
        // looked stays false and the test fails.
        QTimer::singleShot(0, [&] {
            QInputDialog* dialog = nullptr;
            if (!QTest::qWaitFor([&] {
                    return (dialog = qobject_cast<QInputDialog*>(
                                QApplication::activeModalWidget())) != nullptr;
                }))
                return;
            looked = true;
            // The dialog must be wider than the caption's advance in the dialog's own font.
            wide = dialog->width() > dialog->fontMetrics().horizontalAdvance(caption);
            // Every button found under the dialog must have a null icon.
            for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
                plain = plain && button->icon().isNull();
            // "work" typed over the offered "game" shows that OK returns the edited text, while
            // Cancel returns nothing even with text typed.
            dialog->setTextValue("work");
            accept ? dialog->accept() : dialog->reject();
        });
        const auto name = asker.askName(nullptr, caption, "Name", "game");
        QVERIFY(looked);
        QVERIFY(wide);
        QVERIFY(plain);
        QCOMPARE(name, accept ? std::optional<QString>("work") : std::nullopt);
    }
}

QTEST_MAIN(TestProfileChooser)
#include "tst_profilechooser.moc"
