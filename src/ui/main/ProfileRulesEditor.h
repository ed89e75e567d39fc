#pragma once
// The rules of automatic profile switching, edited: "Switch profiles by the focused
// application" on or off, a table of application (Wayland application id or X11 window class)
// → profile (the profile chosen from the profiles there are), rows added and removed, and the
// profile for every other application. Save writes profiles/rules.xml through the profile store
// and tells the window (saved), which reads the rules again; Cancel leaves the file as it was.
//
// One line says what follows the focus on this desktop or, where nothing can, why (translated)
// and that desktop shortcuts can run "keylumectl profile use NAME" instead; the switch is then
// shown as it is saved but cannot be changed. A rules file that could not be read is named;
// saving replaces it.

#include <QDialog>
#include <QStringList>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace keylume {
class ProfileStore;
struct ProfileRules;
} // namespace keylume

namespace keylume::ui {

class IMessageBox;

// How the focus is followed here, as the editor says it.
struct FocusFollowing {
    // What follows it ("sway", "X11"); empty: not said.
    QString desktop;
    // Why it cannot be followed: the focus watcher's line, untranslated (the editor translates
    // it); empty where it can.
    QString unavailable;
};

class ProfileRulesEditor : public QDialog {
    Q_OBJECT
public:
    // lastApplication: the application id or class of the application focused before this
    // window (the "Add" button's suggestion); empty: none.
    ProfileRulesEditor(ProfileStore& store, IMessageBox& messages, FocusFollowing focus,
                       QString lastApplication, std::function<void()> saved,
                       QWidget* parent = nullptr);

    // The rules as the controls hold them now.
    ProfileRules rules() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void load();
    void addRow(const QString& windowClass, const QString& profile);
    void removeSelected();
    void save();
    QComboBox* profileChoice(const QString& selected) const;
    void showProfiles(QComboBox* combo, const QString& selected) const;

    ProfileStore& store_;
    IMessageBox& messages_;
    FocusFollowing focus_;
    QString lastApplication_;
    std::function<void()> saved_;
    QStringList profiles_;
    QString fileProblem_;

    QCheckBox* enabled_ = nullptr;
    QLabel* focusText_ = nullptr;
    QLabel* problemText_ = nullptr;
    QLabel* tableCaption_ = nullptr;
    QTableWidget* table_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* remove_ = nullptr;
    QLabel* otherwiseCaption_ = nullptr;
    QComboBox* otherwise_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

} // namespace keylume::ui
