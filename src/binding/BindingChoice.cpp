#include "binding/BindingChoice.h"

#include "binding/KeyNameTable.h"
#include "binding/MacroLibrary.h"
#include "config/DeviceConfig.h"

namespace keylume {

BindingChoice choiceFromLibrary(const MacroLibrary& library) {
    BindingChoice choice;
    choice.kind = static_cast<BindingKind>(static_cast<uint32_t>(library.type));
    choice.play = static_cast<PlayMode>(library.playModeValue);
    choice.repeat = library.repeat;
    choice.group = library.currentGroup;
    choice.singleKey = library.singleKey;
    choice.media = library.media;
    choice.function = library.function;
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
        binding.addStep(choice.singleKey, 0, 0);
        return binding;
    case BindingKind::MediaKey: {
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
        if (combo.keys.empty())
            return std::nullopt;
        binding.play = PlayMode::Count;
        binding.group = combo.name;
        // Every key down first, each held 1 ms longer than configured so the combination
        // overlaps, then every key up in the same order.
        for (const FunctionKeyItem& key : combo.keys)
            binding.addStep(static_cast<uint32_t>(key.code), 1,
                            static_cast<uint32_t>(key.delay + 1));
        for (const FunctionKeyItem& key : combo.keys)
            binding.addStep(static_cast<uint32_t>(key.code), 0, static_cast<uint32_t>(key.delay));
        return binding;
    }
    }
    return std::nullopt;
}

} // namespace keylume
