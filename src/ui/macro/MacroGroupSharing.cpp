/*
 * Links the file seam, the file reader and the macro exchange format for sharing groups. Export
 * asks for a path and writes one group. Import asks for a path, reads the file under a size cap,
 * parses its groups and renames each one clear of the taken names. Each failure is reported
 * through tell and yields nothing. The library is only read here; the caller adds what comes back.
 */
#include "ui/macro/MacroGroupSharing.h"

#include "binding/MacroExchange.h"
#include "binding/MacroLibrary.h"
#include "config/RegularFile.h"
#include "config/XmlFile.h"
#include "ui/macro/DialogSeams.h"
#include "ui/toolkit/MessageBox.h"

#include <QCoreApplication>

namespace keylume::ui {
namespace {

// Macro files are a few kilobytes; anything far larger is not one.
constexpr std::size_t kLargestMacroFile = 16 * 1024 * 1024;

} // namespace

MacroGroupSharing::MacroGroupSharing(const MacroLibrary& library, IMacroFiles* files,
                                     IMessageBox* messages, QWidget* owner)
    : library_(library), files_(files), messages_(messages), owner_(owner) {}

void MacroGroupSharing::exportGroup(const MacroGroup& group) {
    // Without a file seam, export does nothing and reports nothing.
    if (!files_)
        return;
    const QString path = files_->fileToExport(owner_, QString::fromStdString(group.name));
    if (path.isEmpty())
        return;
    // Writes a file holding just this group, in the same format that import parses; a failed write
    // is reported with the path.
    if (!writeFileAtomically(path.toStdString(), macroGroupsXml({group})))
        tell(tr("The macro could not be written to %1.").arg(path));
}

std::optional<std::vector<MacroGroup>> MacroGroupSharing::groupsToImport(const QString& groupWord) {
    if (!files_)
        return std::nullopt;
    const QString path = files_->fileToImport(owner_);
    if (path.isEmpty())
        return std::nullopt;
    // A FIFO or a device is refused rather than waited on or read without end.
    const FileContents file = readRegularFile(path.toStdString(), kLargestMacroFile);
    // Size is checked before the general ok() test, so an oversized file gets its own message
    // rather than file.why().
    if (file.refusal == FileRefusal::TooLarge) {
        tell(tr("%1 is not a macro file: it is far too large.").arg(path));
        return std::nullopt;
    }
    if (!file.ok()) {
        tell(tr("%1 cannot be read: %2.").arg(path, QString::fromStdString(file.why())));
        return std::nullopt;
    }
    MacroGroupsRead read = readMacroGroups(file.text);
    if (!read.ok()) {
        tell(tr("%1 is not a macro file: %2.").arg(path, QString::fromStdString(read.error)));
        return std::nullopt;
    }
    std::vector<MacroGroup> added;
    // One FreeGroupNames serves the whole file, so the names it hands out are kept apart from each
    // other as well as from the library's.
    FreeGroupNames names(library_, {}, groupWord.toStdString());
    for (auto& group : read.groups) {
        group.name = names.take(group.name);
        added.push_back(std::move(group));
    }
    return added;
}

void MacroGroupSharing::tell(const QString& text) {
    // The title is translated in the empty context, not this class's.
    if (messages_)
        messages_->ask(owner_, QCoreApplication::translate("", "Warning"), text, QMessageBox::Ok);
}

} // namespace keylume::ui
