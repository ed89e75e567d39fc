#include "ui/macro/InPlaceEditDelegate.h"

#include "ui/controls/SEditEx.h"

namespace keylume::ui {

InPlaceEditDelegate::InPlaceEditDelegate(QString editorName, QObject* parent)
    : QStyledItemDelegate(parent), editorName_(std::move(editorName)) {}

QWidget* InPlaceEditDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                           const QModelIndex&) const {
    auto* edit = new SEditEx(parent);
    edit->setObjectName(editorName_);
    edit->setFrame(false);
    // Enter ends the edit through the delegate's own editor filter, which commits and closes it
    // once; closing it here as well made the view hear of an editor it had already dropped.
    connect(edit, &QLineEdit::textEdited, this,
            [this, edit] { emit const_cast<InPlaceEditDelegate*>(this)->commitData(edit); });
    return edit;
}

void InPlaceEditDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* edit = qobject_cast<QLineEdit*>(editor);
    if (!edit)
        return;
    const QString text = index.data(Qt::EditRole).toString();
    // The model changed because of this very edit ("25x" stored as 25): keep what is typed.
    if (edit->property("committed").toString() == edit->text() && edit->isModified())
        return;
    if (edit->text() != text)
        edit->setText(text);
}

void InPlaceEditDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                       const QModelIndex& index) const {
    auto* edit = qobject_cast<QLineEdit*>(editor);
    if (!edit)
        return;
    edit->setProperty("committed", edit->text());
    if (!model->setData(index, edit->text(), Qt::EditRole)) {
        edit->setText(index.data(Qt::EditRole).toString());
        edit->setModified(false);
    }
}

} // namespace keylume::ui
