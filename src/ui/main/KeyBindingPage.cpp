#include "ui/main/KeyBindingPage.h"

#include "binding/BindingChoice.h"
#include "binding/BindingTable.h"
#include "binding/FilterMonitor.h"
#include "binding/MacroLibrary.h"
#include "config/SettingsFile.h"
#include "ui/controls/CoordButtonImage.h"
#include "ui/macro/DialogSeams.h"
#include "ui/main/BindingLabel.h"

namespace keylume::ui {

KeyBindingPage::KeyBindingPage(const Environment& environment, QObject* parent)
    : QObject(parent), env_(environment) {}

KeyBindingPage::~KeyBindingPage() = default;

QString KeyBindingPage::keyText(const KeyBinding& binding) {
    return bindingLabel(binding);
}

bool KeyBindingPage::OnCoordButtonClick(int32_t id, const QString& name, int phase, uint32_t, int,
                                        int) {
    if (phase != kRelease || dialog_)
        return false;
    if (env_.keyboardOpen && !env_.keyboardOpen())
        return false;
    if (!env_.picture || !env_.table || !env_.dialog.library || !env_.dialog.monitor ||
        !env_.loadLayout)
        return false;
    const auto key = env_.picture->keyById(id);
    if (!key)
        return false;
    const uint32_t code = uint32_t(key->va) << 16 | (uint32_t(id) & 0xFFFF);

    QWidget* form = env_.loadLayout();
    if (!form)
        return false;
    keysBeingBound_[id] = name;
    int result = 0;
    {
        MacroRecordDlg::Environment opened = env_.dialog;
        opened.binding = env_.table->find(code); // opens on the key's binding
        MacroRecordDlg dialog(form, keysBeingBound_, opened, env_.owner);
        // Modal to the main window only: other windows of the program (the simulated keyboard,
        // the tray icon) keep taking input while the dialog waits for a key.
        dialog.setWindowModality(Qt::WindowModal);
        dialog_ = &dialog;
        ExecDialogRunner exec;
        result = (env_.runner ? *env_.runner : static_cast<IDialogRunner&>(exec)).run(dialog);
        env_.dialog.monitor->setValue(0);
        apply(result, code, id, name);
        dialog_ = nullptr;
        // The dialog goes here: its listener leaves the monitor and the monitor runs again.
    }
    keysBeingBound_.clear();
    // The dialog changes some things without saving them (deleted or moved steps): only OK
    // keeps them. Otherwise the library becomes what its file holds, so that the next dialog
    // shows what is stored.
    if (result != MacroRecordDlg::kOk && !env_.dialog.library->path().empty())
        env_.dialog.library->load(env_.dialog.library->path());
    return false;
}

void KeyBindingPage::apply(int result, uint32_t code, int32_t id, const QString& name) {
    BindingTable& table = *env_.table;
    MacroLibrary& library = *env_.dialog.library;
    const auto send = [this] {
        if (env_.sendInterceptList)
            env_.sendInterceptList();
    };
    if (result == MacroRecordDlg::kOk) {
        if (id != 0 && env_.dialog.config) {
            auto binding = buildBinding(code, name.toStdString(), choiceFromLibrary(library),
                                        library, *env_.dialog.config);
            if (binding) {
                const QString text = keyText(*binding);
                changeTable([&] {
                    table.set(std::move(*binding));
                    return true;
                });
                env_.picture->setKeyChecked(id, true);
                env_.picture->setKeyText(id, text);
            }
        }
        library.save();
        send();
    } else if (result == MacroRecordDlg::kDeleteResult) {
        // Saved even when the key had no binding, as every Delete is.
        changeTable([&] {
            table.remove(code);
            return true;
        });
        env_.picture->setKeyText(int32_t(code & 0xFFFF), QString());
        env_.picture->setKeyChecked(int32_t(code & 0xFFFF), false);
        send();
    }
}

// A file that cannot be read keeps the change in memory only, as the status line says.
void KeyBindingPage::changeTable(const std::function<bool()>& change) {
    if (changeSettingsFile(*env_.table, change).reloaded && env_.tableReloaded)
        env_.tableReloaded();
}

} // namespace keylume::ui
