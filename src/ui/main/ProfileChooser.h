#pragma once
// The profile chooser: the profiles of the settings folder in a list (the active one marked),
// and Use, New from current, Duplicate, Rename and Delete (after a question; the default profile
// cannot be deleted or renamed). It only changes files through the profile store: the window
// takes a switch through its change watch, as it takes any other program's change.
//
// Names are asked through INameAsker and questions and errors go through IMessageBox, so tests
// answer both without a modal run. beforeChange runs before every operation: the window lets
// its waiting saves reach the active files first, so a switch stores them with the profile.
// "Automatic switching..." asks for the rules editor (rulesRequested), which the owner opens.

#include <QDialog>

#include <functional>
#include <optional>

class QListWidget;
class QPushButton;

namespace keylume {
class ProfileStore;
}

namespace keylume::ui {

class IMessageBox;

class INameAsker {
public:
    virtual ~INameAsker() = default;
    // The name typed, or nothing when the user cancelled.
    virtual std::optional<QString> askName(QWidget* owner, const QString& caption,
                                           const QString& label, const QString& initial) = 0;
};

// The real one: QInputDialog, run modally.
class QtNameAsker : public INameAsker {
public:
    std::optional<QString> askName(QWidget* owner, const QString& caption, const QString& label,
                                   const QString& initial) override;
};

class ProfileChooser : public QDialog {
    Q_OBJECT
public:
    ProfileChooser(ProfileStore& store, IMessageBox& messages, INameAsker& names,
                   std::function<void()> beforeChange = {}, QWidget* parent = nullptr);

    // Reads the profiles again (after another program changed them).
    void refresh();
    // The selected profile's name; empty when none is selected.
    QString selectedName() const;

signals:
    // A profile was made, renamed, deleted or switched to: menus listing them read them again.
    void profilesChanged();
    // "Automatic switching..." was clicked.
    void rulesRequested();

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void updateButtons();
    void useSelected();
    void newFromCurrent();
    void duplicateSelected();
    void renameSelected();
    void deleteSelected();
    // Shows the error of a failed operation; true when it succeeded.
    template <class Result> bool done(const Result& result);
    std::optional<std::string> askName(const QString& caption, const QString& initial);

    ProfileStore& store_;
    IMessageBox& messages_;
    INameAsker& names_;
    std::function<void()> beforeChange_;
    QListWidget* list_ = nullptr;
    QPushButton* use_ = nullptr;
    QPushButton* new_ = nullptr;
    QPushButton* duplicate_ = nullptr;
    QPushButton* rename_ = nullptr;
    QPushButton* delete_ = nullptr;
    QPushButton* rules_ = nullptr;
    QPushButton* close_ = nullptr;
};

} // namespace keylume::ui
