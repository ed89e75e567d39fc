// The tray icon control: icons and the default index, the tooltip, the menu kind from the menu
// resource's root, the left click that hides or shows the window, menu commands to the host,
// and what it says where the desktop has no tray (as on the offscreen platform).
#include "support/ToolkitFixture.h"
#include "ui/controls/SShellNotifyIcon.h"
#include "ui/toolkit/ControlFinder.h"
#include "ui/toolkit/TrayHostWatch.h"

#include <QAction>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QMenu>
#include <QSignalSpy>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <cstdlib>

using namespace keylume::ui;
using namespace keylume::ui::test;

namespace {

// A session bus of the test's own, started before the application connects to any: the tray
// hosts below come and go on it, not on the desktop's.
struct PrivateSessionBus {
    // Starts a dbus-daemon of the test's own and reads its address from the first output line and
    // its pid from the second. If either the start or the first read fails, `address` stays empty,
    // the environment is left as it was, and the D-Bus tests skip.
    PrivateSessionBus() {
        FILE* out = ::popen("dbus-daemon --session --fork --print-address=1 --print-pid=1 "
                            "2>/dev/null",
                            "r");
        char line[512] = {};
        if (out && std::fgets(line, sizeof line, out)) {
            // trimmed() drops the newline that fgets keeps.
            address = QByteArray(line).trimmed();
            if (std::fgets(line, sizeof line, out))
                pid = std::atoi(line);
        }
        if (out)
            ::pclose(out);
        if (!address.isEmpty())
            ::setenv("DBUS_SESSION_BUS_ADDRESS", address.constData(), 1);
    }
    // --fork detaches the daemon, so pclose does not end it; it is stopped by pid here. A pid of 0
    // (never read) is skipped, since kill(0, …) would signal the whole process group.
    ~PrivateSessionBus() {
        if (pid > 0)
            ::kill(pid, SIGTERM);
    }
    QByteArray address;
    int pid = 0;
};

// A panel's StatusNotifier watcher with a host, on a connection of its own.
class FakeTrayWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
public:
    // A separate named connection to the private bus, so the watcher's service is owned by a
    // client other than the application under test.
    explicit FakeTrayWatcher(const QByteArray& address)
        : bus_(QDBusConnection::connectToBus(QString::fromLatin1(address), "fake-tray")) {}
    ~FakeTrayWatcher() override { leave(); }
    // Exports the object before claiming the watcher service, so anyone who reacts to the name
    // appearing already finds /StatusNotifierWatcher. Returns false if either step fails.
    bool arrive() {
        return bus_.registerObject("/StatusNotifierWatcher", this,
                                   QDBusConnection::ExportAllContents) &&
               bus_.registerService(TrayHostWatch::kWatcherService);
    }
    // Also run by the destructor, so a watcher that goes out of scope leaves the bus. Calling it
    // again after arrive() lets the same watcher come back.
    void leave() {
        bus_.unregisterService(TrayHostWatch::kWatcherService);
        bus_.unregisterObject("/StatusNotifierWatcher");
    }
    // The fake always claims a host is present and reports protocol version 0.
    bool hostRegistered() const { return true; }
    QStringList items() const { return items_; }
    int protocolVersion() const { return 0; }
    QStringList items_;

public slots:
    // Keeps each registered item in items_, which the RegisteredStatusNotifierItems property
    // returns.
    Q_SCRIPTABLE void RegisterStatusNotifierItem(const QString& item) { items_.append(item); }
    Q_SCRIPTABLE void RegisterStatusNotifierHost(const QString&) {}

signals:
    Q_SCRIPTABLE void StatusNotifierHostRegistered();
    Q_SCRIPTABLE void StatusNotifierItemRegistered(const QString& item);

private:
    QDBusConnection bus_;
};

// Set in main before the application starts; tests needing the private bus skip when it is null or
// has no address.
PrivateSessionBus* privateBus = nullptr;

} // namespace

class TrayIconTest : public QObject {
    Q_OBJECT
private slots:
    // Each row gives ';'-separated icon names, the default index, the expected number of loaded
    // icons, and the icon expected on show. An index outside the loaded icons falls back to the
    // first, names that fail to load are not counted, and with none loaded the logo is shown.
    void iconIsTheDefaultIndexOrTheFirstOrTheLogo_data() {
        QTest::addColumn<QString>("ico");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("shown");
        QTest::newRow("second of two") << "ICON_LOGO;ICON_TWO" << 1 << 2 << "ICON_TWO";
        QTest::newRow("5 of 3 shows the first")
            << "ICON_TWO;ICON_LOGO;ICON_TWO" << 5 << 3 << "ICON_TWO";
        QTest::newRow("negative shows the first") << "ICON_TWO;ICON_LOGO" << -1 << 2 << "ICON_TWO";
        QTest::newRow("names that fail are skipped")
            << "ICON_NONE;ICON_TWO" << 0 << 1 << "ICON_TWO";
        // Splitting the empty string gives one empty name, which loads nothing, so the count is 0.
        QTest::newRow("no icons: the logo") << "" << 0 << 0 << "ICON_LOGO";
        QTest::newRow("none loads: the logo") << "ICON_NONE" << 0 << 0 << "ICON_LOGO";
    }
    void iconIsTheDefaultIndexOrTheFirstOrTheLogo() {
        QFETCH(QString, ico);
        QFETCH(int, index);
        QFETCH(int, count);
        QFETCH(QString, shown);
        ToolkitFixture tk;
        SShellNotifyIcon icon(tk.context);
        icon.setIcons(ico.split(';'));
        icon.setDefaultIconIndex(index);
        icon.start();
        QCOMPARE(icon.iconCount(), count);
        // The cache keys must match: the icon shown is the resource's icon for that name, not
        // merely one that looks alike.
        QCOMPARE(icon.currentIcon().cacheKey(), tk.resources.icon(shown).cacheKey());
    }

    void tipComesFromTheNamedStringsAndIsCut() {
        ToolkitFixture tk;
        // The tip is an @string reference resolved from the package's strings. deficoidx is given
        // in hex; 0x1 picks the second icon, ICON_TWO.
        auto root = tk.loadText(R"(<ui version="4.0"><widget class="QWidget" name="w">
            <widget class="shellnotifyicon" name="tray">
              <property name="tip" stdset="0"><string>@string/tip</string></property>
              <property name="ico" stdset="0"><string>ICON_LOGO;ICON_TWO</string></property>
              <property name="deficoidx" stdset="0"><string>0x1</string></property>
              <property name="menu" stdset="0"><string>SMENU:classic</string></property>
            </widget></widget></ui>)");
        QVERIFY(root);
        auto* tray = ControlFinder(*root).control<SShellNotifyIcon>("tray");
        QVERIFY(tray);
        QCOMPARE(tray->trayTip(), QString("Tip from the package"));
        QCOMPARE(tray->currentIcon().cacheKey(), tk.resources.icon("ICON_TWO").cacheKey());
        QCOMPARE(tray->menuKind(), MenuKind::Classic);
        QVERIFY(!tray->isVisible());

        // Tips are cut to 127 characters: 200 become 127, and exactly 127 are kept whole.
        tray->setTrayTip(QString(200, 'x'));
        QCOMPARE(tray->trayTip().size(), 127);
        tray->setTrayTip(QString(127, 'y'));
        QCOMPARE(tray->trayTip(), QString(127, 'y'));
    }

    // Each row sets `first` (if any), then `then`, and gives the expected menu kind, the resource
    // string kept, and whether a menu exists. An unknown root clears the menu. A missing resource
    // or one that is not XML leaves the previous menu and string in place.
    void menuKindFollowsTheResourceRoot_data() {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("then");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<bool>("hasMenu");
        QTest::newRow("menu") << ""
                              << "SMENU:classic" << int(MenuKind::Classic) << "SMENU:classic"
                              << true;
        QTest::newRow("menuRoot, bare name")
            << ""
            << "extended" << int(MenuKind::Extended) << "extended" << true;
        QTest::newRow("unknown root: no menu")
            << "SMENU:classic"
            << "SMENU:other" << int(MenuKind::None) << "" << false;
        QTest::newRow("missing: unchanged")
            << "SMENU:classic"
            << "SMENU:missing" << int(MenuKind::Classic) << "SMENU:classic" << true;
        QTest::newRow("not xml: unchanged")
            << "SMENUEX:extended"
            << "SMENU:broken" << int(MenuKind::Extended) << "SMENUEX:extended" << true;
    }
    void menuKindFollowsTheResourceRoot() {
        QFETCH(QString, first);
        QFETCH(QString, then);
        QFETCH(int, kind);
        QFETCH(QString, kept);
        QFETCH(bool, hasMenu);
        ToolkitFixture tk;
        SShellNotifyIcon icon(tk.context);
        if (!first.isEmpty())
            icon.setMenuResource(first);
        icon.setMenuResource(then);
        QCOMPARE(int(icon.menuKind()), kind);
        QCOMPARE(icon.menuResource(), kept);
        QCOMPARE(icon.trayMenu() != nullptr, hasMenu);
        // A context click pops up the menu when there is one. QTRY waits for the popup to become
        // visible, and it is closed afterwards so no popup is left for the next test.
        icon.handleActivation(QSystemTrayIcon::Context); // no menu: nothing happens
        if (QMenu* m = icon.trayMenu()) {
            QTRY_VERIFY(m->isVisible());
            m->close();
        }
    }

    void menuCommandsReachTheHost() {
        ToolkitFixture tk;
        SShellNotifyIcon icon(tk.context);
        icon.setMenuResource("SMENU:classic");
        QSignalSpy commands(&icon, &SShellNotifyIcon::menuCommand);
        // Triggers each plain action, skipping separators and submenus. The classic menu is
        // expected to send exactly two commands, ids 1 then 6, in menu order.
        for (QAction* a : icon.trayMenu()->actions())
            if (!a->isSeparator() && !a->menu())
                a->trigger();
        QCOMPARE(commands.count(), 2);
        QCOMPARE(commands.at(0).at(0).toInt(), 1);
        QCOMPARE(commands.at(1).at(0).toInt(), 6);
    }

    // A left click (Trigger) is expected to toggle the window: visible goes to hidden, and back to
    // shown. A middle click changes nothing. A minimized window is restored and shown rather than
    // hidden.
    void leftClickHidesOrShowsTheWindow() {
        ToolkitFixture tk;
        QWidget window;
        auto* icon = new SShellNotifyIcon(tk.context, &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!icon->isVisible()); // the control itself never shows
        icon->handleActivation(QSystemTrayIcon::Trigger);
        QVERIFY(!window.isVisible());
        icon->handleActivation(QSystemTrayIcon::Trigger);
        QVERIFY(window.isVisible());
        icon->handleActivation(QSystemTrayIcon::MiddleClick);
        QVERIFY(window.isVisible());
        window.showMinimized();
        icon->handleActivation(QSystemTrayIcon::Trigger);
        QVERIFY(window.isVisible() && !window.isMinimized());
    }

    // Only runs where the desktop has no tray, as on the offscreen platform. start() is expected
    // to emit trayUnavailable once and create no QSystemTrayIcon.
    void withoutATrayTheHostIsTold() {
        if (QSystemTrayIcon::isSystemTrayAvailable())
            QSKIP("this desktop has a tray");
        ToolkitFixture tk;
        SShellNotifyIcon icon(tk.context);
        QSignalSpy unavailable(&icon, &SShellNotifyIcon::trayUnavailable);
        icon.start();
        QCOMPARE(unavailable.count(), 1);
        QVERIFY(!icon.isTrayAvailable());
        QVERIFY(!icon.trayIcon());
    }

    // At login the program often starts before the panel: the icon comes when a tray host does,
    // and a host that goes tells the window, which must not stay hidden out of reach.
    void aTrayHostThatComesLaterGetsTheIcon() {
        // Without a usable private bus, no tray host could be made to appear, so the test skips.
        if (!privateBus || privateBus->address.isEmpty())
            QSKIP("no dbus-daemon to run a session bus of the test's own");
        ToolkitFixture tk;
        SShellNotifyIcon icon(tk.context);
        QSignalSpy available(&icon, &SShellNotifyIcon::trayAvailable);
        QSignalSpy unavailable(&icon, &SShellNotifyIcon::trayUnavailable);
        icon.start();
        // No watcher exists yet, so start() reports the tray unavailable once and makes no tray
        // icon.
        QCOMPARE(unavailable.count(), 1);
        QVERIFY(!icon.trayIcon());

        FakeTrayWatcher watcher(privateBus->address);
        QVERIFY(watcher.arrive());
        // wait() runs the event loop until trayAvailable arrives or 5 s pass.
        QVERIFY(available.wait(5000));
        QVERIFY(icon.isTrayAvailable());
        QVERIFY(icon.trayIcon() && icon.trayIcon()->isVisible());

        watcher.leave();
        // The count reaches 2 because it includes the signal from start(). QTRY polls while
        // processing events, so the bus's notice of the leaving watcher can arrive.
        QTRY_COMPARE_WITH_TIMEOUT(unavailable.count(), 2, 5000);
        QVERIFY(!icon.isTrayAvailable());
        // Back again: Qt registers the icon anew by itself; the control says the tray is there.
        QVERIFY(watcher.arrive());
        // The second trayAvailable follows the watcher's return. The 5 s limits only guard against
        // hangs.
        QTRY_COMPARE_WITH_TIMEOUT(available.count(), 2, 5000);
    }

    // A host that cannot show menus asks the item to: the window is told, as the menu cannot
    // pop up from a tray on Wayland.
    void aTrayThatCannotShowMenusLetsTheWindowOfferIt() {
        if (!privateBus || privateBus->address.isEmpty())
            QSKIP("no dbus-daemon to run a session bus of the test's own");
        ToolkitFixture tk;
        SShellNotifyIcon icon(tk.context);
        QSignalSpy asked(&icon, &SShellNotifyIcon::menuNotShown);
        QSignalSpy available(&icon, &SShellNotifyIcon::trayAvailable);
        icon.start();
        FakeTrayWatcher watcher(privateBus->address);
        QVERIFY(watcher.arrive());
        QVERIFY(available.wait(5000));
        // With the fake host present, a context click is expected to emit menuNotShown once, so
        // the window can offer the menu itself.
        icon.handleActivation(QSystemTrayIcon::Context);
        QCOMPARE(asked.count(), 1);
    }

    // Retries while processing events, so widgets still being torn down after a test can go before
    // this fails.
    void cleanup() { QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty()); }
};

// The private bus is made before QApplication, so DBUS_SESSION_BUS_ADDRESS is set before Qt
// connects to a session bus. Declared first, it is destroyed last, after the application.
int main(int argc, char** argv) {
    PrivateSessionBus bus;
    privateBus = &bus;
    QApplication app(argc, argv);
    TrayIconTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_trayicon.moc"
