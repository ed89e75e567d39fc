/*
 * Keeps the state behind the main window's status line and rebuilds the whole text from it on
 * every change. Each setter stores its piece and calls refresh, which replays the last
 * ServiceStatus through show. show gathers the lines in order: the registry's kept files, the
 * restore failures, the saver's unsaved files, the service flags, the firmware check and the
 * auto-switch error. It then sets the label's text, visibility and tone; the constructor hides the
 * label, so nothing appears before the first show.
 */
#include "ui/main/DeviceStatusLine.h"

#include "app/DeviceTexts.h"
#include "app/KeptSettingsFiles.h"
#include "app/SettingsSaver.h"

#include <QCoreApplication>
#include <QLabel>
#include <QStyle>

#include <utility>

namespace keylume::ui {
namespace {

// The texts shared with the other front ends are English; the window shows them translated.
QString translated(const char* text) {
    // Looks up under the empty context, so a shared text needs a translation filed under that
    // context; without one the English text comes back unchanged.
    return QCoreApplication::translate("", text);
}

} // namespace

DeviceStatusLine::DeviceStatusLine(QLabel* label, SettingsRegistry& registry,
                                   std::filesystem::path driverFolder)
    : label_(label), registry_(registry), driverFolder_(std::move(driverFolder)) {
    if (label_)
        label_->hide();
}

void DeviceStatusLine::setRestoreFailures(const QStringList& files) {
    restoreFailures_ = files;
    refresh();
}

void DeviceStatusLine::setAutoSwitchError(const QString& error) {
    // An unchanged error is dropped, so the same switch failing again and again does not rebuild
    // and repolish the label each time.
    if (error == autoSwitchError_)
        return;
    autoSwitchError_ = error;
    refresh();
}

void DeviceStatusLine::setFirmwareCheck(FirmwareCheck check, int32_t version) {
    firmwareCheck_ = check;
    firmwareVersion_ = version;
    refresh();
}

void DeviceStatusLine::firmwareVersionArrived(int32_t version) {
    // A version that arrives with no check waiting, or after the check has settled, changes
    // nothing here.
    if (firmwareCheck_ == FirmwareCheck::Waiting)
        setFirmwareCheck(FirmwareCheck::Found, version);
}

QString DeviceStatusLine::firmwareCheckText() const {
    // The high byte goes before the dot and the low byte after it: 259 (0x0103) shows as v1.3, and
    // 0 shows the early-version text instead.
    const QString version =
        firmwareVersion_ == 0
            ? translated("Early version")
            : QStringLiteral("v%1.%2").arg(firmwareVersion_ >> 8).arg(firmwareVersion_ & 0xFF);
    switch (firmwareCheck_) {
    case FirmwareCheck::Found:
        return translated("Firmware check: the keyboard has %1.").arg(version);
    case FirmwareCheck::Latest:
        return translated("Firmware check: the keyboard has %1, the latest version.").arg(version);
    case FirmwareCheck::NoAnswer:
        return translated("Firmware check: the keyboard did not answer.");
    // A check that is still waiting says nothing until it settles.
    case FirmwareCheck::None:
    case FirmwareCheck::Waiting:
        break;
    }
    return {};
}

void DeviceStatusLine::show(const ServiceStatus& status) {
    // Stored before the label test, so a later refresh can replay it.
    status_ = status;
    if (!label_)
        return;
    // Settings files left unread come first: they stay so until they read again.
    QStringList lines;
    for (const char* text : keptSettingsFileTexts(registry_))
        lines << translated(text);
    if (!restoreFailures_.isEmpty())
        lines << translated("These settings files could not be written:") + " " +
                     restoreFailures_.join(", ");
    if (saver_) {
        QStringList failing;
        for (const auto& path : saver_->unsavedFiles())
            failing << QString::fromStdString(path.string());
        if (!failing.isEmpty())
            lines << translated("Changes could not be saved to %1. They are saved as soon as "
                                "that is possible.")
                         .arg(failing.join(", "));
    }
    // Installing again would not help a user the running filter does not serve.
    if (status.virtualKeyboardRefused)
        lines << translated(kVirtualKeyboardNotAllowed);
    if (status.filterRefused)
        lines << translated(kFilterNotAllowed);
    // Only a service that is both absent and not refused brings the install command; a refused one
    // is already named above.
    if ((!status.virtualKeyboard && !status.virtualKeyboardRefused) ||
        (!status.filter && !status.filterRefused))
        lines << translated(kServicesMissing)
              << QString::fromStdString(serviceInstallCommand(driverFolder_));
    // A line of good news alone is not dressed as a warning.
    const bool good =
        lines.isEmpty() && autoSwitchError_.isEmpty() &&
        (firmwareCheck_ == FirmwareCheck::Found || firmwareCheck_ == FirmwareCheck::Latest);
    if (const QString firmware = firmwareCheckText(); !firmware.isEmpty())
        lines << firmware;
    if (!autoSwitchError_.isEmpty())
        lines << autoSwitchError_;
    label_->setText(lines.join("\n"));
    label_->setVisible(!lines.isEmpty());
    // Touched only when the tone changes; unpolish and polish make the style apply again the rules
    // that select on the tone property, which setting the property alone does not do.
    if (const QString tone = good ? QStringLiteral("good") : QString();
        label_->property("tone").toString() != tone) {
        label_->setProperty("tone", tone);
        label_->style()->unpolish(label_);
        label_->style()->polish(label_);
    }
}

} // namespace keylume::ui
