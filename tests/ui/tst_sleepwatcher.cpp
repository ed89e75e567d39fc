// The logind sleep watcher against a stand-in logind on a private bus of its own: the delay lock
// taken while awake and closed only once the receiver let go of what it was handed.

#include "ui/toolkit/LogindSleepWatcher.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <fstream>
#include <memory>
#include <poll.h>
#include <unistd.h>
#include <vector>

using namespace keylume;
using keylume::ui::LogindSleepWatcher;
using Change = platform::SleepWatcher::Change;

namespace {

// Hands out delay locks as logind does: the write end of a pipe, whose read end it keeps.
class FakeLogind : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    // Closes the read end of every lock handed out. The write ends have already left this process
    // in the D-Bus replies, and Inhibit closed its own copy.
    ~FakeLogind() override {
        for (int fd : locks)
            ::close(fd);
    }
    // True while the last lock handed out is held by anyone.
    bool lastLockHeld() const {
        if (locks.empty())
            return false;
        // A zero timeout makes poll only look. While any copy of the write end is open and nothing
        // was written, no event is reported and poll returns 0. Once every write end is closed,
        // the read end reports a hangup and poll returns 1.
        pollfd p{locks.back(), POLLIN, 0};
        return ::poll(&p, 1, 0) == 0;
    }
    // These are the read ends kept from each Inhibit call, in order, so back() is the newest lock.
    std::vector<int> locks;
    // The what and mode arguments of each Inhibit call, recorded so the test can check how the
    // watcher asked.
    QStringList whats, modes;

public slots:
    // The unnamed who and why arguments are ignored. If pipe2 fails, an invalid descriptor is
    // returned and nothing joins locks, although whats and modes have already grown.
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString&, const QString&,
                                    const QString& mode) {
        whats << what;
        modes << mode;
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return {};
        locks.push_back(ends[0]);
        QDBusUnixFileDescriptor lock(ends[1]); // a copy of its own
        ::close(ends[1]);
        return lock;
    }
};

} // namespace

// A private dbus-daemon runs for the whole test case, and each test connects to it under
// connection names of its own.
class SleepWatcherTest : public QObject {
    Q_OBJECT

private slots:
    // The bus configuration is a session-type bus that listens in the temporary folder and lets
    // any name be owned and any message be sent, so the fake can own the logind name. With
    // --print-address=1 the daemon writes its address to standard output, and the first line read
    // is that address.
    void initTestCase() {
        QVERIFY(dir_.isValid());
        const QString config = dir_.filePath("bus.conf");
        std::ofstream(config.toStdString())
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
               "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><listen>unix:dir="
            << dir_.path().toStdString()
            << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
               "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
               "<allow own=\"*\"/></policy></busconfig>\n";
        bus_.start("dbus-daemon",
                   {"--config-file=" + config, "--nofork", "--nosyslog", "--print-address=1"});
        // A daemon that cannot be started skips the test instead of failing it.
        if (!bus_.waitForStarted(10000))
            QSKIP("dbus-daemon is not installed");
        QVERIFY(bus_.waitForReadyRead(10000));
        address_ = QString::fromUtf8(bus_.readLine()).trimmed();
        QVERIFY(!address_.isEmpty());
    }
    void cleanupTestCase() {
        bus_.terminate();
        bus_.waitForFinished(10000);
    }

    void theSystemWaitsUntilTheReceiverLetsGo() {
        // The fake logind gets a connection of its own, separate from the watcher's, so the
        // watcher's calls reach it over the bus as they would reach another process.
        QDBusConnection logindBus = QDBusConnection::connectToBus(address_, "logind");
        QVERIFY(logindBus.isConnected());
        FakeLogind logind;
        QVERIFY(logindBus.registerObject("/org/freedesktop/login1", &logind,
                                         QDBusConnection::ExportAllSlots));
        QVERIFY(logindBus.registerService("org.freedesktop.login1"));
        // This emits PrepareForSleep the way logind broadcasts it: true before sleep, false after
        // resume.
        const auto prepareForSleep = [&](bool sleeping) {
            QDBusMessage signal = QDBusMessage::createSignal(
                "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep");
            signal << sleeping;
            QVERIFY(logindBus.send(signal));
        };

        auto watcher = std::make_unique<LogindSleepWatcher>(
            QDBusConnection::connectToBus(address_, "watcher"));
        std::vector<Change> changes;
        // kept holds the hold object passed with the latest change; while it lives, the lock is
        // expected to stay open.
        std::shared_ptr<void> kept;
        watcher->setHandler([&](Change change, std::shared_ptr<void> hold) {
            changes.push_back(change);
            kept = std::move(hold);
        });
        // Once a handler is set, the watcher asks for exactly one lock with what "sleep" and mode
        // "delay", and keeps its write end open.
        QTRY_COMPARE(logind.locks.size(), size_t(1));
        QCOMPARE(logind.whats, QStringList{"sleep"});
        QCOMPARE(logind.modes, QStringList{"delay"});
        QVERIFY(logind.lastLockHeld());

        prepareForSleep(true);
        QTRY_COMPARE(changes.size(), size_t(1));
        QCOMPARE(changes[0], Change::Sleeping);
        // Even after the handler has returned, the lock must stay open because kept still holds
        // the hold.
        QVERIFY2(logind.lastLockHeld(), "the system must wait while the receiver holds on");
        // Dropping the last hold must close the watcher's write end, which the read end then
        // reports as hung up.
        kept.reset();
        QTRY_VERIFY(!logind.lastLockHeld());

        prepareForSleep(false);
        QTRY_COMPARE(changes.size(), size_t(2));
        QCOMPARE(changes[1], Change::Resumed);
        // After the resume, a fresh lock is taken so the next sleep is delayed too.
        QTRY_COMPARE(logind.locks.size(), size_t(2)); // for the next sleep
        QTRY_VERIFY(logind.lastLockHeld());

        // An empty handler must release the current lock without any sleep taking place.
        watcher->setHandler({}); // no receiver: nothing to wait for
        QTRY_VERIFY(!logind.lastLockHeld());
        // The watcher is destroyed before its named connection is disconnected.
        watcher.reset();
        QDBusConnection::disconnectFromBus("watcher");
        QDBusConnection::disconnectFromBus("logind");
    }

private:
    QTemporaryDir dir_;
    QProcess bus_;
    QString address_;
};

// With no GUI, only a QCoreApplication is created, which is enough for the bus and the event loop.
QTEST_GUILESS_MAIN(SleepWatcherTest)
#include "tst_sleepwatcher.moc"
