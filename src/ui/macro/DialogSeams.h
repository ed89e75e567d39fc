#pragma once
// What the binding dialog asks of the desktop, behind small interfaces the tests answer: the
// modal run, and the file names for sharing macros.

#include <QString>

class QDialog;
class QWidget;

namespace keylume::ui {

class IDialogRunner {
public:
    virtual ~IDialogRunner() = default;
    // Runs the dialog modally and returns its result (QDialog::done's value).
    virtual int run(QDialog& dialog) = 0;
};

// The real one: QDialog::exec.
class ExecDialogRunner : public IDialogRunner {
public:
    int run(QDialog& dialog) override;
};

class IMacroFiles {
public:
    virtual ~IMacroFiles() = default;
    // A file to read macros from; empty when the user gave none.
    virtual QString fileToImport(QWidget* owner) = 0;
    // A file to write a macro to, suggested from its name; empty when the user gave none.
    virtual QString fileToExport(QWidget* owner, const QString& suggestedName) = 0;
};

// The real one: the desktop's file dialogs.
class DesktopMacroFiles : public IMacroFiles {
public:
    QString fileToImport(QWidget* owner) override;
    QString fileToExport(QWidget* owner, const QString& suggestedName) override;
};

} // namespace keylume::ui
