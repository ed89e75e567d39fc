#pragma once
// A page of the binding dialog that picks one of the keys the configuration lists: the media key
// page ("cmb_media_keys", the library's media index) or the key combination page
// ("cmb_function_keys", its function index). The list shows the configured names translated;
// a choice is stored in the library and saved at once.

#include "binding/KeyBinding.h"

#include <QObject>

#include <cstdint>
#include <string>

class QComboBox;
class QWidget;

namespace keylume {
class DeviceConfig;
class MacroLibrary;
} // namespace keylume

namespace keylume::ui {

class ConfiguredKeyPage : public QObject {
    Q_OBJECT
public:
    // kind: BindingKind::MediaKey or BindingKind::FunctionKey. form: the dialog's layout, which
    // holds the list; none: no list. config: none, an empty list.
    ConfiguredKeyPage(BindingKind kind, QWidget* form, MacroLibrary& library,
                      const DeviceConfig* config, QObject* parent = nullptr);

    // The list's name for kind.
    static QString listName(BindingKind kind);

    // Why OK would bind the key to nothing (an entry the configuration lacks, or a combination
    // without keys), translated; empty when none.
    QString missingForOk() const;

    // The names in the current language.
    void retranslate();

signals:
    void chosen();

private:
    int32_t& choice();
    size_t configuredCount() const;
    std::string configuredName(size_t index) const;

    const BindingKind kind_;
    MacroLibrary& library_;
    const DeviceConfig* config_;
    QComboBox* list_ = nullptr;
};

} // namespace keylume::ui
