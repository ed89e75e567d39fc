#pragma once
// The settings of the macro page: how recording measures step delays (the three delay modes,
// "chk_macro_realy_delay", "chk_macro_fixed_delay", "chk_macro_no_delay", and the fixed delay
// "edit_macro_delay_time", edited in fixed-delay mode only), and how the macro plays (the repeat
// count "edit_macro_repeat_times", digits only, and the play mode "macro_play_mode"). Each
// change is stored in the library and saved at once.
//
// A delay mode that names none is mended to real-delay mode and saved on opening. A bound key's
// play mode is chosen when the binding is a macro. For Tab the three delay modes are one stop,
// the mode chosen, as with any group of radios.

#include <QObject>

#include <array>

class QAbstractButton;
class QComboBox;
class QLineEdit;
class QWidget;

namespace keylume {
class MacroLibrary;
struct KeyBinding;
} // namespace keylume

namespace keylume::ui {

class MacroSettingsPanel : public QObject {
    Q_OBJECT
public:
    // form: the dialog's layout, which holds the controls; none: no controls. binding: the key's
    // binding, or none.
    MacroSettingsPanel(QWidget* form, MacroLibrary& library, const KeyBinding* binding,
                       QObject* parent = nullptr);

signals:
    // The repeat count or the play mode changed: what OK would make may have changed.
    void playChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void choosePlayModeOfBinding(const KeyBinding* binding);
    void delayModeChosen(int mode);

    MacroLibrary& library_;
    std::array<QAbstractButton*, 3> modes_{};
    QLineEdit* delayEdit_ = nullptr;
    QLineEdit* repeatEdit_ = nullptr;
    QComboBox* playMode_ = nullptr;
};

} // namespace keylume::ui
