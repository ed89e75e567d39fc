#pragma once
// The binding dialog: what one key of the keyboard does. Four pages on the animated tab control
// "tab_macro_mode_selection", whose index is the binding kind: 0 a macro (with its editor: the
// groups, the steps, recording, delay mode, repeat count, play mode), 1 a single key captured
// from the keyboard, 2 a configured media key, 3 a configured key combination. Every choice is
// stored in the macro library at once and most are saved to macro.xml, so the dialog reopens as
// it was left. The caller turns the result into a binding (buildBinding with choiceFromLibrary).
//
// Results: 1 OK, 2 Cancel (also Esc and closing the window), kDeleteResult "btnDelete".
//
// Key events: at construction the dialog's listener goes first in the filter monitor and
// consumes every event while the dialog exists, so no binding fires meanwhile. The monitor's
// thread only hands the event on to the window thread by a queued invocation, in order; the
// events are recorded there (page 0 while "chk_macro_record" is checked) or taken as the single
// key (page 1). Page 1 keeps the monitor running, page 0 only while recording, pages 2 and 3
// stop it. Destruction removes the listener, then starts the monitor, so it always runs again
// after the dialog.
//
// The pages are classes of their own, which the dialog composes: MacroPage (recording with
// MacroRecorder), SingleKeyPage, and ConfiguredKeyPage for the media keys and the combinations.
// The dialog keeps the page choice, the routing of key events to the page shown, OK's state, the
// result buttons and the frameless window.
//
// Everything here runs on the window thread, except onKeyEvent.

#include "ui/macro/MacroPage.h"

#include <QDialog>

#include <cstdint>
#include <map>
#include <memory>

class QAbstractButton;
class QTabWidget;

namespace keylume {
class DeviceConfig;
class MacroLibrary;
struct KeyBinding;
namespace HidUsbFilter {
class FilterMonitor;
}
} // namespace keylume

namespace keylume::ui {

class ConfiguredKeyPage;
class IMacroFiles;
class IMessageBox;
class SingleKeyPage;

class MacroRecordDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kOk = 1;
    static constexpr int kCancel = 2;
    static constexpr int kDeleteResult = 65596; // the id of "btnDelete"

    // Milliseconds since the program started.
    using Clock = MacroRecorder::Clock;
    static int32_t programClock();

    struct Environment {
        MacroLibrary* library = nullptr;
        HidUsbFilter::FilterMonitor* monitor = nullptr;
        const DeviceConfig* config = nullptr; // the media keys and key combinations
        Clock clock;                          // none: programClock
        IMacroFiles* files = nullptr;         // none: import and export do nothing
        IMessageBox* messages = nullptr;      // none: a refused import is not told
        // The key's binding, read while opening: the dialog opens on its page with its group,
        // key, media key or combination chosen, so OK keeps it. None: as the library was left.
        const KeyBinding* binding = nullptr;
    };

    // form: the loaded "LAYOUT:macro", which the dialog takes over. keys: the keys being bound,
    // key id to name, owned by the caller. library, monitor and config must be set.
    MacroRecordDlg(QWidget* form, const std::map<int32_t, QString>& keys,
                   const Environment& environment, QWidget* parent = nullptr);
    ~MacroRecordDlg() override;

    // The monitor's listener: hands the event to the window thread and consumes it.
    int onKeyEvent(uint8_t usagePage, uint16_t usage, bool down);

    MacroGroupAdapter& groupAdapter() { return macro_->groupAdapter(); }
    KeyAndDelayAdapter& stepAdapter() { return macro_->stepAdapter(); }
    bool recordingActive() const { return macro_->recorder().active(); }

    void reject() override; // Esc and closing: Cancel

    // Why OK would bind the key to nothing (no key captured, no group or an empty one, a repeat
    // count of 0), translated; empty when OK makes a working binding. OK is enabled only then,
    // and its tooltip says what is missing.
    QString missingForOk() const;

signals:
    // A key event from the monitor was handled on the window thread (recorded, captured or
    // ignored).
    void keyEventHandled(quint32 code, bool down);

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void findControls();
    void opening();
    bool openOnBinding();
    void connectControls();
    void retranslate();
    void placeBelowOwnersCaption();

    void keyEvent(uint32_t code, bool down);
    void pageChanged(int page);
    void updateOk();

    QWidget* form_;
    const std::map<int32_t, QString>& keys_;
    Environment env_;
    MacroLibrary& library_;
    HidUsbFilter::FilterMonitor& monitor_;
    // The pages, in the order of their indexes.
    std::unique_ptr<MacroPage> macro_;
    std::unique_ptr<SingleKeyPage> singleKey_;
    std::unique_ptr<ConfiguredKeyPage> media_;
    std::unique_ptr<ConfiguredKeyPage> function_;

    static constexpr int kOwnerCaptionGap = 12; // pixels between the owner's caption and the top

    bool placed_ = false;

    QTabWidget* tabs_ = nullptr;
    QWidget* caption_ = nullptr;
    QAbstractButton* ok_ = nullptr;
};

} // namespace keylume::ui
