/*
 * Converts between key bindings and BindingChoice values. choiceFromLibrary copies the library's
 * current selection. choiceFromBinding finds the macro group, media key or function key entry an
 * existing binding matches. buildBinding makes a binding's steps from a choice and the
 * configuration. choiceFromBinding recognises a function key by rebuilding each candidate with
 * buildBinding and comparing the steps.
 */
#include "binding/BindingChoice.h"

#include "binding/KeyNameTable.h"
#include "binding/MacroLibrary.h"
#include "config/DeviceConfig.h"

#include <vector>

namespace keylume {

BindingChoice choiceFromLibrary(const MacroLibrary& library) {
    BindingChoice choice;
    // The kind goes through uint32_t, so library.type's numbers must equal BindingKind's.
    choice.kind = static_cast<BindingKind>(static_cast<uint32_t>(library.type));
    choice.play = static_cast<PlayMode>(library.playModeValue);
    choice.repeat = library.repeat;
    choice.group = library.currentGroup;
    choice.singleKey = library.singleKey;
    choice.media = library.media;
    choice.function = library.function;
    return choice;
}

namespace {

// The first index whose entry matches best: same label and same content, else same label.
template <class Entries, class Label, class Same>
int bestMatch(const Entries& entries, Label label, Same same) {
    // This holds the first label match while the loop looks for one whose content is also the
    // same. For labels A, B, A where only the second A has the same content, the result is 2. If
    // neither A has the same content, the result is 0. With no A at all, it is -1.
    int byLabel = -1;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!label(entries[i]))
            continue;
        if (same(entries[i]))
            return static_cast<int>(i);
        if (byLabel < 0)
            byLabel = static_cast<int>(i);
    }
    return byLabel;
}

} // namespace

BindingChoice choiceFromBinding(const KeyBinding& binding, const MacroLibrary& library,
                                const DeviceConfig& config) {
    BindingChoice choice;
    choice.kind = binding.type;
    // -1 means no entry, and only the field for binding.type is set below.
    choice.group = -1;
    choice.media = -1;
    choice.function = -1;
    switch (binding.type) {
    case BindingKind::Macro: {
        choice.play = binding.play;
        choice.repeat = static_cast<int32_t>(binding.repeat);
        std::vector<const MacroGroup*> groups;
        for (int i = 0; i < library.groupCount(); ++i)
            groups.push_back(library.group(i));
        // A group must have the binding's name to match at all. Among groups with the same name,
        // the one whose steps equal the binding's wins.
        choice.group = bestMatch(
            groups, [&](const MacroGroup* g) { return g->name == binding.group; },
            [&](const MacroGroup* g) { return g->steps == binding.steps; });
        break;
    }
    case BindingKind::SingleKey:
        // A binding with no steps gives key code 0.
        choice.singleKey = binding.steps.empty() ? 0 : binding.steps.front().code;
        break;
    case BindingKind::MediaKey: {
        // The code decides: a name may read differently in another configuration.
        const uint32_t code = binding.steps.empty() ? 0 : binding.steps.front().code;
        // Among entries with that code, the one named binding.group is preferred.
        choice.media = bestMatch(
            config.mediaKeys, [&](const MediaKeyEntry& m) { return m.code == code; },
            [&](const MediaKeyEntry& m) { return m.name == binding.group; });
        break;
    }
    case BindingKind::FunctionKey:
        choice.function = bestMatch(
            config.functionKeys, [&](const FunctionKeyEntry& f) { return f.name == binding.group; },
            [&](const FunctionKeyEntry& f) {
                BindingChoice same{BindingKind::FunctionKey};
                // The candidate's index comes from its address within functionKeys. The rebuilt
                // steps, delays included, must equal the binding's exactly.
                same.function = static_cast<int>(&f - config.functionKeys.data());
                const auto made = buildBinding(0, {}, same, library, config);
                return made && made->steps == binding.steps;
            });
        break;
    }
    return choice;
}

std::optional<KeyBinding> buildBinding(uint32_t code, const std::string& name,
                                       const BindingChoice& choice, const MacroLibrary& library,
                                       const DeviceConfig& config) {
    KeyBinding binding;
    binding.code = code;
    binding.name = name;
    binding.type = choice.kind;
    binding.play = PlayMode::Direct;
    binding.repeat = 1;

    switch (choice.kind) {
    case BindingKind::Macro: {
        const MacroGroup* group =
            choice.group < 0 ? library.group(-1) : library.group(choice.group);
        // A group the library cannot give means no binding.
        if (!group)
            return std::nullopt;
        binding.play = choice.play;
        binding.repeat = static_cast<uint32_t>(choice.repeat);
        binding.group = group->name;
        binding.steps = group->steps;
        return binding;
    }
    case BindingKind::SingleKey:
        binding.group = std::string(KeyNameTable::name(choice.singleKey));
        // A single key is one step: the code with 0 and 0.
        binding.addStep(choice.singleKey, 0, 0);
        return binding;
    case BindingKind::MediaKey: {
        // An index outside mediaKeys gives no binding.
        if (choice.media < 0 || static_cast<size_t>(choice.media) >= config.mediaKeys.size())
            return std::nullopt;
        const MediaKeyEntry& media = config.mediaKeys[static_cast<size_t>(choice.media)];
        binding.group = media.name;
        binding.addStep(media.code, 0, 0);
        return binding;
    }
    case BindingKind::FunctionKey: {
        if (choice.function < 0 ||
            static_cast<size_t>(choice.function) >= config.functionKeys.size())
            return std::nullopt;
        const FunctionKeyEntry& combo = config.functionKeys[static_cast<size_t>(choice.function)];
        // A combination without keys would have no steps, so it gives no binding.
        if (combo.keys.empty())
            return std::nullopt;
        binding.play = PlayMode::Count;
        binding.group = combo.name;
        // Every key down first, each held 1 ms longer than configured so the combination
        // overlaps, then every key up in the same order.
        for (const FunctionKeyItem& key : combo.keys)
            binding.addStep(static_cast<uint32_t>(key.code), 1,
                            static_cast<uint32_t>(key.delay + 1));
        // With keys Ctrl (delay 10) and C (delay 5), the steps are (Ctrl, 1, 11), (C, 1, 6),
        // (Ctrl, 0, 10), (C, 0, 5).
        for (const FunctionKeyItem& key : combo.keys)
            binding.addStep(static_cast<uint32_t>(key.code), 0, static_cast<uint32_t>(key.delay));
        return binding;
    }
    }
    // This is reached only for a kind outside the four handled cases.
    return std::nullopt;
}

} // namespace keylume
