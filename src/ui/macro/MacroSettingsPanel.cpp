/*
 * Connects the macro page's delay-mode radios, fixed-delay and repeat edits and play-mode list to
 * fields of the library, saving after each user change. The constructor first finds the controls,
 * mends the stored delay mode and fills the controls from the library, then connects their
 * signals. It fills the texts and the list's entry after connecting, without saving: setText emits
 * no textEdited, and the list's signals are blocked. Any control the form lacks is skipped.
 */
#include "ui/macro/MacroSettingsPanel.h"

#include "binding/KeyBinding.h"
#include "binding/MacroLibrary.h"
#include "ui/macro/MacroNumbers.h"
#include "ui/toolkit/ControlFinder.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QRegularExpressionValidator>

#include <algorithm>

namespace keylume::ui {

MacroSettingsPanel::MacroSettingsPanel(QWidget* form, MacroLibrary& library,
                                       const KeyBinding* binding, QObject* parent)
    : QObject(parent), library_(library) {
    if (form) {
        ControlFinder find(*form);
        modes_[0] = find.control<QAbstractButton>("chk_macro_realy_delay");
        modes_[1] = find.control<QAbstractButton>("chk_macro_fixed_delay");
        modes_[2] = find.control<QAbstractButton>("chk_macro_no_delay");
        delayEdit_ = find.control<QLineEdit>("edit_macro_delay_time");
        repeatEdit_ = find.control<QLineEdit>("edit_macro_repeat_times");
        playMode_ = find.control<QComboBox>("macro_play_mode");
    }
    // A count is digits only: letters would be stored as 0, a macro that never plays.
    if (repeatEdit_)
        repeatEdit_->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[0-9]{0,10}")), repeatEdit_));
    for (auto* mode : modes_)
        if (mode)
            mode->installEventFilter(this);

    // The delay mode, mended when it names none.
    if (library_.delayMode < 0 || library_.delayMode > 2) {
        library_.delayMode = 0;
        library_.save();
    }
    for (int mode = 0; mode < 3; ++mode)
        if (modes_[mode]) {
            // A checked radio in an auto-exclusive group cannot be unchecked directly, so
            // exclusivity is off while each radio is set to the stored mode.
            modes_[mode]->setAutoExclusive(false);
            modes_[mode]->setChecked(mode == library_.delayMode);
            modes_[mode]->setAutoExclusive(true);
        }
    if (playMode_) {
        // The entries' play modes come from the layout: "itemData" lists one per entry.
        const QStringList values = playMode_->property("itemData").toString().split(',');
        // Stops at the shorter of the entries and the listed values, so extra entries keep no
        // data. For example, "1, 3,5" gives the first three entries 1, 3 and 5.
        for (int i = 0; i < playMode_->count() && i < values.size(); ++i)
            playMode_->setItemData(i, values[i].trimmed().toInt());
        choosePlayModeOfBinding(binding);
    }

    for (int mode = 0; mode < 3; ++mode)
        if (modes_[mode])
            connect(modes_[mode], &QAbstractButton::clicked, this,
                    [this, mode] { delayModeChosen(mode); });
    if (playMode_)
        connect(playMode_, &QComboBox::currentIndexChanged, this, [this](int index) {
            library_.playModeIndex = index;
            library_.playModeValue = playMode_->itemData(index).toInt();
            library_.save();
            emit playChanged();
        });
    if (repeatEdit_)
        connect(repeatEdit_, &QLineEdit::textEdited, this, [this](const QString& text) {
            library_.repeat = leadingSetting(text);
            library_.save();
            emit playChanged();
        });
    if (delayEdit_)
        connect(delayEdit_, &QLineEdit::textEdited, this, [this](const QString& text) {
            // Typed delays are stored only in fixed-delay mode.
            if (library_.delayMode != 1)
                return;
            library_.fixedDelay = leadingSetting(text);
            library_.save();
        });

    if (delayEdit_)
        delayEdit_->setText(QString::number(library_.fixedDelay));
    if (repeatEdit_)
        repeatEdit_->setText(QString::number(library_.repeat));
    // The fixed delay is edited in fixed-delay mode only.
    if (delayEdit_) {
        // No-delay mode shows 0 but leaves the stored fixed delay as it was.
        if (library_.delayMode == 2)
            delayEdit_->setText(QStringLiteral("0"));
        delayEdit_->setEnabled(library_.delayMode == 1);
    }
    if (playMode_) {
        const QSignalBlocker block(playMode_);
        playMode_->setCurrentIndex(library_.playModeIndex);
        // The value follows the shown entry here because the blocked signal does not run the
        // handler that would set it.
        library_.playModeValue = playMode_->currentData().toInt();
    }
}

void MacroSettingsPanel::choosePlayModeOfBinding(const KeyBinding* binding) {
    if (!binding || binding->type != BindingKind::Macro)
        return;
    // findData gives -1 when no entry carries the binding's play mode, and then the stored index
    // stays as it is.
    const int entry = playMode_->findData(static_cast<int>(binding->play));
    if (entry >= 0)
        library_.playModeIndex = entry;
}

void MacroSettingsPanel::delayModeChosen(int mode) {
    // Mode 1 brings back the stored fixed delay, mode 2 shows 0, and mode 0 leaves the text as it
    // is.
    library_.delayMode = mode;
    if (delayEdit_) {
        if (mode == 1)
            delayEdit_->setText(QString::number(library_.fixedDelay));
        else if (mode == 2)
            delayEdit_->setText(QStringLiteral("0"));
        delayEdit_->setEnabled(mode == 1);
    }
    library_.save();
}

// Focus moves only when Tab lands on an unchecked mode and some other mode is both checked and
// enabled. Otherwise focus stays where Tab put it. The event always goes on to the base filter.
bool MacroSettingsPanel::eventFilter(QObject* watched, QEvent* event) {
    // Tab reaches the delay modes as one stop: the mode chosen, as with any group of radios.
    if (event->type() == QEvent::FocusIn) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        auto* mode = qobject_cast<QAbstractButton*>(watched);
        if (mode && std::find(modes_.begin(), modes_.end(), mode) != modes_.end() &&
            !mode->isChecked() &&
            (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason))
            for (auto* chosen : modes_)
                if (chosen && chosen->isChecked() && chosen->isEnabled()) {
                    chosen->setFocus(reason);
                    break;
                }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace keylume::ui
