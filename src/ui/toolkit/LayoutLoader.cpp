#include "ui/toolkit/LayoutLoader.h"

#include "ui/toolkit/ControlFinder.h"
#include "ui/toolkit/UiResources.h"
#include "ui/toolkit/XmlDepth.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>

#include <utility>

namespace keylume::ui {
namespace {

// QUiLoader's constructor loads every Qt Designer plugin of the library paths at once, before
// clearPluginPaths() can follow; one of Debian's pulls in Qt Quick and QML (about 8 MB and tens of
// milliseconds at start-up). Our layouts use only Qt's own widgets and ours, so the loader is
// made while the library paths are empty, and they are put back as they were right after.
QStringList hiddenLibraryPaths;

QObject* hideLibraryPaths(QObject* parent) {
    hiddenLibraryPaths = QCoreApplication::libraryPaths();
    QCoreApplication::setLibraryPaths({});
    return parent;
}

} // namespace

LayoutLoader::LayoutLoader(const ControlRegistry& registry, const ControlContext& context,
                           const ControlIds& ids, QObject* parent)
    : QUiLoader(hideLibraryPaths(parent)), registry_(registry), context_(context), ids_(ids) {
    QCoreApplication::setLibraryPaths(std::exchange(hiddenLibraryPaths, {}));
    clearPluginPaths();
    setLanguageChangeEnabled(true);
    setWorkingDirectory(
        QDir(QString::fromStdString(context.resources.package().folder().string())));
}

QWidget* LayoutLoader::loadLayout(const QString& name, QWidget* parent) {
    QString problem;
    auto text = context_.resources.read("LAYOUT:" + name, &problem);
    if (!text) {
        error_ = QStringLiteral("layout %1 cannot be read: %2").arg(name, problem);
        qCWarning(lcControls).noquote() << error_;
        return nullptr;
    }
    return loadLayoutText(*text, parent);
}

QWidget* LayoutLoader::loadLayoutText(const QByteArray& ui, QWidget* parent) {
    created_.clear();
    error_.clear();
    // Qt's reader walks the widgets recursively: a layout nested far too deep would overflow
    // the stack.
    if (nestedDeeperThan(ui)) {
        error_ = QStringLiteral("the layout nests its elements more than %1 levels deep")
                     .arg(kDeepestDocument);
        qCWarning(lcControls).noquote() << "layout refused:" << error_;
        return nullptr;
    }
    QBuffer buffer;
    buffer.setData(ui);
    buffer.open(QIODevice::ReadOnly);
    QWidget* root = load(&buffer, parent);
    if (!root) {
        error_ = errorString();
        qCWarning(lcControls).noquote() << "layout failed to load:" << error_;
        created_.clear();
        return nullptr;
    }
    finish(*root);
    return root;
}

QWidget* LayoutLoader::createWidget(const QString& className, QWidget* parent,
                                    const QString& name) {
    if (const auto* entry = registry_.find(className)) {
        QWidget* w = entry->create(context_, parent);
        w->setObjectName(name);
        created_.emplace_back(w, entry);
        return w;
    }
    return QUiLoader::createWidget(className, parent, name);
}

void LayoutLoader::finish(QWidget& root) {
    auto giveId = [&](QWidget& w) {
        if (auto id = ids_.id(w.objectName()))
            w.setProperty(kControlIdProperty, *id);
    };
    giveId(root);
    const auto children = root.findChildren<QWidget*>();
    for (QWidget* w : children)
        giveId(*w);
    for (auto& [widget, entry] : created_)
        if (widget && entry->apply)
            entry->apply(*widget, ControlAttributes(*widget), context_);
    created_.clear();
}

} // namespace keylume::ui
