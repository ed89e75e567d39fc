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
// Step delays come from the clock the dialog is given (milliseconds since the program
// started): in real-delay mode the time since the last recorded event, in fixed mode the fixed
// delay, else 0. The first event recorded onto a group that already has steps, before anything
// was recorded in this dialog, leaves the old last step's delay as it was.
//
// Everything here runs on the window thread, except onKeyEvent.

#include "ui/macro/IOnMacroGroupClickedListener.h"
#include "ui/macro/KeyAndDelayAdapter.h"
#include "ui/macro/MacroGroupAdapter.h"

#include <QDialog>
#include <QHash>

#include <cstdint>
#include <functional>
#include <map>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QTabWidget;
class QTableView;

namespace keylume {
class DeviceConfig;
class MacroLibrary;
struct KeyBinding;
namespace HidUsbFilter {
class FilterMonitor;
}
} // namespace keylume

namespace keylume::ui {

class IMacroFiles;
class IMessageBox;

class MacroRecordDlg : public QDialog, private IOnMacroGroupClickedListener {
    Q_OBJECT
public:
    static constexpr int kOk = 1;
    static constexpr int kCancel = 2;
    static constexpr int kDeleteResult = 65596; // the id of "btnDelete"

    // Milliseconds since the program started.
    using Clock = std::function<int32_t()>;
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

    MacroGroupAdapter& groupAdapter() { return groups_; }
    KeyAndDelayAdapter& stepAdapter() { return steps_; }
    bool recordingActive() const { return recordingActive_; }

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
    using Handler = std::function<void()>;

    void findControls();
    void opening();
    bool openOnBinding();
    void choosePlayModeOfBinding();
    void connectControls();
    void retranslate();
    void placeBelowOwnersCaption();

    void keyEvent(uint32_t code, bool down);
    void pageChanged(int page);
    void recordClicked();
    void delayModeChosen(int mode);
    static QString groupWord();
    void addGroup();
    void deleteGroup();
    void moveStep(bool up);
    void deleteStep();
    void clearSteps();
    void importGroups();
    void exportGroup();
    void selectGroupRow(int row);
    int selectedGroupRow() const;
    int selectedStepRow() const;
    void selectStepRow(int row);
    void rememberGroupSelection();
    void showSortMarks();
    void showRecordText();
    void tell(const QString& text);
    void updateOk();

    // IOnMacroGroupClickedListener
    void OnMacroGroupClicked(int32_t row, const QString& name) override;

    QWidget* form_;
    const std::map<int32_t, QString>& keys_;
    Environment env_;
    MacroLibrary& library_;
    HidUsbFilter::FilterMonitor& monitor_;
    MacroGroupAdapter groups_;
    KeyAndDelayAdapter steps_;

    static constexpr int kOwnerCaptionGap = 12; // pixels between the owner's caption and the top

    int32_t lastEventTime_ = -1;
    bool placed_ = false;
    bool recordingActive_ = false;
    bool selecting_ = false; // a selection set by the dialog is no click

    QTabWidget* tabs_ = nullptr;
    QListView* groupList_ = nullptr;
    QTableView* stepList_ = nullptr;
    QLabel* recordingKeys_ = nullptr;
    QCheckBox* record_ = nullptr;
    QAbstractButton* modes_[3] = {};
    QLineEdit* delayEdit_ = nullptr;
    QLineEdit* repeatEdit_ = nullptr;
    QComboBox* playMode_ = nullptr;
    QCheckBox* singleRecord_ = nullptr;
    QLabel* singleKey_ = nullptr;
    QComboBox* media_ = nullptr;
    QComboBox* function_ = nullptr;
    QWidget* caption_ = nullptr;
    QAbstractButton* ok_ = nullptr;
    QHash<QString, Handler> clicks_;
};

} // namespace keylume::ui
