/*
 * Shows the binding table on the keyboard picture: each binding's key, named by the low 16 bits of
 * its code, is checked and given the binding's text. markBound only adds marks, showAgain matches
 * every key of the picture to a fresh snapshot, and clear removes all marks and texts. Each does
 * nothing without a picture.
 */
#include "ui/main/KeyMarks.h"

#include "binding/BindingTable.h"
#include "ui/controls/CoordButtonImage.h"
#include "ui/main/KeyBindingPage.h"

#include <QString>

#include <map>

namespace keylume::ui {

KeyMarks::KeyMarks(CoordButtonImage* picture, const BindingTable& table)
    : picture_(picture), table_(table) {}

void KeyMarks::markBound() {
    if (!picture_)
        return;
    for (const auto& binding : *table_.snapshot()) {
        // Only the low 16 bits name the picture's key: code 0x10041 marks key 0x41.
        const auto id = static_cast<int32_t>(binding.code & 0xFFFF);
        picture_->setKeyChecked(id, true);
        picture_->setKeyText(id, KeyBindingPage::keyText(binding));
    }
}

void KeyMarks::showAgain() {
    if (!picture_)
        return;
    std::map<int32_t, QString> bound;
    // When two bindings share a key id, the later one's text wins.
    for (const auto& binding : *table_.snapshot())
        bound[static_cast<int32_t>(binding.code & 0xFFFF)] = KeyBindingPage::keyText(binding);
    for (const auto& key : picture_->keys()) {
        const auto found = bound.find(key.id);
        const bool checked = found != bound.end();
        const QString text = checked ? found->second : QString();
        // Only keys that differ from the table are set again.
        if (key.checked != checked)
            picture_->setKeyChecked(key.id, checked);
        if (key.text != text)
            picture_->setKeyText(key.id, text);
    }
}

void KeyMarks::clear() {
    if (!picture_)
        return;
    // The bindings are gone: their marks and their texts (the keys' tooltips) go with them.
    for (const auto& key : picture_->keys()) {
        if (key.checked)
            picture_->setKeyChecked(key.id, false);
        picture_->setKeyText(key.id, QString());
    }
}

} // namespace keylume::ui
