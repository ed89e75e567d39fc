/*
 * Holds the light effect names as untranslated English tables and turns them into lists in the
 * current language on each call. A caller that asks again after a language switch therefore gets
 * the new texts. Each table's order is the list order the header promises, so moving an entry
 * changes which effect index a list row stands for.
 */
#include "ui/main/EffectNames.h"

#include <QCoreApplication>

namespace keylume::ui {
namespace {

// Must match the context in every QT_TRANSLATE_NOOP below: the names are extracted under that
// context and looked up under this one. If they differ, the English text comes back.
constexpr const char* kContext = "EffectNames";

// QT_TRANSLATE_NOOP only marks each name for extraction and leaves the English text as the array's
// value.
constexpr const char* kMainEffects[] = {
    QT_TRANSLATE_NOOP("EffectNames", "Static"),    QT_TRANSLATE_NOOP("EffectNames", "Sweep"),
    QT_TRANSLATE_NOOP("EffectNames", "Breathing"), QT_TRANSLATE_NOOP("EffectNames", "Spectrum"),
    QT_TRANSLATE_NOOP("EffectNames", "Wave"),      QT_TRANSLATE_NOOP("EffectNames", "Ripple"),
    QT_TRANSLATE_NOOP("EffectNames", "Reactive"),  QT_TRANSLATE_NOOP("EffectNames", "Rain"),
    QT_TRANSLATE_NOOP("EffectNames", "Starlight"), QT_TRANSLATE_NOOP("EffectNames", "Snake"),
    QT_TRANSLATE_NOOP("EffectNames", "Flow"),      QT_TRANSLATE_NOOP("EffectNames", "Pulse"),
    QT_TRANSLATE_NOOP("EffectNames", "Marquee"),   QT_TRANSLATE_NOOP("EffectNames", "Aurora"),
    QT_TRANSLATE_NOOP("EffectNames", "Fireworks"), QT_TRANSLATE_NOOP("EffectNames", "Radar"),
    QT_TRANSLATE_NOOP("EffectNames", "Meteor"),    QT_TRANSLATE_NOOP("EffectNames", "Heartbeat"),
    QT_TRANSLATE_NOOP("EffectNames", "Vortex"),    QT_TRANSLATE_NOOP("EffectNames", "Tide"),
};

constexpr const char* kSideEffects[] = {
    QT_TRANSLATE_NOOP("EffectNames", "Breathing"), QT_TRANSLATE_NOOP("EffectNames", "Spectrum"),
    QT_TRANSLATE_NOOP("EffectNames", "Flow"),      QT_TRANSLATE_NOOP("EffectNames", "Red"),
    QT_TRANSLATE_NOOP("EffectNames", "Orange"),    QT_TRANSLATE_NOOP("EffectNames", "Yellow"),
    QT_TRANSLATE_NOOP("EffectNames", "Green"),     QT_TRANSLATE_NOOP("EffectNames", "Cyan"),
    QT_TRANSLATE_NOOP("EffectNames", "Blue"),      QT_TRANSLATE_NOOP("EffectNames", "Violet"),
    QT_TRANSLATE_NOOP("EffectNames", "Magenta"),   QT_TRANSLATE_NOOP("EffectNames", "White"),
};

// N is taken from the array's size, so a table that grows or shrinks needs no count kept by hand;
// the list is reserved to that size before filling.
template <size_t N> QStringList translated(const char* const (&names)[N]) {
    QStringList list;
    list.reserve(N);
    for (const char* name : names)
        list << QCoreApplication::translate(kContext, name);
    return list;
}

} // namespace

QStringList mainEffectNames() {
    return translated(kMainEffects);
}

QStringList sideEffectNames() {
    return translated(kSideEffects);
}

} // namespace keylume::ui
