#pragma once
// Sharing macros through files: a macro group written to a file the user names, and the groups
// of a macro file read to be added to the library, renamed where their names are taken. What
// fails is told through the message box; nothing is added then.

#include <QCoreApplication>
#include <QString>

#include <optional>
#include <vector>

class QWidget;

namespace keylume {
class MacroLibrary;
struct MacroGroup;
} // namespace keylume

namespace keylume::ui {

class IMacroFiles;
class IMessageBox;

class MacroGroupSharing {
    Q_DECLARE_TR_FUNCTIONS(MacroGroupSharing)

public:
    // files: none, nothing is shared. messages: none, a failure is not told. owner: the window
    // over which the file dialogs and messages open.
    MacroGroupSharing(const MacroLibrary& library, IMacroFiles* files, IMessageBox* messages,
                      QWidget* owner);

    void exportGroup(const MacroGroup& group);
    // The groups of the file the user picks, each named apart from the library's groups and
    // from each other ("Build (2)"); a name it lacks is made from groupWord. None when the user
    // picked no file or the file is no macro file.
    std::optional<std::vector<MacroGroup>> groupsToImport(const QString& groupWord);

private:
    void tell(const QString& text);

    const MacroLibrary& library_;
    IMacroFiles* files_;
    IMessageBox* messages_;
    QWidget* owner_;
};

} // namespace keylume::ui
