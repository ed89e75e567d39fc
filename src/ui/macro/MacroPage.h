#pragma once
// The macro page of the binding dialog: the macro groups ("macro_group", renamed in place) with
// their buttons (add, delete, import, export), the chosen group's steps ("key_info", delays
// edited in place) with theirs (up, down, delete, clear), recording ("chk_macro_record"), the
// names of the keys being bound ("text_recording_keys") and the settings (MacroSettingsPanel).
//
// The group chosen in the list is the library's current group and the one whose steps are shown
// and recorded onto; recording needs one. Group changes are saved at once; step changes stay in
// memory until the library's next save.

#include "ui/macro/IOnMacroGroupClickedListener.h"
#include "ui/macro/KeyAndDelayAdapter.h"
#include "ui/macro/MacroGroupAdapter.h"
#include "ui/macro/MacroGroupSharing.h"
#include "ui/macro/MacroRecorder.h"

#include <QObject>

#include <cstdint>
#include <map>

class QCheckBox;
class QLabel;
class QListView;
class QTableView;
class QWidget;

namespace keylume {
class MacroLibrary;
struct KeyBinding;
namespace HidUsbFilter {
class FilterMonitor;
}
} // namespace keylume

namespace keylume::ui {

class MacroSettingsPanel;

class MacroPage : public QObject, private IOnMacroGroupClickedListener {
    Q_OBJECT
public:
    struct Environment {
        MacroLibrary* library = nullptr;                // must be set
        HidUsbFilter::FilterMonitor* monitor = nullptr; // must be set: recording runs it
        MacroRecorder::Clock clock;                     // must be set
        const KeyBinding* binding = nullptr;            // the key's binding, or none
        // False: the binding's macro group is gone, so none is chosen and OK cannot quietly
        // bind another.
        bool groupKept = true;
        IMacroFiles* files = nullptr;    // none: import and export do nothing
        IMessageBox* messages = nullptr; // none: a refused import is not told
        QWidget* owner = nullptr;        // over which file dialogs and messages open
    };

    // form: the dialog's layout, which holds the controls; none: no controls. keys: the keys
    // being bound, key id to name, shown in key id order.
    MacroPage(QWidget* form, const std::map<int32_t, QString>& keys, const Environment& environment,
              QObject* parent = nullptr);
    ~MacroPage() override;

    MacroGroupAdapter& groupAdapter() { return groups_; }
    KeyAndDelayAdapter& stepAdapter() { return steps_; }
    MacroRecorder& recorder() { return recorder_; }
    const MacroRecorder& recorder() const { return recorder_; }

    // The group chosen in the list, -1 for none.
    int selectedGroupRow() const;

    // A key event from the keyboard while the page is shown: a step while recording.
    void keyEvent(uint32_t code, bool down);

    // Why OK would bind the key to nothing (no group or an empty one, a repeat count of 0),
    // translated; empty when none.
    QString missingForOk() const;

    void retranslate();

signals:
    // The groups, the steps, the chosen group or the play settings changed.
    void changed();

private:
    void setUpLists();
    void extendHeaderOverScrollBar();
    void connectControls();
    void recordClicked();
    void showRecordText();
    static QString groupWord();
    void addGroup();
    void deleteGroup();
    void moveStep(bool up);
    void deleteStep();
    void clearSteps();
    void importGroups();
    void exportGroup();
    void selectGroupRow(int row);
    int selectedStepRow() const;
    void selectStepRow(int row);
    void rememberGroupSelection();
    void showSortMarks();

    // IOnMacroGroupClickedListener
    void OnMacroGroupClicked(int32_t row, const QString& name) override;

    MacroLibrary& library_;
    MacroGroupAdapter groups_;
    KeyAndDelayAdapter steps_;
    MacroRecorder recorder_;
    MacroGroupSharing sharing_;
    MacroSettingsPanel* settings_ = nullptr;
    bool selecting_ = false; // a selection set by the page is no click

    QWidget* form_;
    QListView* groupList_ = nullptr;
    QTableView* stepList_ = nullptr;
    QCheckBox* record_ = nullptr;
};

} // namespace keylume::ui
