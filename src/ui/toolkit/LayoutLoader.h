#pragma once
// Loads the package's layouts: Qt Designer .ui files ("LAYOUT:name"), with our controls made by
// class name through the ControlRegistry and everything else left to QUiLoader.
//
// After loading, every widget whose object name is in the control name table carries its id as
// the property "controlId", and each registered control has had its attributes applied. Only the
// package's files are read and no Designer plugin is loaded.

#include "ui/toolkit/ControlIds.h"
#include "ui/toolkit/ControlRegistry.h"

#include <QPointer>
#include <QUiLoader>

#include <utility>
#include <vector>

namespace keylume::ui {

class LayoutLoader : public QUiLoader {
    Q_OBJECT
public:
    LayoutLoader(const ControlRegistry& registry, const ControlContext& context,
                 const ControlIds& ids, QObject* parent = nullptr);

    // "LAYOUT:<name>" from the package; nullptr on failure, with lastError() saying why.
    QWidget* loadLayout(const QString& name, QWidget* parent = nullptr);
    // A layout given as text (tests, layouts built in code).
    QWidget* loadLayoutText(const QByteArray& ui, QWidget* parent = nullptr);

    QString lastError() const { return error_; }

protected:
    QWidget* createWidget(const QString& className, QWidget* parent, const QString& name) override;

private:
    void finish(QWidget& root);

    const ControlRegistry& registry_;
    const ControlContext& context_;
    const ControlIds& ids_;
    std::vector<std::pair<QPointer<QWidget>, const ControlRegistry::Entry*>> created_;
    QString error_;
};

} // namespace keylume::ui
