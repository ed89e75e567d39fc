/*
 * Implements the desktop side of the dialog seams. The modal run is handed to runModally, and
 * macro file names come from Qt's open and save file dialogs, which start in the home directory.
 */
#include "ui/macro/DialogSeams.h"

#include "ui/toolkit/ModalRuns.h"

#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QRegularExpression>

namespace keylume::ui {

int ExecDialogRunner::run(QDialog& dialog) {
    return runModally(dialog);
}

QString DesktopMacroFiles::fileToImport(QWidget* owner) {
    return QFileDialog::getOpenFileName(owner, QObject::tr("Import macros"), QDir::homePath(),
                                        QObject::tr("Macro files (*.xml);;All files (*)"));
}

QString DesktopMacroFiles::fileToExport(QWidget* owner, const QString& suggestedName) {
    QString name = suggestedName;
    // A name that is not a plain file name is not suggested.
    name.replace(QRegularExpression(QStringLiteral("[/\\\\:*?\"<>|\\x00-\\x1f]")), "_");
    // An empty or dot-led name would suggest ".xml" or a hidden file, so "macro.xml" is offered
    // instead.
    if (name.isEmpty() || name.startsWith('.'))
        name = QStringLiteral("macro");
    return QFileDialog::getSaveFileName(owner, QObject::tr("Export macro"),
                                        QDir::home().filePath(name + ".xml"),
                                        QObject::tr("Macro files (*.xml)"));
}

} // namespace keylume::ui
