// The real window program (with --simulate) on a real GNOME Shell, headless (see
// TestGnomeShell), natively on Wayland, checked through the Shell's own view of its windows (the
// tests' extension). GNOME has no tray of its own, so "keylume -hid" leaves the window minimised;
// a second start with the token the Shell's launcher gives it must bring that window back.
//
// Skips, saying why, where GNOME Shell or foot is not installed or the Shell cannot start here.

#include "platform/linux/gnome/GnomeFocusWatcher.h"
#include "support/TestGnomeShell.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>
#include <memory>

using keylume::test_support::TestGnomeShell;

class WaylandOnGnomeTest : public QObject {
    Q_OBJECT
private slots:
    void aSecondStartBringsBackTheMinimisedWindowWithTheLaunchersToken() {
        std::string why;
        auto shell = TestGnomeShell::start(KEYLUME_GNOME_EXTENSIONS, KEYLUME_GNOME_TEST_EXTENSIONS,
                                           keylume::platform::kGnomeExtensionUuid, why);
        if (!shell)
            QSKIP(qPrintable("no GNOME Shell to test with: " + QString::fromStdString(why)));
        QTemporaryDir settings;
        QVERIFY(settings.isValid());
        namespace fs = std::filesystem;
        const fs::path bin = KEYLUME_PROGRAM_DIR, folder = settings.path().toStdString();
        std::error_code error;
        fs::copy_file(bin / "config.xml", folder / "config.xml", error);
        if (!error)
            fs::copy(bin / "uires", folder / "uires", fs::copy_options::recursive, error);
        QVERIFY2(!error, error.message().c_str());

        // A program of the Shell's session: Wayland only, with the Shell's bus (no tray there).
        QProcessEnvironment environment;
        environment.insert("PATH", "/usr/local/bin:/usr/bin:/bin");
        environment.insert("HOME", settings.path());
        environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(shell->folder()));
        environment.insert("WAYLAND_DISPLAY", "wayland-gs");
        environment.insert("XDG_SESSION_TYPE", "wayland");
        environment.insert("XDG_CURRENT_DESKTOP", "GNOME");
        environment.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromStdString(shell->bus()));
        if (qEnvironmentVariableIsSet("LSAN_OPTIONS"))
            environment.insert("LSAN_OPTIONS", qEnvironmentVariable("LSAN_OPTIONS"));
        const QStringList program = {"--simulate", "--folder", settings.path()};
        const auto state = [&](const char* title) {
            return QString::fromStdString(shell->windowState(title));
        };

        QProcess first;
        first.setProcessEnvironment(environment);
        first.start(KEYLUME_PROGRAM_DIR "/keylume", program + QStringList{"-hid"});
        // Ended as a session ends it, before the Shell, whatever the outcome.
        const std::unique_ptr<QProcess, void (*)(QProcess*)> ending(&first, [](QProcess* p) {
            p->terminate();
            if (!p->waitForFinished(20000))
                p->kill();
        });
        // The panel comes after the main window's first paint; both there, nothing else moves.
        QTRY_VERIFY_WITH_TIMEOUT(!state("Simulated keyboard").isEmpty(), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(state("Keylume"), QString("minimised"), 10000);

        const std::string token = shell->launchToken();
        QVERIFY2(!token.empty(), "the Shell gave no activation token");
        QProcess second;
        environment.insert("XDG_ACTIVATION_TOKEN", QString::fromStdString(token));
        second.setProcessEnvironment(environment);
        second.start(KEYLUME_PROGRAM_DIR "/keylume", program);
        QVERIFY(second.waitForFinished(20000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QVERIFY2(second.exitCode() == 0, second.readAllStandardError().right(2000).constData());
        QTRY_COMPARE_WITH_TIMEOUT(state("Keylume"), QString("focused"), 10000);
        QCOMPARE(first.state(), QProcess::Running);
    }
};

QTEST_GUILESS_MAIN(WaylandOnGnomeTest)
#include "tst_wayland_gnome.moc"
