#include "ui/toolkit/QtTranslations.h"

#include "ui/toolkit/LanguagePackTranslator.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLibraryInfo>
#include <QLocale>

namespace keylume::ui {

QtTranslations::QtTranslations(const LanguagePackTranslator& pack, QString folder, QObject* parent)
    : QObject(parent), pack_(pack),
      folder_(folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath)
                               : std::move(folder)) {
    // Installing or removing a translator sends the application a language change.
    QCoreApplication::instance()->installEventFilter(this);
    follow();
}

QtTranslations::~QtTranslations() {
    if (auto* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool QtTranslations::eventFilter(QObject* watched, QEvent* event) {
    if (watched == QCoreApplication::instance() && event->type() == QEvent::LanguageChange)
        follow();
    return QObject::eventFilter(watched, event);
}

void QtTranslations::follow() {
    const QString language = pack_.languageName();
    if (language == language_)
        return; // also the change that our own install below sends
    language_ = language;
    QCoreApplication::removeTranslator(&qt_);
    loaded_.clear();
    if (language != QLatin1String("cn"))
        return;
    // Without the file (the package is not installed) Qt's texts stay English: the program
    // works the same, only those few texts are untranslated, which is no reason to tell anyone.
    const QLocale chinese(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
    if (!qt_.load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"), folder_))
        return;
    loaded_ = qt_.filePath();
    QCoreApplication::installTranslator(&qt_);
}

} // namespace keylume::ui
