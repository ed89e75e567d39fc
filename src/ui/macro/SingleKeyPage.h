#pragma once
// The single-key page of the binding dialog: the key this key should act as, taken from the
// keyboard. The next press while the page is shown becomes the library's single key and its name
// is shown in "edit_single_key" (property "captured" true once a key is there); releases are
// ignored.

#include <QObject>

#include <cstdint>

class QLabel;
class QWidget;

namespace keylume {
class MacroLibrary;
}

namespace keylume::ui {

class SingleKeyPage : public QObject {
    Q_OBJECT
public:
    // form: the dialog's layout, which holds the controls; none: no controls.
    SingleKeyPage(QWidget* form, MacroLibrary& library, QObject* parent = nullptr);

    // A key event from the keyboard while the page is shown.
    void keyEvent(uint32_t code, bool down);

    // Why OK would bind the key to nothing (no key captured yet), translated; empty when none.
    QString missingForOk() const;

signals:
    void keyCaptured();

private:
    MacroLibrary& library_;
    QLabel* key_ = nullptr;
};

} // namespace keylume::ui
