// Shows the binding dialog for the key A over the shipped package, recording a macro: a group
// "Build" with a few recorded steps, and key events arriving from the fake filter as a user
// types. --grab FILE saves a picture of the dialog once the steps are in, and exits.

#include "binding/FilterMonitor.h"
#include "binding/MacroLibrary.h"
#include "config/DeviceConfig.h"
#include "platform/sim/FakeFilter.h"
#include "ui/macro/MacroRecordDlg.h"
#include "ui/main/WindowToolkit.h"
#include "ui/toolkit/Theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>

#include <filesystem>
#include <iostream>

using namespace keylume;
using namespace keylume::ui;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int grabAt = static_cast<int>(args.indexOf("--grab"));
    const QString grabFile = grabAt > 0 && grabAt + 1 < args.size() ? args[grabAt + 1] : QString();

    const auto folder = std::filesystem::path(QCoreApplication::applicationDirPath().toStdString());
    auto toolkit = WindowToolkit::open(folder);
    if (!toolkit) {
        std::cerr << "no uires beside the program\n";
        return 1;
    }
    applyTheme(app, toolkit->resources());
    DeviceConfig config;
    config.load(folder);

    // The library lives in a folder of its own: the demo touches no user file.
    QTemporaryDir work;
    MacroLibrary library;
    library.load(std::filesystem::path(work.path().toStdString()) / "macro.xml");
    library.addGroup();
    library.renameGroup(0, "Build");
    library.addGroup();
    library.renameGroup(1, "Paste twice");
    library.currentGroup = 0;
    library.delayMode = 0;

    sim::FakeFilter filter;
    HidUsbFilter::FilterMonitor monitor(filter);
    monitor.open();

    int32_t now = 1000;
    MacroRecordDlg::Environment env;
    env.library = &library;
    env.monitor = &monitor;
    env.config = &config;
    env.clock = [&now] { return now; };
    std::map<int32_t, QString> keys{{4, "A"}};
    QWidget* form = toolkit->loadLayout("macro");
    if (!form) {
        std::cerr << toolkit->lastError().toStdString() << "\n";
        return 1;
    }
    MacroRecordDlg dialog(form, keys, env);
    dialog.show();
    dialog.findChild<QAbstractButton*>("chk_macro_record")->click();

    // Ctrl+Shift+B, typed with human gaps.
    struct Key {
        uint16_t usage;
        bool down;
        int gap;
    };
    const std::vector<Key> typing{{0xE0, true, 0},   {0xE1, true, 85},  {0x05, true, 140},
                                  {0x05, false, 96}, {0xE1, false, 61}, {0xE0, false, 44},
                                  {0x28, true, 310}, {0x28, false, 88}};
    int handled = 0;
    QObject::connect(&dialog, &MacroRecordDlg::keyEventHandled, &dialog, [&] {
        if (++handled < int(typing.size())) {
            now += typing[size_t(handled)].gap;
            filter.pushEvent(0x07, typing[size_t(handled)].usage, typing[size_t(handled)].down);
            return;
        }
        if (!grabFile.isEmpty())
            QTimer::singleShot(300, &dialog, [&] {
                dialog.grab().save(grabFile);
                dialog.done(MacroRecordDlg::kCancel);
                app.quit();
            });
    });
    QTimer::singleShot(400, &dialog, [&] { filter.pushEvent(0x07, typing[0].usage, true); });
    const int code = app.exec();
    monitor.stop();
    return code;
}
