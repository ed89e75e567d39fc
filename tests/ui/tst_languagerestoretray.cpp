// The main window's language switch, factory restore and tray, against the simulated keyboard,
// offscreen, with the message boxes answered by the test.
#include "app/DeviceTexts.h"
#include "app/KeyboardService.h"
#include "app/LoadSettings.h"
#include "app/Platform.h"
#include "app/SettingsRegistry.h"
#include "binding/BaseRunable.h"
#include "binding/BindingTable.h"
#include "binding/IRunableThread.h"
#include "binding/MacroLibrary.h"
#include "keyboard/LightingProfile.h"
#include "keyboard/SideLightProfile.h"
#include "platform/sim/SimKeyboard.h"
#include "ui/controls/CoordButtonImage.h"
#include "ui/controls/SShellNotifyIcon.h"
#include "ui/macro/MacroRecordDlg.h"
#include "ui/main/CMainDlg.h"
#include "ui/main/EffectNames.h"
#include "ui/main/FactoryRestoreFlow.h"
#include "ui/main/LanguageSwitch.h"
#include "ui/main/WindowToolkit.h"
#include "ui/toolkit/LanguagePackTranslator.h"
#include "ui/toolkit/MenuResource.h"

#include "support/MainWindowRig.h"
#include "support/ScriptedMessageBox.h"
#include "support/ToolkitFixture.h"
#include "support/WindowTestFiles.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QSlider>
#include <QtTest>

#include <pugixml.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

using namespace keylume;
using namespace keylume::ui;
using namespace keylume::ui::test;
namespace fs = std::filesystem;

namespace {

// The reports the keyboard got, as "feature <hex>" / "output <hex>", version requests left out.
QStringList commands(const sim::SimKeyboard& keyboard) {
    QStringList list;
    for (const auto& r : keyboard.reports()) {
        const bool output = r.kind == sim::SimKeyboard::ReportKind::Output;
        // An output report is always kept, while a set-feature report is kept only when its second
        // byte is 0xFF. Every other report is dropped, so the list can be compared with an exact
        // expected sequence.
        const bool light = r.kind == sim::SimKeyboard::ReportKind::SetFeature && r.bytes[1] == 0xFF;
        if (output || light)
            list << (output ? "output " : "feature ") + hex(r.bytes);
    }
    return list;
}

// A null menu gives an empty list, and separators are skipped, so comparisons list only the
// command texts in menu order.
QStringList actionTexts(const QMenu* menu) {
    QStringList texts;
    if (menu)
        for (const QAction* a : menu->actions())
            if (!a->isSeparator())
                texts << a->text();
    return texts;
}

// Every text a window shows through a translation, with the context it is looked up in.
QList<std::pair<QString, QString>> shownTexts() {
    QList<std::pair<QString, QString>> texts;
    // The form's class name from each layout is the context its strings are translated in. Strings
    // marked notr="true" are left out.
    for (const char* layout : {"uires/layout/main.ui", "uires/layout/macro.ui"}) {
        pugi::xml_document ui;
        ui.load_file((kProgramFolder / layout).c_str());
        const QString form = ui.child("ui").child("class").text().as_string();
        for (auto s : ui.select_nodes("//string[not(@notr='true')]")) {
            const QString text = QString::fromUtf8(s.node().text().as_string());
            // Texts without an ASCII letter, such as a bare number or symbol, are not expected in
            // the packs and are skipped.
            if (text.contains(QRegularExpression("[A-Za-z]")))
                texts.emplaceBack(form, text);
        }
    }
    pugi::xml_document config; // the media keys and key combinations the dialog lists
    config.load_file((kProgramFolder / "config.xml").c_str());
    // Every element of config.xml that carries a name attribute adds that name under the empty
    // context.
    for (auto key : config.select_nodes("//*[@name]"))
        texts.emplaceBack("", key.node().attribute("name").as_string());
    for (const char* menu : {"uires/menu/menu_tray.xml", "uires/menu/menu_more.xml"}) {
        pugi::xml_document doc;
        doc.load_file((kProgramFolder / menu).c_str());
        // Each menu item's text is looked up in the "menu" context.
        for (auto item : doc.select_nodes("//*[@text]"))
            texts.emplaceBack("menu", item.node().attribute("text").as_string());
    }
    for (const QString& name : mainEffectNames() + sideEffectNames())
        texts.emplaceBack("EffectNames", name);
    for (const char* text :
         {kInsertKeyboardAtStart, kInsertKeyboard, kFirmwareIsLatest, kWarningCaption,
          kServicesMissing, kFilterNotAllowed, kVirtualKeyboardNotAllowed, kKeyboardNotAllowed,
          FactoryRestoreFlow::kQuestion, "Firmware", "Early version", "Choose an effect",
          "These settings files could not be written:", "Firmware check: the keyboard has %1.",
          "Firmware check: the keyboard has %1, the latest version.",
          "Firmware check: the keyboard did not answer.",
          "The user interface package is damaged: the main window lacks %1.", "Profile: %1",
          // the binding dialog's texts set in code
          "Bind a key", "Stop record", "Start record", "key down", "key up", "Group", "Code", "Key",
          "Action", "Delay (ms)", "Import macros", "Export macro", "Macro files (*.xml)",
          "The macro could not be written to %1.", "%1 cannot be read: %2",
          "%1 is not a macro file: it is far too large.", "%1 is not a macro file: %2.",
          // the simulated keyboard panel's
          "Simulated keyboard", "Unplug", "Plug in", "Last reports received",
          "Main light: %1 · brightness %2/5", "Side light: %1 · speed %2",
          "Side light: %1 · brightness %2", "Main light: off", "Side light: off"})
        texts.emplaceBack("", text);
    // Qt looks up the standard message box button texts in the QPlatformTheme context, so the
    // packs must carry these two as well.
    texts.emplaceBack("QPlatformTheme", "OK"); // the message boxes' buttons
    texts.emplaceBack("QPlatformTheme", "Cancel");
    return texts;
}

} // namespace

// The rig supplies the platform, registry, toolkit, window, settings folder and scripted message
// boxes used below. Each test opens its own window through open().
class LanguageRestoreTrayTest : public QObject, protected MainWindowRig {
    Q_OBJECT
private:
    // Installed in init() for every test and handed to the window in open(), so the window's
    // language switches load their packs into this one translator.
    LanguagePackTranslator translator_;

    // A bound key (A, as a single key B) and a macro group, the side light on effect 4 and the
    // main light on effect 7: everything a restore must undo.
    void writeUserSettings() {
        // The record file binds one key, which is why checkedKeys() and keysWithText() are each 1
        // once the window has settled. The macro file holds one group with repeat 3, and the
        // restore test expects both to be reset.
        std::ofstream(folder_ / "record.xml")
            << "<?xml version=\"1.0\"?>\n<record code=\"70004\" play=\"1\" type=\"1\" repeat=\"0\" "
               "name=\"B\" group=\"\">\n\t<item code=\"70005\" state=\"1\" delay=\"0\" "
               "name=\"B\" />\n</record>\n";
        std::ofstream(folder_ / "macro.xml")
            << "<config repeat=\"3\" type=\"2\"/><macro><group name=\"build\"><item "
               "code=\"458756\" state=\"1\"/></group></macro>";
    }

    // Effects 7 and 4 are selected in the registry before the toolkit and window open, so the
    // window starts from them. The version pair is what the simulated keyboard reports; the
    // default {1, 2} appears as "v1.2". The window is shown without settling, so each caller
    // decides when to wait. The result is false if the window cannot be opened or shown.
    bool open(const fs::path& programFolder = kProgramFolder,
              std::pair<int, int> version = {1, 2}) {
        startPlatform(version);
        registry_->get<LightingProfile>().select(7);
        registry_->get<SideLightProfile>().select(4);
        openToolkit(programFolder);
        return openWindow([this](CMainDlg::Environment& env) { env.translator = &translator_; }) &&
               showWindow(/*settle=*/false);
    }

    void settle() {
        // This waits up to five seconds for the keyboard traffic to finish, then handles pending
        // events so the widgets show the result. A QVERIFY failure here returns from this helper
        // only: it is recorded, but the calling test goes on.
        QVERIFY(window_->keyboard()->settle(std::chrono::seconds(5)));
        QCoreApplication::processEvents();
    }

    template <class T> T* child(const char* name) {
        // A missing child aborts the whole run with qFatal, so callers never dereference a null
        // pointer.
        T* c = window_->findChild<T*>(name);
        if (!c)
            qFatal("no %s", name);
        return c;
    }
    QString text(const char* name) { return child<QLabel>(name)->text(); }
    void click(const char* name) {
        QTest::mouseClick(child<QAbstractButton>(name), Qt::LeftButton);
    }
    // Counts the keys drawn as marked on the keyboard image. keysWithText below counts those that
    // show a label.
    int checkedKeys() {
        int n = 0;
        for (const auto& key : child<CoordButtonImage>("img_keyboard")->keys())
            n += key.checked;
        return n;
    }
    int keysWithText() {
        int n = 0;
        for (const auto& key : child<CoordButtonImage>("img_keyboard")->keys())
            n += !key.text.isEmpty();
        return n;
    }

private slots:
    void init() {
        // Each test gets a fresh settings folder and empty scripted message boxes.
        makeFolder();
        messages_.asked.clear();
        messages_.answers.clear();
        // A pack named "en" with no entries, so every lookup falls back to its source text until a
        // switch loads a real pack.
        translator_.loadPack("<translator><language name=\"en\"/></translator>");
        QCoreApplication::installTranslator(&translator_);
    }
    void cleanup() {
        // An outstanding restore is waited for first, so the keyboard's replug is not still in
        // flight when the window closes.
        if (platform_ && platform_->simKeyboard())
            keyboard().waitForRestore(std::chrono::seconds(5));
        closeAll();
        QCoreApplication::removeTranslator(&translator_);
        QCoreApplication::processEvents();
        // No top-level widget, including dialogs a test opened, may still be visible once
        // everything is closed.
        const auto tops = QApplication::topLevelWidgets();
        QVERIFY(std::none_of(tops.begin(), tops.end(), [](QWidget* w) { return w->isVisible(); }));
    }

    // The window's own texts, its lists, menus, label and language buttons, and an open binding
    // dialog, all follow the switch, and come back.
    void languageSwitchRetranslatesEveryOpenWindowAndBack() {
        QVERIFY(open());
        settle();
        QWidget* macroForm = toolkit_->loadLayout("macro");
        QVERIFY(macroForm);
        MacroRecordDlg::Environment dialogEnv;
        dialogEnv.library = &registry_->get<MacroLibrary>();
        dialogEnv.monitor = &window_->keyboard()->monitor();
        dialogEnv.config = &registry_->deviceConfig();
        dialogEnv.messages = &messages_;
        const std::map<int32_t, QString> keys{{4, "A"}};
        // The binding dialog is created as a child of the main window and given one key, code 4
        // named "A". It shares the window's keyboard monitor, macro library and message boxes.
        auto* dialog = new MacroRecordDlg(macroForm, keys, dialogEnv, window_.get());
        dialog->open();
        auto* dialogDelete = dialog->findChild<QAbstractButton*>("btnDelete");
        auto* dialogRecord = dialog->findChild<QCheckBox*>("chk_macro_record");
        auto* dialogMedia = dialog->findChild<QComboBox*>("cmb_media_keys");
        QVERIFY(dialogDelete && dialogRecord && dialogMedia && dialogMedia->count() > 0);
        // The first media key text in English, kept so the switch back can be checked against it
        // exactly.
        const QString firstMedia = dialogMedia->itemText(0);
        auto* mainList = child<QComboBox>("cbx_color_effect");
        // "jp" is the English button: as the data rows of eachSwitchLoadsItsPack show, any
        // language other than 1 loads lang_en.
        QVERIFY(child<QAbstractButton>("jp")->isChecked());

        // QTRY_COMPARE waits for the new texts, because they may arrive through queued events
        // after the click.
        click("zh_cn");
        QTRY_COMPARE(text("label_main_light"), QString("主灯效"));
        QCOMPARE(child<QAbstractButton>("btn_restore_factory")->text(), QString("恢复出厂设置"));
        QCOMPARE(child<QAbstractButton>("btn_close")->toolTip(), QString("关闭"));
        QCOMPARE(mainList->itemText(0), QString("常亮"));
        QCOMPARE(mainList->currentIndex(), 7); // the selection stays, nothing is sent
        QCOMPARE(child<QComboBox>("cbx_side_color_effect")->itemText(4), QString("橙色"));
        QCOMPARE(text("text_side_brightness"), QString("亮度"));
        QCOMPARE(text("version"), QString("固件: v1.2"));
        QCOMPARE(actionTexts(window_->moreMenu()), (QStringList{"检查固件", "退出"}));
        QCOMPARE(actionTexts(window_->trayIcon()->trayMenu()),
                 (QStringList{"显示窗口", "检查固件", "退出"}));
        QTRY_COMPARE(dialogDelete->text(), QString("删除绑定"));
        QCOMPARE(dialogRecord->text(), QString("开始录制"));
        QCOMPARE(dialog->windowTitle(), QString("绑定按键"));
        // The media list is only required to change. Its Chinese texts are covered by
        // bothPacksCarryEveryTextTheWindowsShow.
        QVERIFY(dialogMedia->itemText(0) != firstMedia);
        QVERIFY(child<QAbstractButton>("zh_cn")->isChecked());
        QVERIFY(!child<QAbstractButton>("jp")->isChecked());
        QVERIFY(window_->language()->isChinese());
        // A window made now (the keyboard plugged in again) shows the language in use, whatever
        // config.xml chose at the start.
        QVERIFY(LanguageSwitch(&translator_, {}, /*chinese=*/false).isChinese());

        click("jp");
        QTRY_COMPARE(text("label_main_light"), QString("Main light"));
        QCOMPARE(mainList->itemText(0), QString("Static"));
        QCOMPARE(text("version"), QString("Firmware: v1.2"));
        QCOMPARE(actionTexts(window_->trayIcon()->trayMenu()),
                 (QStringList{"Show window", "Check firmware", "Exit"}));
        QTRY_COMPARE(dialogDelete->text(), QString("Delete binding"));
        QCOMPARE(dialogRecord->text(), QString("Start record"));
        QCOMPARE(dialog->windowTitle(), QString("Bind a key"));
        // Returning to English restores the media list's source texts exactly.
        QCOMPARE(dialogMedia->itemText(0), firstMedia);
        delete dialog;
        QVERIFY(child<QAbstractButton>("jp")->isChecked());
        QVERIFY(!child<QAbstractButton>("zh_cn")->isChecked());

        // The choice is not stored: config.xml still chooses the next start's language.
        QCOMPARE(readFile(folder_ / "config.xml"), readFile(kProgramFolder / "config.xml"));
    }

    // Every text a window shows must be in both shipped packs. An empty translation fails for
    // either pack. The Chinese pack also fails when it returns the source unchanged. The English
    // pack must map each text to itself.
    void bothPacksCarryEveryTextTheWindowsShow() {
        const auto texts = shownTexts(); // read before any pack is installed: the source texts
        // A layout or menu file that fails to load yields no texts rather than an error, so this
        // lower bound catches an empty read.
        QVERIFY(texts.size() > 60);
        ui::test::ToolkitFixture tk(ui::test::shippedPackageFolder());
        for (const char* pack : {"translator:lang_en", "translator:lang_cn"}) {
            const bool chinese = QByteArray(pack).endsWith("cn");
            LanguagePackTranslator translator;
            const auto xml = tk.resources.read(pack);
            QVERIFY(xml && translator.loadPack(xml->toStdString()));
            for (const auto& [context, text] : texts) {
                const QString tr = translator.translate(context.toUtf8(), text.toUtf8());
                if (tr.isEmpty() || (chinese && tr == text))
                    QFAIL(qPrintable(QString("%1 lacks \"%2\" (%3)").arg(pack, text, context)));
                if (!chinese)
                    QCOMPARE(tr, text);
            }
        }
    }

    // Only value 1 selects Chinese. Both 0 and an unknown value such as 7 load the English pack.
    void eachSwitchLoadsItsPack_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("resource");
        QTest::addColumn<QString>("name");
        QTest::newRow("zh_cn") << 1 << "translator:lang_cn"
                               << "cn";
        QTest::newRow("jp") << 0 << "translator:lang_en"
                            << "en";
        QTest::newRow("any other value is English") << 7 << "translator:lang_en"
                                                    << "en";
    }
    void eachSwitchLoadsItsPack() {
        QFETCH(int, language);
        QFETCH(QString, resource);
        QFETCH(QString, name);
        ui::test::ToolkitFixture tk(ui::test::shippedPackageFolder());
        QStringList read;
        LanguagePackTranslator translator;
        // The reader records every resource it is asked for. The third argument starts the switch
        // in the opposite language, so each row is a real change.
        LanguageSwitch language_switch(
            &translator,
            [&](const QString& r) {
                read << r;
                return tk.resources.read(r);
            },
            language != 1);
        QVERIFY(language_switch.switchLanguage(language));
        // Exactly one resource is read per switch, and only the one for the chosen language.
        QCOMPARE(read, QStringList{resource});
        QCOMPARE(translator.languageName(), name);
        QCOMPARE(language_switch.isChinese(), language == 1);
        // Removed before the local translator is destroyed, so the application keeps no pointer to
        // it.
        QCoreApplication::removeTranslator(&translator);
    }

    // A pack that is missing or broken leaves the translator and every text as they were.
    void aPackThatCannotBeLoadedChangesNothing() {
        LanguagePackTranslator translator;
        // The pack maps "Exit" to "Leave", so a later fallback to source texts would be visible in
        // the final check.
        translator.loadPack(R"(<t><language name="en"><context name="">
            <item src="Exit" tr="Leave"/></context></language></t>)");
        QCoreApplication::installTranslator(&translator);
        // A truncated document, used to make the pack fail to parse.
        QByteArray pack = "<t><language";
        LanguageSwitch broken(
            &translator, [&](const QString&) { return std::optional(pack); }, false);
        QVERIFY(!broken.switchLanguage(1));
        LanguageSwitch missing(
            &translator, [](const QString&) { return std::nullopt; }, false);
        QVERIFY(!missing.switchLanguage(1));
        QVERIFY(!missing.isChinese());
        QCOMPARE(translator.languageName(), QString("en"));
        // The translator still answers from its earlier pack after both failed switches.
        QCOMPARE(QCoreApplication::translate("", "Exit"), QString("Leave"));
        QCoreApplication::removeTranslator(&translator);
    }

    void aMissingPackLeavesTheWindowAsItWas() {
        // The shipped package without its Chinese pack.
        const fs::path program = folder_ / "program";
        fs::create_directories(program);
        // The whole shipped package is copied, then only the Chinese pack is deleted, so every
        // other resource loads as usual.
        fs::copy(kProgramFolder / "uires", program / "uires", fs::copy_options::recursive);
        fs::remove(program / "uires/translator/lang_cn.xml");
        QVERIFY(open(program));
        settle();
        // Both the direct call and the button click fail. The label, the effect list and the
        // button states must all keep the English start.
        QVERIFY(!window_->switchLanguage(1));
        click("zh_cn");
        QCoreApplication::processEvents();
        QCOMPARE(text("label_main_light"), QString("Main light"));
        QCOMPARE(child<QComboBox>("cbx_color_effect")->itemText(0), QString("Static"));
        QVERIFY(child<QAbstractButton>("jp")->isChecked());
        QVERIFY(!child<QAbstractButton>("zh_cn")->isChecked());
        QVERIFY(!window_->language()->isChinese());
    }

    void cancelInTheRestoreQuestionChangesNothing() {
        writeUserSettings();
        QVERIFY(open());
        settle();
        const auto before = folderContents(folder_);
        keyboard().clearReports();
        // The scripted box answers Cancel to the restore question.
        messages_.answers = {QMessageBox::Cancel};
        click("btn_restore_factory");
        settle();
        QCOMPARE(messages_.asked.size(), 1);
        const auto& q = messages_.asked.first();
        QCOMPARE(q.caption, QString("Warning"));
        QCOMPARE(q.text,
                 QString("All settings will be restored, are you sure you want to continue?"));
        QCOMPARE(q.buttons, QMessageBox::Ok | QMessageBox::Cancel);
        QCOMPARE(q.defaultButton, QMessageBox::Cancel); // a reflexive Enter wipes nothing
        QCOMPARE(q.owner, window_.get());
        // Cancel leaves the settings files identical, sends nothing to the keyboard, keeps the
        // bound key marked, and schedules no restore.
        QCOMPARE(folderContents(folder_), before);
        QVERIFY(keyboard().reports().empty());
        QCOMPARE(checkedKeys(), 1);
        QVERIFY(!window_->keyboard()->restorePending());
    }

    void okRestoresFilesAndKeyboardAndTheWindowOutlivesTheReplug() {
        writeUserSettings();
        QVERIFY(open());
        settle();
        QCOMPARE(checkedKeys(), 1);
        QCOMPARE(keysWithText(), 1);
        QSignalSpy ended(window_.get(), &CMainDlg::programEnded);
        // A side light edit whose save may still be waiting must not land over the restore.
        child<QSlider>("bar_side_brightness")->setValue(7);
        // Settles without handling events, then clears the reports, so the list checked later
        // holds only what the restore sends.
        QVERIFY(window_->keyboard()->settle(std::chrono::seconds(5)));
        keyboard().clearReports();
        messages_.answers = {QMessageBox::Ok};
        click("btn_restore_factory");
        // Waits for the restored settings to be written before the files are read.
        QVERIFY(window_->flushSettings(std::chrono::seconds(5)));

        // The files at once.
        QCOMPARE(readFile(folder_ / "record.xml"), std::string("<?xml version=\"1.0\"?>\n"));
        const std::string led = readFile(folder_ / "ledeffect.xml");
        QVERIFY(led.find("sel=\"20\"") != std::string::npos);
        LightingProfile main;
        QVERIFY(main.load(folder_ / "ledeffect.xml"));
        QCOMPARE(main.selected(), 20);
        for (int i = 0; i < LightingProfile::kEffectCount; ++i)
            QCOMPARE(main.record(i), std::optional(EffectRecord{5, 0, 0, 0}));
        SideLightProfile side, factory;
        QVERIFY(side.load(folder_ / "sidemodel.xml"));
        factory.load(folder_ / "no-such-file.xml"); // a missing file reads as the factory values
        QCOMPARE(side.selected(), 0);
        // The restored side light file must match the defaults exactly.
        QCOMPARE(side.toXml(), factory.toXml());
        MacroLibrary macros;
        QVERIFY(macros.load(folder_ / "macro.xml"));
        // The macro group from writeUserSettings is gone, and repeat and fixed delay have their
        // reset values of 1 and 10.
        QCOMPARE(macros.groupCount(), 0);
        QCOMPARE(macros.repeat, 1);
        QCOMPARE(macros.fixedDelay, 10);

        // The window: no key marked or named, no effect chosen (nothing to edit until one is),
        // side effect 0.
        QCOMPARE(checkedKeys(), 0);
        QCOMPARE(keysWithText(), 0);
        QCOMPARE(child<QComboBox>("cbx_color_effect")->currentIndex(), -1);
        QVERIFY(!child<QWidget>("tab_color_effect")->isEnabled());
        QVERIFY(child<QSlider>("bar_side_brightness")->isEnabled());
        QCOMPARE(child<QComboBox>("cbx_side_color_effect")->currentIndex(), 0);
        // The keyboard restore is still queued while the window already shows the reset state.
        QVERIFY(window_->keyboard()->restorePending());

        // The keyboard: side light 0, then the restore; it goes away and comes back, and the
        // window stays open and sends the side light again. No main effect is chosen, so none is
        // sent.
        QVERIFY(keyboard().waitForRestore(std::chrono::seconds(5)));
        QTRY_VERIFY(!window_->keyboard()->restorePending());
        settle();
        // The first side light report, then the restore's output report, then the side light again
        // after the keyboard comes back.
        const QString sideLight0 = "feature 07 ff ff 20 00 00 40 00";
        QCOMPARE(commands(keyboard()),
                 (QStringList{sideLight0, "output 07 f0 aa 00 00 00 00 00", sideLight0}));
        QCOMPARE(keyboard().restoreCount(), 1);
        // The replug neither ends the program nor closes the window, and the firmware version is
        // read again.
        QCOMPARE(ended.count(), 0);
        QVERIFY(window_->isVisible());
        QCOMPARE(text("version"), QString("Firmware: v1.2"));
    }

    void twoLeftClicksOnTheTrayIconHideAndShowTheWindow() {
        QVERIFY(open());
        SShellNotifyIcon* tray = window_->trayIcon();
        QVERIFY(tray);
        QCOMPARE(tray->trayTip(), QString("Keylume"));
        // The icon shown must be the toolkit's ICON_LOGO icon; the cache keys match only for the
        // same pixmap data.
        QCOMPARE(tray->currentIcon().cacheKey(),
                 toolkit_->resources().icon("ICON_LOGO").cacheKey());
        // Each left-click activation toggles visibility: the first hides the window, the second
        // shows it again.
        tray->handleActivation(QSystemTrayIcon::Trigger);
        QVERIFY(window_->isHidden());
        tray->handleActivation(QSystemTrayIcon::Trigger);
        QVERIFY(window_->isVisible());
    }

    void trayMenuCommandsReachTheWindow() {
        // Firmware 1.0 makes the keyboard report the version the check treats as the latest.
        QVERIFY(open(kProgramFolder, {1, 0}));
        settle();
        QMenu* menu = window_->trayIcon()->trayMenu();
        QVERIFY(menu);
        QSignalSpy ended(window_.get(), &CMainDlg::programEnded);
        // Actions are found by their menu command id rather than by text, so this works in any
        // language. Every action carrying the id is triggered.
        const auto trigger = [menu](int command) {
            for (QAction* action : menu->actions())
                if (menuCommandId(action) == command)
                    action->trigger();
        };
        window_->hide(); // in the tray: "Show window" brings it back, as a left click does
        trigger(9);
        QVERIFY(window_->isVisible());
        trigger(1);
        // Only one message box is asked for the firmware check.
        QCOMPARE(messages_.asked.size(), 1); // firmware 1.0 is the latest
        // Said in the status line as good news, not in a warning's colour.
        QCOMPARE(child<QLabel>("status_line")->property("tone").toString(), QString("good"));
        trigger(6);
        // The exit command emits programEnded within five seconds.
        QVERIFY(ended.wait(5000));
    }
};

QTEST_MAIN(LanguageRestoreTrayTest)
#include "tst_languagerestoretray.moc"
