#pragma once
// The main window's status line: what keeps the keyboard or the settings from working as the user
// expects, one line each, in this order: settings files left unread, files a factory restore could
// not write, changes waiting to be saved, the keyboard's services refused or missing (with the
// command that installs them), the answer to "Check firmware", the last automatic profile switch
// that failed. Hidden when there is nothing to say; a line of good news alone (the firmware
// check's) has the "good" tone, not a warning's.

#include "app/KeyboardView.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <filesystem>

class QLabel;

namespace keylume {
class SettingsRegistry;
class SettingsSaver;
} // namespace keylume

namespace keylume::ui {

class DeviceStatusLine {
public:
    // What the last "Check firmware" found; Waiting while the version asked for is on its way.
    enum class FirmwareCheck { None, Waiting, Found, Latest, NoAnswer };

    // label: none, and nothing is shown. driverFolder: for the services' install command.
    DeviceStatusLine(QLabel* label, SettingsRegistry& registry, std::filesystem::path driverFolder);

    // The saver whose failing files are named; none: no such line.
    void setSaver(const SettingsSaver* saver) { saver_ = saver; }

    // The services' state as the keyboard service last reported it, and every line shown anew.
    void show(const ServiceStatus& status);
    // Every line shown anew (a language switch, a file that became readable or was saved).
    void refresh() { show(status_); }

    // The files the last factory restore could not write.
    void setRestoreFailures(const QStringList& files);
    // The last automatic switch's failure; empty: it succeeded.
    void setAutoSwitchError(const QString& error);
    // A firmware check's outcome (version: the one found, for Found and Latest).
    void setFirmwareCheck(FirmwareCheck check, int32_t version = -1);
    // The keyboard answered with its version: a check waiting for it has found it.
    void firmwareVersionArrived(int32_t version);

private:
    QString firmwareCheckText() const;

    QLabel* label_;
    SettingsRegistry& registry_;
    std::filesystem::path driverFolder_;
    const SettingsSaver* saver_ = nullptr;
    ServiceStatus status_{true, true};
    QStringList restoreFailures_;
    QString autoSwitchError_;
    FirmwareCheck firmwareCheck_ = FirmwareCheck::None;
    int32_t firmwareVersion_ = -1;
};

} // namespace keylume::ui
