/*
 * Parses a pack with pugixml into one hash keyed by context and source text, and answers Qt's
 * lookups from it, trying the text's own context and then the unnamed one.
 */
#include "ui/toolkit/LanguagePackTranslator.h"

#include <pugixml.hpp>

namespace keylume::ui {

bool LanguagePackTranslator::loadPack(std::string_view xml) {
    pugi::xml_document doc;
    if (!doc.load_buffer(xml.data(), xml.size()))
        return false;
    auto language = doc.document_element().child("language");
    if (!language)
        return false;
    // When a context and src pair appears twice, the later item's tr wins, since insert
    // overwrites.
    QHash<QString, QString> texts;
    for (auto context : language.children("context")) {
        QString name = QString::fromUtf8(context.attribute("name").as_string());
        for (auto item : context.children("item"))
            texts.insert(key(name, QString::fromUtf8(item.attribute("src").as_string())),
                         QString::fromUtf8(item.attribute("tr").as_string()));
    }
    texts_ = std::move(texts);
    language_ = QString::fromUtf8(language.attribute("name").as_string());
    return true;
}

QString LanguagePackTranslator::translate(const char* context, const char* sourceText, const char*,
                                          int) const {
    if (!sourceText)
        return {};
    const QString source = QString::fromUtf8(sourceText);
    // A null context is looked up as the unnamed one, so (null, "Warning") and ("", "Warning")
    // reach the same entry.
    auto it = texts_.constFind(key(QString::fromUtf8(context ? context : ""), source));
    if (it == texts_.constEnd())
        it = texts_.constFind(key(QString(), source));
    // An untranslated text gives an empty string, which Qt treats as no translation from this
    // translator.
    return it == texts_.constEnd() ? QString() : *it;
}

} // namespace keylume::ui
