#include "ui/main/BindingLabel.h"

#include "binding/KeyBinding.h"
#include "binding/KeyNameTable.h"

#include <QCoreApplication>
#include <QStringList>

namespace keylume::ui {
namespace {

constexpr const char* kContext = "BindingLabel";

QString tr(const char* text) {
    return QCoreApplication::translate(kContext, text);
}

// Names and labels from the files (groups, media keys, combinations) are translated in the
// unnamed context, where the packs keep them.
QString shared(const std::string& text) {
    return QCoreApplication::translate("", text.c_str());
}

QString playModeText(const KeyBinding& binding) {
    switch (binding.play) {
    case PlayMode::Count:
        return binding.repeat == 1 ? tr("once") : tr("%1 times").arg(binding.repeat);
    case PlayMode::WhileHeld:
        return tr("while held");
    case PlayMode::Toggle:
        return tr("toggle");
    case PlayMode::UntilOtherKey:
        return tr("until another key");
    case PlayMode::UntilAnyKey:
        return tr("until any key");
    case PlayMode::UntilReplaced:
        return tr("until replaced");
    case PlayMode::Direct:
        break;
    }
    return {}; // direct or a mode this program does not know: nothing to add
}

// The modifiers as people write them in a shortcut; other keys by their own names.
QString shortKeyName(uint32_t code) {
    if ((code >> 16) == 0x07) {
        switch (code & 0xFFFF) {
        case 0xE0:
        case 0xE4:
            return QStringLiteral("Ctrl");
        case 0xE1:
        case 0xE5:
            return QStringLiteral("Shift");
        case 0xE2:
        case 0xE6:
            return QStringLiteral("Alt");
        case 0xE3:
        case 0xE7:
            return QStringLiteral("Super");
        default:
            break;
        }
    }
    const std::string_view name = KeyNameTable::name(code);
    return name.empty() ? QStringLiteral("0x%1").arg(code, 0, 16)
                        : QString::fromUtf8(name.data(), qsizetype(name.size()));
}

// The keys a combination presses, in order: "Ctrl+V".
QString combinationText(const KeyBinding& binding) {
    QStringList keys;
    for (const MacroStep& step : binding.steps)
        if (step.pressed())
            keys << shortKeyName(step.code);
    return keys.join('+');
}

QString withDetail(const QString& text, const QString& detail) {
    return detail.isEmpty() ? text : tr("%1 (%2)").arg(text, detail);
}

} // namespace

QString bindingLabel(const KeyBinding& binding) {
    const QString key = QString::fromStdString(binding.name);
    if (binding.group.empty())
        return key;
    const QString label = shared(binding.group);
    QString what;
    switch (binding.type) {
    case BindingKind::Macro:
        what = withDetail(tr("Macro \"%1\"").arg(label), playModeText(binding));
        break;
    case BindingKind::SingleKey:
        what = label;
        break;
    case BindingKind::MediaKey:
        what = tr("Media key \"%1\"").arg(label);
        break;
    case BindingKind::FunctionKey:
        what = withDetail(label, combinationText(binding));
        break;
    default:
        what = label; // a kind this program does not know: its label alone
        break;
    }
    return key + " : " + what;
}

} // namespace keylume::ui
