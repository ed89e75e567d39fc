#include "ui/main/LanguageSwitch.h"

#include "ui/toolkit/LanguagePackTranslator.h"

#include <QCoreApplication>

namespace keylume::ui {
namespace {

// The "name" of the language element of the package's "lang_cn".
const QLatin1String kChinesePackName("cn");

} // namespace

LanguageSwitch::LanguageSwitch(LanguagePackTranslator* translator, PackReader read, bool chinese)
    : own_(translator ? nullptr : std::make_unique<LanguagePackTranslator>()),
      translator_(translator ? translator : own_.get()), read_(std::move(read)), chinese_(chinese) {
    // A window made while the program runs (the keyboard plugged in again) shows the language
    // the application's translator holds, which an earlier window may have switched.
    if (translator && !translator->languageName().isEmpty())
        chinese_ = translator->languageName() == kChinesePackName;
}

LanguageSwitch::~LanguageSwitch() {
    if (own_)
        QCoreApplication::removeTranslator(own_.get());
}

QString LanguageSwitch::packResource(int language) {
    return language == 1 ? QStringLiteral("translator:lang_cn")
                         : QStringLiteral("translator:lang_en");
}

bool LanguageSwitch::switchLanguage(int language) {
    const auto pack = read_ ? read_(packResource(language)) : std::nullopt;
    if (!pack)
        return false;
    // Tried on a scratch translator first, so a broken pack never takes the installed one out.
    LanguagePackTranslator probe;
    if (!probe.loadPack(std::string_view(pack->constData(), size_t(pack->size()))))
        return false;

    QCoreApplication::removeTranslator(translator_);
    translator_->loadPack(std::string_view(pack->constData(), size_t(pack->size())));
    QCoreApplication::installTranslator(translator_);
    chinese_ = language == 1;
    return true;
}

} // namespace keylume::ui
