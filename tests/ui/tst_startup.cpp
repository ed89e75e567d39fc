// Starts the real window program in a temporary program folder.
#include "app/EngineLock.h"
#include "ui/toolkit/WindowSystemGuard.h"

#include "support/TestXServer.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

class StartupTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir folder_;
    QTemporaryDir runtime_;

    QProcess* start(const QStringList& extra, const QProcessEnvironment& more = {},
                    bool simulate = true) {
        auto* p = new QProcess(this);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_RUNTIME_DIR", runtime_.path());
        env.insert(more);
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(QDir::tempPath()); // files must still come from the program folder
        p->start(QString(KEYLUME_PROGRAM_DIR) + "/keylume",
                 QStringList(simulate ? QStringList{"--simulate"} : QStringList{}) +
                     QStringList{"--folder", folder_.path()} + extra);
        return p;
    }

private slots:
    void initTestCase() {
        QVERIFY(folder_.isValid() && runtime_.isValid());
        QFile::setPermissions(runtime_.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        fs::path bin = KEYLUME_PROGRAM_DIR;
        fs::path dst = folder_.path().toStdString();
        fs::copy_file(bin / "config.xml", dst / "config.xml");
        fs::copy(bin / "uires", dst / "uires", fs::copy_options::recursive);
    }

    void secondStartHandsOverAndExitsZero() {
        QProcess* first = start({"-hid"});
        QVERIFY(first->waitForStarted());
        // The first instance is up once its channel exists.
        QTRY_VERIFY_WITH_TIMEOUT(
            !QDir(runtime_.path()).entryList({"*.instance"}, QDir::System).isEmpty(), 10000);

        QProcess* second = start({});
        QVERIFY(second->waitForFinished(10000));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        QCOMPARE(first->state(), QProcess::Running);

        first->terminate();
        QVERIFY(first->waitForFinished(10000));
    }

    // --folder names a folder the user can write; a driver tool planted there must never run
    // (the program's own may run as root). The real platform finds no virtual keyboard here, so
    // the driver check runs the tool; KEYLUME_DEVCON_ROOT makes the program's own devcon only
    // stage its files and show its system commands.
    void driverToolComesFromTheProgramFolderWhateverFolderIsGiven() {
        QTemporaryDir stage;
        QVERIFY(stage.isValid());
        const fs::path marker = fs::path(stage.path().toStdString()) / "planted tool ran";
        for (const char* arch : {"x64", "x86"}) {
            fs::path drivers = fs::path(folder_.path().toStdString()) / "driver" / arch;
            fs::create_directories(drivers);
            std::ofstream(drivers / "devcon")
                << "#!/bin/sh\necho \"$@\" >> '" << marker.string() << "'\n";
            fs::permissions(drivers / "devcon", fs::perms::owner_all);
        }
        QTemporaryDir runtime; // of its own: the instance it claims shows the check is over
        QVERIFY(runtime.isValid());
        QFile::setPermissions(runtime.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment env;
        env.insert("KEYLUME_DEVCON_ROOT", stage.path());
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        QProcess* p = start({"--trace", "-hid"}, env, /*simulate=*/false);
        QVERIFY(p->waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(
            p->state() == QProcess::NotRunning ||
                !QDir(runtime.path()).entryList({"*.instance"}, QDir::System).isEmpty(),
            20000);
        p->terminate();
        QVERIFY(p->waitForFinished(10000));
        const QString output = p->readAll();
        QVERIFY2(!fs::exists(marker), "the driver tool of --folder was run");
        // The program folder's ran (its output shows with --trace, as standard output does).
        QVERIFY2(output.contains("devcon: "), qPrintable(output));
        fs::remove_all(fs::path(folder_.path().toStdString()) / "driver");
    }

    // SIGTERM and SIGINT end the window program in order, as its close button does: exit
    // status 0 rather than death by the signal.
    void terminationSignalsEndInOrder() {
        for (int signal : {SIGTERM, SIGINT}) {
            QTemporaryDir runtime;
            QVERIFY(runtime.isValid());
            QFile::setPermissions(runtime.path(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QProcessEnvironment env;
            env.insert("XDG_RUNTIME_DIR", runtime.path());
            QProcess* p = start({}, env);
            QVERIFY(p->waitForStarted());
            QTRY_VERIFY_WITH_TIMEOUT(
                !QDir(runtime.path()).entryList({"*.instance"}, QDir::System).isEmpty(), 20000);
            ::kill(pid_t(p->processId()), signal);
            QVERIFY(p->waitForFinished(20000));
            QCOMPARE(p->exitStatus(), QProcess::NormalExit);
            QCOMPARE(p->exitCode(), 0);
        }
    }

    // SIGTERM while the binding dialog runs its modal loop: the real program on an X server, the
    // dialog opened by a click on the keyboard picture as a user's. The dialog ends as Cancel,
    // then the window in order: exit status 0. The time from the signal to the end is printed
    // (the aim is well within a second).
    void terminationWithTheBindingDialogOpenEndsInOrder() {
        const std::string xdotool = keylume::test_support::findProgram("xdotool");
        if (xdotool.empty())
            QSKIP("xdotool is not installed (package xdotool)");
        std::string why;
        const auto server = keylume::test_support::TestXServer::start(true, why);
        if (!server)
            QSKIP(why.c_str());
        const auto xdo = [&](const QStringList& args) {
            QProcess x;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("DISPLAY", QString::fromStdString(server->display()));
            x.setProcessEnvironment(env);
            x.start(QString::fromStdString(xdotool), args);
            x.waitForFinished(20000);
            return QString::fromUtf8(x.readAllStandardOutput()).trimmed();
        };
        QProcessEnvironment env;
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("DISPLAY", QString::fromStdString(server->display()));
        // A desktop has a session bus; without one, the bus library would launch one through the
        // X server, and keep what it read there to the end.
        env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + runtime_.path() + "/no-bus");
        QProcess* p = start({}, env);
        QVERIFY(p->waitForStarted());
        QString window;
        QTRY_VERIFY_WITH_TIMEOUT(
            !(window = xdo({"search", "--onlyvisible", "--name", "^Keylume$"})).isEmpty(), 30000);
        window = window.section('\n', 0, 0);
        QMap<QString, int> at;
        for (const QString& line : xdo({"getwindowgeometry", "--shell", window}).split('\n'))
            at[line.section('=', 0, 0)] = line.section('=', 1).toInt();
        // A few points of the picture (under the caption): one of them is a key.
        bool open = false;
        for (const auto& [x, y] : {std::pair{0.3, 0.3}, {0.5, 0.25}, {0.2, 0.4}, {0.6, 0.35}}) {
            xdo({"mousemove", QString::number(at["X"] + int(x * at["WIDTH"])),
                 QString::number(at["Y"] + int(y * at["HEIGHT"])), "click", "1"});
            if ((open = QTest::qWaitFor(
                     [&] {
                         return !xdo({"search", "--name", "^Bind a key$"}).isEmpty();
                     },
                     3000)))
                break;
        }
        QVERIFY2(open, "the binding dialog opened");
        QElapsedTimer sinceSignal;
        sinceSignal.start();
        ::kill(pid_t(p->processId()), SIGTERM);
        QVERIFY(p->waitForFinished(20000));
        qInfo("SIGTERM to the end, the binding dialog open: %lld ms", sinceSignal.elapsed());
        QCOMPARE(p->exitStatus(), QProcess::NormalExit);
        QVERIFY2(p->exitCode() == 0, p->readAllStandardError().right(4000).constData());
    }

    // --help, --version and a wrong option are answered before anything starts: without a
    // display (which would abort the toolkit), a driver check or a window.
    void helpVersionAndUnknownOptionsStartNothing() {
        struct Case {
            QString option;
            int status;
            QString output, errors;
        } cases[] = {
            {"--help", 0, "usage: keylume [--simulate]", ""},
            {"--version", 0, "keylume " KEYLUME_VERSION "\n", ""},
            {"--no-such-option", 1, "", "keylume: unknown option \"--no-such-option\""},
        };
        QProcessEnvironment noDisplay;
        noDisplay.insert("QT_QPA_PLATFORM", "xcb");
        noDisplay.insert("DISPLAY", "");
        noDisplay.insert("WAYLAND_DISPLAY", "");
        for (const Case& c : cases) {
            QProcess* p = start({c.option}, noDisplay, /*simulate=*/false);
            QVERIFY(p->waitForFinished(20000));
            QCOMPARE(p->exitStatus(), QProcess::NormalExit);
            QCOMPARE(p->exitCode(), c.status);
            const QString output = p->readAllStandardOutput();
            const QString errors = p->readAllStandardError();
            QVERIFY2(c.output.isEmpty() ? output.isEmpty() : output.startsWith(c.output),
                     qPrintable(output));
            QVERIFY2(c.errors.isEmpty() ? errors.isEmpty() : errors.startsWith(c.errors),
                     qPrintable(errors));
        }
    }

    // Where no window can be shown, Qt would abort: the program says why in one line instead,
    // and ends with status 1.
    void noWindowSystemIsSaidInOneLineAndEndsWithOne() {
        struct Case {
            const char* platform;
            const char* wayland;
            const char* display;
            QString why;
        } cases[] = {
            {"no-such-platform", "", "", "the platform \"no-such-platform\" that QT_QPA_PLATFORM"},
            {"", "", "", "there is no display"},
            {"", "", ":99999", "the display \":99999\" (X11) does not answer"},
        };
        for (const Case& c : cases) {
            QProcessEnvironment env;
            env.insert("QT_QPA_PLATFORM", c.platform);
            env.insert("WAYLAND_DISPLAY", c.wayland);
            env.insert("DISPLAY", c.display);
            QProcess* p = start({}, env);
            QVERIFY(p->waitForFinished(20000));
            QCOMPARE(p->exitStatus(), QProcess::NormalExit);
            QCOMPARE(p->exitCode(), 1);
            const QString errors = p->readAllStandardError();
            QVERIFY2(errors.startsWith("keylume: no window can be shown: " + c.why),
                     qPrintable(errors));
            QCOMPARE(errors.count('\n'), 1);
        }
        using keylume::ui::noWindowSystemLine;
        QVERIFY(noWindowSystemLine({"", "wayland-0", "", /*waylandPlugin=*/false})
                    .contains("install the qt6-wayland package"));
        QVERIFY(noWindowSystemLine({"", "wayland-0", ":0", true})
                    .contains("\"wayland-0\" (Wayland) does not answer"));
    }

    // While another program runs the key bindings, a start is refused before it touches the
    // virtual keyboard (whose preparation releases every key the other program holds): the
    // driver check, which shows with --trace, never runs.
    void aRefusedStartLeavesTheVirtualKeyboardAlone() {
        QTemporaryDir stage, runtime;
        QVERIFY(stage.isValid() && runtime.isValid());
        QFile::setPermissions(runtime.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        keylume::EngineLock held;
        QVERIFY(held.claim(runtime.path().toStdString(), "keylumectl run"));
        QProcessEnvironment env;
        env.insert("KEYLUME_DEVCON_ROOT", stage.path());
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        QProcess* p = start({"--trace"}, env, /*simulate=*/false);
        QVERIFY(p->waitForStarted());
        QString errors;
        QTRY_VERIFY_WITH_TIMEOUT((errors += p->readAllStandardError(),
                                  errors.contains("Key bindings already run in keylumectl run") ||
                                      p->state() == QProcess::NotRunning),
                                 20000);
        QVERIFY2(errors.contains("Key bindings already run"), qPrintable(errors));
        p->terminate();
        QVERIFY(p->waitForFinished(10000));
        const QString output = p->readAllStandardOutput();
        QVERIFY2(!output.contains("devcon: "), qPrintable(output));
    }
};

QTEST_GUILESS_MAIN(StartupTest)
#include "tst_startup.moc"
