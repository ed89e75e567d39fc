#pragma once
// Serves a language pack of the resource package to Qt's translation machinery.
//
// A pack is an XML document whose root has a "language" child:
//   <translator><language name="cn">
//     <context name="CMainDlg"><item src="Firmware: " tr="固件："/></context>
//     <context name=""><item src="Warning" tr="警告"/></context>
//   </language></translator>
// A text is looked up in its own context first, then in the unnamed context.

#include <QHash>
#include <QString>
#include <QTranslator>

#include <string_view>

namespace keylume::ui {

class LanguagePackTranslator : public QTranslator {
    Q_OBJECT
public:
    using QTranslator::QTranslator;

    // Loads the "language" child of the document's root; false when there is none or the text
    // does not parse. A failed load leaves the translator as it was.
    bool loadPack(std::string_view xml);

    QString translate(const char* context, const char* sourceText,
                      const char* disambiguation = nullptr, int n = -1) const override;
    bool isEmpty() const override { return texts_.isEmpty(); }
    QString languageName() const { return language_; }

private:
    static QString key(const QString& context, const QString& source) {
        return context + QChar(4) + source;
    }
    QHash<QString, QString> texts_;
    QString language_;
};

} // namespace keylume::ui
