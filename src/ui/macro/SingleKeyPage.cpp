/*
 * Captures the key this key should act as: each press stores its code as the library's single key
 * and shows its name. A single key of 0 counts as none captured.
 */
#include "ui/macro/SingleKeyPage.h"

#include "binding/KeyNameTable.h"
#include "binding/MacroLibrary.h"
#include "ui/toolkit/ControlFinder.h"

#include <QCheckBox>
#include <QLabel>
#include <QStyle>

namespace keylume::ui {
namespace {

QString keyName(uint32_t code) {
    const std::string_view name = KeyNameTable::name(code);
    return QString::fromUtf8(name.data(), qsizetype(name.size()));
}

} // namespace

SingleKeyPage::SingleKeyPage(QWidget* form, MacroLibrary& library, QObject* parent)
    : QObject(parent), library_(library) {
    if (!form)
        return;
    ControlFinder find(*form);
    key_ = find.control<QLabel>("edit_single_key");
    if (key_) {
        key_->setText(keyName(library_.singleKey));
        // The property only records the state in the constructor. Later changes repolish the label
        // so that style rules on "captured" take effect.
        key_->setProperty("captured", library_.singleKey != 0);
    }
    if (auto* record = find.control<QCheckBox>("chk_single_record"))
        record->setChecked(false);
}

void SingleKeyPage::keyEvent(uint32_t code, bool down) {
    if (!down)
        return;
    library_.singleKey = code;
    if (key_) {
        key_->setText(keyName(code));
        key_->setProperty("captured", true);
        // Repolishing makes the style apply the changed "captured" property.
        key_->style()->polish(key_);
    }
    emit keyCaptured();
}

QString SingleKeyPage::missingForOk() const {
    return library_.singleKey == 0 ? tr("Press the key this key should act as.") : QString();
}

} // namespace keylume::ui
