#pragma once
// Qt's own texts (file dialogs, message boxes, standard buttons) in the language shown, from the
// translations Qt ships (on Debian, qt6-translations-l10n). It follows the language pack: each
// time the application's translators change (a start or a switch installs the pack), it loads
// Qt's file for the pack's language ("cn": qtbase_zh_CN.qm), or takes its own translator out
// for English, the language of Qt's source texts.

#include <QObject>
#include <QString>
#include <QTranslator>

namespace keylume::ui {

class LanguagePackTranslator;

class QtTranslations : public QObject {
    Q_OBJECT
public:
    // folder: where Qt's .qm files are; empty: Qt's own translations folder.
    explicit QtTranslations(const LanguagePackTranslator& pack, QString folder = {},
                            QObject* parent = nullptr);
    ~QtTranslations() override;

    // The file loaded for the language shown; empty for English or when there is none.
    QString loadedFile() const { return loaded_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();

    const LanguagePackTranslator& pack_;
    QString folder_;
    QTranslator qt_;
    QString language_; // the pack language last followed
    QString loaded_;
};

} // namespace keylume::ui
