/*
 * Installs a Qt message handler for the guard's lifetime. The handler turns a fatal message into
 * one explanatory line and exit status 1, and holds every other message in a list. The handler
 * state lives in two file-level pointers shared by the handler, constructor and destructor. The
 * destructor puts the earlier handler back and only then replays the held messages through Qt's
 * normal output.
 */
#include "ui/toolkit/WindowSystemGuard.h"

#include <QDir>
#include <QLibraryInfo>
#include <QList>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace keylume::ui {
namespace {

// The category, file and function texts are copied into byte arrays so they stay valid after the
// handler returns.
struct Held {
    QtMsgType type;
    QString message;
    QByteArray category, file, function;
};

QtMessageHandler previous = nullptr;
QList<Held>* held = nullptr;

QString variable(const char* name) {
    return qEnvironmentVariable(name);
}

void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtFatalMsg) {
        // The environment is read only on a fatal message; the plugin check looks for the generic
        // Wayland platform plugin file in Qt's plugins folder.
        WindowSystemEnvironment environment{variable("QT_QPA_PLATFORM"),
                                            variable("WAYLAND_DISPLAY"), variable("DISPLAY")};
        environment.waylandPlugin =
            QDir(QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platforms")
                .exists("libqwayland-generic.so");
        std::fprintf(stderr, "keylume: %s\n", qPrintable(noWindowSystemLine(environment)));
        // Nothing has started that needs ending: no window, no keyboard, no saved state.
        std::_Exit(1);
    }
    // Only the application object's construction is guarded: what it says comes from the
    // platform plugins.
    if (held) {
        held->append({type, message, context.category, context.file, context.function});
        return;
    }
    if (previous)
        previous(type, context, message);
}

} // namespace

WindowSystemGuard::WindowSystemGuard() {
    held = new QList<Held>;
    // The earlier handler is kept, so messages after the guard go where they went before.
    previous = qInstallMessageHandler(handle);
}

WindowSystemGuard::~WindowSystemGuard() {
    // The handler is restored and held set to null before replay, so replayed messages reach the
    // earlier handler instead of being held again.
    qInstallMessageHandler(previous);
    QList<Held>* messages = std::exchange(held, nullptr);
    for (const Held& h : *messages) {
        const QMessageLogContext context(h.file.constData(), 0, h.function.constData(),
                                         h.category.constData());
        qt_message_output(h.type, context, h.message);
    }
    delete messages;
}

// Causes are tried in order: a named platform, then a Wayland display without the plugin, then a
// display that does not answer (Wayland named before X11), then no display. For example,
// DISPLAY=":0" alone gives "the display ":0" (X11) does not answer".
QString noWindowSystemLine(const WindowSystemEnvironment& e) {
    QString why;
    if (!e.platform.isEmpty())
        why = QStringLiteral("the platform \"%1\" that QT_QPA_PLATFORM names cannot start "
                             "(unset it, or name one that works here)")
                  .arg(e.platform);
    else if (!e.waylandDisplay.isEmpty() && !e.waylandPlugin)
        why = QStringLiteral("this is a Wayland session, and Qt's Wayland support is missing "
                             "(install the qt6-wayland package)");
    else if (!e.waylandDisplay.isEmpty() || !e.display.isEmpty())
        why = QStringLiteral("the display %1 does not answer")
                  .arg(!e.waylandDisplay.isEmpty() ? "\"" + e.waylandDisplay + "\" (Wayland)"
                                                   : "\"" + e.display + "\" (X11)");
    else
        why = QStringLiteral("there is no display (start it in a desktop session, Wayland or "
                             "X11)");
    return QStringLiteral("no window can be shown: ") + why;
}

} // namespace keylume::ui
