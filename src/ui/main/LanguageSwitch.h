#pragma once
// Switches the interface language between English and Chinese while the program runs.
//
// The translator stays one object, installed in the application: a switch takes it out, loads the
// new pack into it and installs it again, which makes Qt post a language-change event to every
// top-level widget (refilling an installed translator would tell nobody). Forms from .ui files
// retranslate themselves on that event; texts set in code are the business of each widget's
// changeEvent.
//
// A pack that cannot be read or parsed leaves the language as it was; the choice is not stored
// (config.xml chooses again at the next start).

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace keylume::ui {

class LanguagePackTranslator;

class LanguageSwitch {
public:
    // Reads a resource of the package ("translator:lang_cn"); nullopt when there is none.
    using PackReader = std::function<std::optional<QByteArray>(const QString& resource)>;

    // translator: the application's (installed or not); none: the switch makes its own. chinese:
    // the language the program started in, unless the translator holds a pack already: then its
    // language.
    LanguageSwitch(LanguagePackTranslator* translator, PackReader read, bool chinese);
    ~LanguageSwitch();
    LanguageSwitch(const LanguageSwitch&) = delete;
    LanguageSwitch& operator=(const LanguageSwitch&) = delete;

    // 1 selects Chinese ("lang_cn"), any other value English ("lang_en"). False, with nothing
    // changed, when the pack cannot be loaded.
    bool switchLanguage(int language);

    bool isChinese() const { return chinese_; }

    // The resource holding a language's pack.
    static QString packResource(int language);

private:
    std::unique_ptr<LanguagePackTranslator> own_;
    LanguagePackTranslator* translator_;
    PackReader read_;
    bool chinese_;
};

} // namespace keylume::ui
