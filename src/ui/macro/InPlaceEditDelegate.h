#pragma once
// The in-place editor of the dialog's two lists: an extended edit (named after the cell it
// edits: "group_name", "key_delay") that hands every keystroke to the model at once, as the
// lists store names and delays while they are typed. Text the model refuses (a delay without a
// number) is replaced by what the model holds.

#include <QStyledItemDelegate>

namespace keylume::ui {

class InPlaceEditDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    InPlaceEditDelegate(QString editorName, QObject* parent = nullptr);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;

private:
    QString editorName_;
};

} // namespace keylume::ui
