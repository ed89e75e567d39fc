#pragma once
// The key binding page of the main window: a click (the release) on a key of the keyboard
// picture opens the binding dialog for that key and, when it closes, stores, replaces or removes
// the key's binding, marks the key and sends the filter the new intercept list. The filter
// monitor gets setValue(0) after every run, whatever its result.
//
// OK builds the binding the library's settings describe (choiceFromLibrary, buildBinding, the
// same as keylumectl). A page that yields no binding (no such group, media key or combination)
// leaves the key's mark and text as they were. Delete removes the binding and clears the key.
// Clicks while the keyboard is not open do nothing.
//
// The dialog's listener consumes every key event while it exists, so the table is changed while
// no binding can fire. Each change is made as every writer of the settings folder makes it
// (changeSettingsFile): on record.xml as it is now, so a binding another program added stays.

#include "ui/controls/ICoordButtonClickListener.h"
#include "ui/macro/MacroRecordDlg.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <map>

namespace keylume {
class BindingTable;
struct KeyBinding;
} // namespace keylume

namespace keylume::ui {

class CoordButtonImage;
class IDialogRunner;

class KeyBindingPage : public QObject, public ICoordButtonClickListener {
    Q_OBJECT
public:
    struct Environment {
        CoordButtonImage* picture = nullptr;
        BindingTable* table = nullptr;
        MacroRecordDlg::Environment dialog;   // library, monitor, config, clock, files, messages
        std::function<bool()> keyboardOpen;   // none: always open
        std::function<QWidget*()> loadLayout; // "LAYOUT:macro"; null: no dialog
        std::function<void()> sendInterceptList;
        // A change found record.xml changed by another program and took its bindings in: every
        // key's mark and text to show again. None: only the changed key is shown.
        std::function<void()> tableReloaded;
        IDialogRunner* runner = nullptr; // none: exec
        QWidget* owner = nullptr;        // the main window, over which the dialog runs
    };

    explicit KeyBindingPage(const Environment& environment, QObject* parent = nullptr);
    ~KeyBindingPage() override;

    bool OnCoordButtonClick(int32_t id, const QString& name, int phase, uint32_t flags, int x,
                            int y) override;

    // The key text of a binding (its tooltip): its key's name, then " : " and what it does
    // (bindingLabel).
    static QString keyText(const KeyBinding& binding);

    // The dialog of the run going on, or null.
    MacroRecordDlg* openDialog() const { return dialog_; }

private:
    void apply(int result, uint32_t code, int32_t id, const QString& name);
    void changeTable(const std::function<bool()>& change);

    Environment env_;
    std::map<int32_t, QString> keysBeingBound_;
    QPointer<MacroRecordDlg> dialog_;
};

} // namespace keylume::ui
