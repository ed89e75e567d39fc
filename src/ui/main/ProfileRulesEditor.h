#pragma once
// The rules of automatic profile switching, edited: "Switch profiles by the focused
// application" on or off, a table of window class → profile (the profile chosen from the
// profiles there are), rows added and removed, and the profile for every other application.
// Save writes profiles/rules.xml through the profile store and tells the window (saved), which
// reads the rules again; Cancel leaves the file as it was.
//
// Where the desktop does not say which window has the focus (Wayland), the editor says so with
// the reason, and that desktop shortcuts can run "keylumectl profile use NAME" instead. A rules
// file that could not be read is named; saving replaces it.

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

class ProfileRulesEditor : public QDialog {
    Q_OBJECT
public:
    // unavailable: why the focus cannot be followed here, for the user; empty where it can.
    // lastApplication: the class of the application focused before this window (the "Add"
    // button's suggestion); empty: none.
    ProfileRulesEditor(ProfileStore& store, IMessageBox& messages, QString unavailable,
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
    QString unavailable_;
    QString lastApplication_;
    std::function<void()> saved_;
    QStringList profiles_;
    QString fileProblem_;

    QCheckBox* enabled_ = nullptr;
    QLabel* unavailableText_ = nullptr;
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
