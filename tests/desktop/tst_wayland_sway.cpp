// The real window program (with --simulate) on a real sway, headless (see TestSway), as a user of
// a sway session runs it: natively on Wayland, with the session's bus, checked through sway's
// own view of its windows (the IPC tree). A virtual pointer of the tests' client gives the seat
// the pointer a headless sway lacks, so sway's own cursor commands click as a user's mouse does;
// the same client asks sway for an activation token, as a launcher does for what it starts.
//
// Each test skips, saying why, where sway, foot, dbus-daemon or the client is missing.

#include "support/Eventually.h"
#include "support/TestSway.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

using keylume::test_support::TestSway;

namespace {

// The first window of sway's tree that matches, tiled or floating; empty when none does.
QJsonObject findWindow(const QJsonObject& node, const std::function<bool(const QJsonObject&)>& is) {
    if (node.contains("app_id") && is(node))
        return node;
    for (const char* children : {"nodes", "floating_nodes"})
        for (const QJsonValue& child : node[children].toArray())
            if (QJsonObject found = findWindow(child.toObject(), is); !found.isEmpty())
                return found;
    return {};
}

bool titled(const QJsonObject& window, const QString& title) {
    return window["app_id"].toString() == "keylume" && window["name"].toString() == title;
}

// sway, a session bus beside it, and the program's settings folder; all sway's user's.
class SwaySession {
public:
    // Null, with why, where something the session needs is missing.
    static std::unique_ptr<SwaySession> start(QString& why, const std::string& config = {}) {
        auto self = std::make_unique<SwaySession>();
        if (!self->folder_.isValid()) {
            why = "no temporary folder";
            return nullptr;
        }
        const std::string daemon = keylume::test_support::findProgram("dbus-daemon");
        if (daemon.empty()) {
            why = "dbus-daemon is not installed (package dbus-daemon)";
            return nullptr;
        }
        self->busPath_ = self->folder_.path().toStdString() + "/bus";
        std::string whySway;
        self->sway_ = TestSway::start(
            whySway, {config, {"DBUS_SESSION_BUS_ADDRESS=unix:path=" + self->busPath_}});
        if (!self->sway_) {
            why = QString::fromStdString(whySway);
            return nullptr;
        }
        // The program's files: the build's configuration and interface, its settings.
        namespace fs = std::filesystem;
        const fs::path bin = KEYLUME_PROGRAM_DIR, settings = self->settings().toStdString();
        std::error_code error;
        fs::create_directory(settings, error);
        fs::copy_file(bin / "config.xml", settings / "config.xml", error);
        fs::copy(bin / "uires", settings / "uires", fs::copy_options::recursive, error);
        ::chmod(self->folder_.path().toLocal8Bit(), 0755);
        for (const auto& entry : fs::recursive_directory_iterator(settings, error))
            self->sway_->handOver(entry.path());
        if (error || !self->sway_->handOver(settings) ||
            !self->sway_->handOver(self->folder_.path().toStdString())) {
            why = "cannot prepare the settings folder";
            return nullptr;
        }
        self->bus_ =
            self->run({daemon, "--session", "--nofork", "--address=unix:path=" + self->busPath_});
        if (!keylume::test_support::eventually([&] { return fs::exists(self->busPath_); })) {
            why = "the session bus did not start";
            return nullptr;
        }
        return self;
    }

    // The programs end before their bus, and sway after them.
    ~SwaySession() {
        for (QProcess* p : std::vector(processes_.rbegin(), processes_.rend())) {
            p->terminate();
            if (!p->waitForFinished(10000))
                p->kill();
            delete p;
        }
    }

    TestSway& sway() { return *sway_; }
    QString folder() const { return folder_.path(); }
    QString settings() const { return folder_.path() + "/settings"; }

    // A program of sway's user, in its session: Wayland only, with the session bus.
    QProcess* run(const std::vector<std::string>& command,
                  const std::vector<std::string>& environment = {}) {
        std::vector<std::string> env = {"WAYLAND_DISPLAY=" + sway_->waylandDisplay(),
                                        "XDG_SESSION_TYPE=wayland", "XDG_CURRENT_DESKTOP=sway",
                                        "SWAYSOCK=" + sway_->socket(),
                                        "DBUS_SESSION_BUS_ADDRESS=unix:path=" + busPath_};
        if (const char* lsan = std::getenv("LSAN_OPTIONS"))
            env.push_back(std::string("LSAN_OPTIONS=") + lsan);
        env.insert(env.end(), environment.begin(), environment.end());
        const std::vector<std::string> line = sway_->asUser(env, command);
        auto* p = new QProcess;
        QStringList args;
        for (size_t i = 1; i < line.size(); ++i)
            args << QString::fromStdString(line[i]);
        p->start(QString::fromStdString(line[0]), args);
        processes_.push_back(p);
        return p;
    }

    QProcess* keylume(const QStringList& args, const std::vector<std::string>& environment = {}) {
        std::vector<std::string> command = {KEYLUME_PROGRAM_DIR "/keylume", "--simulate",
                                            "--folder", settings().toStdString()};
        for (const QString& a : args)
            command.push_back(a.toStdString());
        return run(command, environment);
    }

    // What a program printed on its output, once it ended.
    static QString outputOf(QProcess* p) {
        p->waitForFinished(20000);
        return QString::fromUtf8(p->readAllStandardOutput()).trimmed();
    }

    QJsonObject window(const std::function<bool(const QJsonObject&)>& is) {
        return findWindow(
            QJsonDocument::fromJson(QByteArray::fromStdString(sway_->tree())).object(), is);
    }

    // The program's main window and its simulated keyboard's panel are both in sway's tree.
    bool bothWindowsShown() {
        return !window([](const QJsonObject& w) { return titled(w, "Keylume"); }).isEmpty() &&
               !window([](const QJsonObject& w) {
                    return titled(w, "Simulated keyboard");
                }).isEmpty();
    }

private:
    QTemporaryDir folder_;
    std::string busPath_;
    std::unique_ptr<TestSway> sway_;
    QProcess* bus_ = nullptr;
    std::vector<QProcess*> processes_;
};

bool haveTestClient() {
    return QFile::exists(KEYLUME_TEST_CLIENT);
}

} // namespace

class WaylandOnSwayTest : public QObject {
    Q_OBJECT
private slots:
    // The window is sway's own (xdg-shell, not X11 through Xwayland), and a click on a key of
    // the keyboard picture through sway's cursor opens the binding dialog.
    void theWindowIsNativeAndAClickOnAKeyOpensItsDialog() {
        if (!haveTestClient())
            QSKIP("the tests' Wayland client was not built (package libwayland-dev)");
        QString why;
        auto session = SwaySession::start(why);
        if (!session)
            QSKIP(qPrintable("no headless sway to test with: " + why));
        QProcess* pointer = session->run({KEYLUME_TEST_CLIENT, "pointer"});
        QVERIFY(pointer->waitForReadyRead(10000));
        QCOMPARE(pointer->readLine().trimmed(), QByteArray("ready"));

        QProcess* program = session->keylume({});
        // The simulated keyboard's panel comes after the main window's first paint; once it is
        // there too, sway's tiling no longer moves the main window.
        QTRY_VERIFY_WITH_TIMEOUT(session->bothWindowsShown(), 20000);
        const QJsonObject main =
            session->window([](const QJsonObject& w) { return titled(w, "Keylume"); });
        QCOMPARE(main["shell"].toString(), QString("xdg_shell"));
        QVERIFY(main["visible"].toBool());

        // The picture fills the top of the window: a few points of it, one of them a key.
        const QJsonObject rect = main["rect"].toObject(), inner = main["window_rect"].toObject();
        const int left = rect["x"].toInt() + inner["x"].toInt();
        const int top = rect["y"].toInt() + inner["y"].toInt();
        const int width = inner["width"].toInt(), height = inner["height"].toInt();
        bool open = false;
        for (const auto& [x, y] : {std::pair{0.3, 0.3}, {0.5, 0.25}, {0.2, 0.4}, {0.6, 0.35}}) {
            QVERIFY(session->sway().command("seat - cursor set " +
                                            std::to_string(left + int(x * width)) + " " +
                                            std::to_string(top + int(y * height))));
            QVERIFY(session->sway().command("seat - cursor press button1"));
            QVERIFY(session->sway().command("seat - cursor release button1"));
            if ((open = QTest::qWaitFor(
                     [&] {
                         return !session
                                     ->window([](const QJsonObject& w) {
                                         return titled(w, "Bind a key");
                                     })
                                     .isEmpty();
                     },
                     3000)))
                break;
        }
        QVERIFY2(open, qPrintable("no binding dialog in sway's tree: " +
                                  QString::fromStdString(session->sway().tree()).left(3000) +
                                  program->readAllStandardError().right(2000)));
    }

    // keylume -hid with no tray leaves the window minimised (sway keeps it tiled); another
    // window takes the focus; a second start, with the token sway gave its launcher, brings
    // the first one's window to the front. sway is told to focus on activation, as users who
    // want that set it (its default only marks the window urgent).
    void aSecondStartActivatesTheWindowWithItsToken() {
        if (!haveTestClient())
            QSKIP("the tests' Wayland client was not built (package libwayland-dev)");
        QString why;
        auto session = SwaySession::start(why, "focus_on_window_activation focus\n");
        if (!session)
            QSKIP(qPrintable("no headless sway to test with: " + why));
        const auto ours = [](const QJsonObject& w) { return titled(w, "Keylume"); };

        QProcess* first = session->keylume({"-hid"});
        // Both of its windows first: the panel, coming later, would take the focus.
        QTRY_VERIFY_WITH_TIMEOUT(session->bothWindowsShown(), 20000);
        QVERIFY(session->sway().command("exec foot --app-id=org.example.Other sleep 120"));
        QTRY_VERIFY_WITH_TIMEOUT(session->window([](const QJsonObject& w) {
                                            return w["app_id"] == "org.example.Other" &&
                                                   w["focused"].toBool();
                                        })
                                         .isEmpty() == false,
                                 20000);
        QVERIFY(!session->window(ours)["focused"].toBool());

        QProcess* client = session->run({KEYLUME_TEST_CLIENT, "token"});
        const QString token = SwaySession::outputOf(client);
        QVERIFY2(!token.isEmpty(),
                 qPrintable("sway gave no activation token: " + client->readAllStandardError()));
        QProcess* second = session->keylume({}, {"XDG_ACTIVATION_TOKEN=" + token.toStdString()});
        QVERIFY(second->waitForFinished(20000));
        QVERIFY2(second->exitCode() == 0, second->readAllStandardError().right(2000).constData());
        QTRY_VERIFY2_WITH_TIMEOUT(session->window(ours)["focused"].toBool(),
                                  qPrintable(first->readAllStandardError().right(2000)), 10000);
        QCOMPARE(first->state(), QProcess::Running);
    }

    // keylume -hid comes first, the bar with its tray after it (as at a login where the
    // autostart wins the race): the bar's StatusNotifierWatcher lists the program's icon.
    // sway starts the bar with itself; the bar's command waits on a FIFO until the test opens
    // it. The FIFO is readable by sway's user before sway starts (else the wait fails and the
    // bar comes at once), and the test never blocks on it: no reader is a failure, not a hang.
    void aTrayStartedAfterTheProgramGetsItsIcon() {
        QTemporaryDir gate;
        QVERIFY(gate.isValid());
        const QString fifo = gate.path() + "/go", bar = gate.path() + "/later-swaybar";
        QVERIFY(::mkfifo(fifo.toLocal8Bit(), 0600) == 0);
        {
            QFile script(bar);
            QVERIFY(script.open(QIODevice::WriteOnly));
            script.write("#!/bin/sh\nread go < '" + fifo.toLocal8Bit() +
                         "' || exit 1\nexec swaybar \"$@\"\n");
        }
        ::chmod(fifo.toLocal8Bit(), 0644);
        ::chmod(bar.toLocal8Bit(), 0755);
        ::chmod(gate.path().toLocal8Bit(), 0755);
        QString why;
        auto session =
            SwaySession::start(why, "bar {\n  swaybar_command " + bar.toStdString() + "\n}\n");
        if (!session)
            QSKIP(qPrintable("no headless sway to test with: " + why));
        if (keylume::test_support::findProgram("busctl").empty())
            QSKIP("busctl is not installed (package systemd)");

        QProcess* program = session->keylume({"-hid"});
        QTRY_VERIFY_WITH_TIMEOUT(!QDir(QString::fromStdString(session->sway().folder()))
                                      .entryList({"*.instance"}, QDir::System)
                                      .isEmpty(),
                                 20000);
        const auto busctl = [&](const std::vector<std::string>& args) {
            std::vector<std::string> command = {"busctl", "--user"};
            command.insert(command.end(), args.begin(), args.end());
            return SwaySession::outputOf(session->run(command));
        };
        // The watcher's items, and the process of each one's bus connection.
        const auto items = [&] {
            QStringList owners;
            const QStringList reply =
                busctl({"get-property", "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                        "org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems"})
                    .split(' ');
            for (QString item : reply.mid(2)) { // as N "name/path" ...
                item.remove('"');
                owners << item + " of process " +
                              busctl({"call", "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                      "org.freedesktop.DBus", "GetConnectionUnixProcessID", "s",
                                      item.section('/', 0, 0).toStdString()})
                                  .section(' ', 1);
            }
            return owners.join(", ");
        };
        const QString watcher =
            busctl({"call", "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                    "NameHasOwner", "s", "org.kde.StatusNotifierWatcher"});
        QCOMPARE(watcher, QString("b false")); // no tray yet

        // The bar's command is waiting on the FIFO: opening it without blocking finds it.
        int go = -1;
        QTRY_VERIFY_WITH_TIMEOUT((go = ::open(fifo.toLocal8Bit(), O_WRONLY | O_NONBLOCK)) >= 0,
                                 20000);
        QCOMPARE(::write(go, "go\n", 3), ssize_t(3));
        ::close(go);
        const QString ours = QString(" of process %1").arg(program->processId());
        QString listed;
        QTRY_VERIFY2_WITH_TIMEOUT((listed = items()).contains(ours), qPrintable(listed), 20000);
    }
};

QTEST_GUILESS_MAIN(WaylandOnSwayTest)
#include "tst_wayland_sway.moc"
