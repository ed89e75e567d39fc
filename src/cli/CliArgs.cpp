/*
 * Turns keylumectl's argument list into a Request. Global options are read first, then the command
 * name is checked against the help topics, then a per-command parser (light, bindings, profile, or
 * the inline checks for the rest) fills in the Request's fields. Each failure goes through fail(),
 * which returns a ParseResult carrying a one-line error and the help topic to print after it;
 * usageText serves both the whole usage and each command's own text. The number, key and play-mode
 * parsers are shared by the commands, and parseKey, parsePlayMode and playModeName are also
 * offered to callers. kTopics doubles as the list of known commands, so a command with no topic is
 * rejected as unknown.
 */
#include "cli/CliArgs.h"

#include "binding/KeyNameTable.h"

#include <array>
#include <charconv>
#include <initializer_list>
#include <utility>

namespace keylume::cli {
namespace {

// Pieces appended into one string sized beforehand. A chain of `"..." + std::string(...)` says
// the same, but GCC's optimiser reports a false overlap (-Wrestrict) in std::string's operator+.
std::string joined(std::initializer_list<std::string_view> pieces) {
    // The sizes are summed first so that one reserve covers every piece. For example "profile ",
    // "use", " takes ", "one NAME" gives 8 + 3 + 7 + 8 = 26 bytes.
    size_t size = 0;
    for (std::string_view piece : pieces)
        size += piece.size();
    std::string out;
    out.reserve(size);
    for (std::string_view piece : pieces)
        out.append(piece);
    return out;
}

// The whole-program usage. usageText returns it for an empty topic, which is the topic of every
// failure not tied to one command, such as "no command given" or an unknown option.
constexpr std::string_view kProgramUsage =
    "usage: keylumectl [--simulate] [--trace] [--folder DIR] COMMAND [ARGS]\n"
    "  devices [--all]         the HID interfaces of the configured keyboard (path, interface,\n"
    "                          collection, usage page, usage, version); --all: every HID\n"
    "                          interface present, with its vendor and product id\n"
    "  version                 the firmware version\n"
    "  light                   the stored main and side light\n"
    "  light main EFFECT [--brightness N] [--speed N] [--position left|center|right]\n"
    "                          select effect 0-19, change the given fields of its record, save\n"
    "                          ledeffect.xml, send it\n"
    "  light side EFFECT [--level N]\n"
    "                          select side effect 0-11, set its level 0-7, save sidemodel.xml,\n"
    "                          send it\n"
    "  restore [--yes]         the factory restore of files and keyboard (asks unless --yes)\n"
    "  bindings                list the bindings (key name, code, kind, play mode, repeat, label,\n"
    "                          step count)\n"
    "  bindings set KEY --key KEY2 | --media NAME | --combo NAME | --macro GROUP [--mode MODE]\n"
    "                          [--repeat N]\n"
    "                          bind KEY as the binding dialog's OK does for that page, save\n"
    "                          record.xml (MODE: direct, count, while-held, toggle, until-other,\n"
    "                          until-any, until-replaced)\n"
    "  bindings remove KEY     remove the binding of KEY\n"
    "  bindings clear          remove every binding\n"
    "                          KEY: a key code in hexadecimal such as 70004, or a key name such\n"
    "                          as \"Caps Lock\" (case, blanks and underscores do not matter)\n"
    "  macros                  list the macro groups with their step counts\n"
    "  keys                    the key name table (code and name)\n"
    "  monitor                 print every key event from the filter with its name until\n"
    "                          interrupted\n"
    "  run                     apply the stored lighting and run the key bindings without a\n"
    "                          window until interrupted\n"
    "  profile list | use NAME | save NAME | rename OLD NEW | delete NAME\n"
    "                          the named sets of settings files: list them (name, \"active\" or\n"
    "                          \"inactive\"), switch to one, store the active set as one, rename\n"
    "                          or delete one\n"
    "options:\n"
    "  --simulate              use the simulated keyboard and drivers; every report the keyboard\n"
    "                          receives is printed on standard error\n"
    "  --trace                 also print the trace lines of the device search and of the\n"
    "                          keyboard channel, on standard error\n"
    "  --folder DIR            read and write config.xml and the settings files in DIR (for\n"
    "                          tests and portable use)\n"
    "  --help                  this text; COMMAND --help: the command's own\n"
    "  --version               the program's version (\"version\" is the keyboard's firmware)\n"
    "Records go to standard output, messages to standard error.\n"
    "files: the settings (record.xml, macro.xml, ledeffect.xml, sidemodel.xml) live in\n"
    "$XDG_CONFIG_HOME/keylume, by default ~/.config/keylume; config.xml is read from there when\n"
    "present, else from /etc/keylume when the installed package has it, else from the program's\n"
    "folder.\n"
    "exit status: 0 done, 1 usage error, 2 keyboard not found, 3 any other failure\n";

// A command name paired with its own help text.
struct Topic {
    std::string_view name;
    std::string_view text;
};

// usageText scans this list in order and returns the first matching name. parseArguments treats a
// name not found here as an unknown command, so a new command needs an entry here before it can be
// parsed at all.
constexpr std::array<Topic, 10> kTopics{{
    {"devices", "usage: keylumectl [--simulate] [--folder DIR] devices [--all]\n"
                "  The HID interfaces of the configured keyboard, one a line, tab-separated:\n"
                "  path, interface number, collection number (-1: none), usage page, usage,\n"
                "  release number.\n"
                "  --all: every HID interface present, whatever config.xml says, tab-separated:\n"
                "  path, vendor id, product id, interface number, collection number, usage\n"
                "  page, usage. The keyboard's vendor and product id go into config.xml's\n"
                "  \"usb\" element (vid, pid), its command interface's numbers into \"interface\"\n"
                "  and \"subdevice\" (see README.md).\n"},
    {"version", "usage: keylumectl [--simulate] [--folder DIR] version\n"
                "  The keyboard's firmware version: \"Firmware: v1.2\", or \"Firmware: Early "
                "version\".\n"},
    {"light",
     "usage: keylumectl [--simulate] [--folder DIR] light\n"
     "       keylumectl [--simulate] [--folder DIR] light main EFFECT [--brightness N] "
     "[--speed N]\n"
     "                                                     [--position left|center|right]\n"
     "       keylumectl [--simulate] [--folder DIR] light side EFFECT [--level N]\n"
     "  light: the stored main and side light.\n"
     "  light main: select main effect 0-19, change the given fields of its record (brightness\n"
     "  0-5, speed 0-2, position for effect 1 only), save ledeffect.xml and send the effect.\n"
     "  light side: select side effect 0-11, set its level 0-7, save sidemodel.xml and send "
     "it.\n"},
    {"restore", "usage: keylumectl [--simulate] [--folder DIR] restore [--yes]\n"
                "  Restores the factory settings: empties the macro library and the binding\n"
                "  table, resets both lights, sends the side light and the keyboard's own\n"
                "  restore command. Asks first unless --yes is given. Only the active\n"
                "  profile's files are reset; the other profiles keep theirs.\n"},
    {"bindings",
     "usage: keylumectl [--simulate] [--folder DIR] bindings\n"
     "       keylumectl [--simulate] [--folder DIR] bindings set KEY --key KEY2 | --media NAME |\n"
     "                      --combo NAME | --macro GROUP [--mode MODE] [--repeat N]\n"
     "       keylumectl [--simulate] [--folder DIR] bindings remove KEY\n"
     "       keylumectl [--simulate] [--folder DIR] bindings clear\n"
     "  bindings: one binding a line, tab-separated: key name, code, kind, play mode, repeat,\n"
     "  label, step count.\n"
     "  set: binds KEY as the binding dialog does: --key acts as another key, --media as a\n"
     "  configured media key, --combo as a configured key combination, --macro plays a macro\n"
     "  group (by name, or by its number in \"macros\") with MODE (direct, count, while-held,\n"
     "  toggle, until-other, until-any, until-replaced; default count) and N passes (1-65535,\n"
     "  default 1). Saves record.xml.\n"
     "  remove: removes the binding of KEY.  clear: removes every binding.\n"
     "  KEY: a key code in hexadecimal such as 70004, or a key name such as \"Caps Lock\"\n"
     "  (case, blanks and underscores do not matter: \"capslock\" and \"caps_lock\" too).\n"},
    {"macros", "usage: keylumectl [--simulate] [--folder DIR] macros\n"
               "  The macro groups, one a line, tab-separated: number, name, step count.\n"},
    {"keys", "usage: keylumectl [--simulate] [--folder DIR] keys\n"
             "  The key name table, one key a line, tab-separated: code, name.\n"},
    {"monitor", "usage: keylumectl [--simulate] [--folder DIR] monitor\n"
                "  Prints every key event of the filter (down or up, code, name) until\n"
                "  interrupted (Ctrl+C).\n"},
    {"run", "usage: keylumectl [--simulate] [--folder DIR] run\n"
            "  Sends the stored lighting and runs the key bindings without a window until\n"
            "  interrupted (Ctrl+C or SIGTERM); every virtual key is released at the end.\n"},
    {"profile",
     "usage: keylumectl [--folder DIR] profile list\n"
     "       keylumectl [--folder DIR] profile use NAME\n"
     "       keylumectl [--folder DIR] profile save NAME\n"
     "       keylumectl [--folder DIR] profile rename OLD NEW\n"
     "       keylumectl [--folder DIR] profile delete NAME\n"
     "  A profile is a named set of record.xml, macro.xml, ledeffect.xml and sidemodel.xml,\n"
     "  kept in the folder profiles/NAME of the settings folder; the files at the top of the\n"
     "  settings folder are the active profile's, and \"active-profile\" names it.\n"
     "  list: one profile a line, tab-separated: name, \"active\" or \"inactive\"; the\n"
     "  profile \"default\" always exists.\n"
     "  use: stores the active files into the active profile's folder and puts NAME's in\n"
     "  their place; a running window or \"keylumectl run\" takes them at once (keys held\n"
     "  are released, a playing macro stops). Desktop scripts can call it, e.g. on a\n"
     "  window focus change.\n"
     "  save: stores the active files as NAME (made when new, replaced when not); the\n"
     "  active profile stays what it was.\n"
     "  rename: the default profile keeps its name.  delete: not the default profile, nor\n"
     "  the active one.\n"
     "  NAME: up to 64 bytes of UTF-8 text, any script; no \"/\" or \"\\\", no control\n"
     "  characters, no dot first, no blank at either end.\n"},
}};

// The Request inside the result is left default-constructed. An empty topic selects the whole
// usage; any other topic selects that command's text.
ParseResult fail(std::string error, std::string topic) {
    ParseResult result;
    result.error = std::move(error);
    result.usageTopic = std::move(topic);
    return result;
}

// A decimal number within [low, high]; the error names the allowed range.
std::optional<long> number(std::string_view text, long low, long high, std::string_view what,
                           std::string& error) {
    // from_chars with base 10 accepts a leading minus but no plus sign or blanks, and the whole
    // text must be consumed. For example, "3x" stops at 'x' and gets the "must be a number"
    // message, while "9" for brightness 0-5 parses but fails the range check.
    long value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec == std::errc::invalid_argument || end != text.data() + text.size()) {
        error = std::string(what) + " must be a number from " + std::to_string(low) + " to " +
                std::to_string(high) + ", not \"" + std::string(text) + "\"";
        return std::nullopt;
    }
    // A value too large for long, such as twenty nines, comes back as result_out_of_range. It is
    // reported with the range message, not as "not a number".
    if (ec == std::errc::result_out_of_range || value < low || value > high) {
        error = std::string(what) + " " + std::string(text) + " is out of range: allowed are " +
                std::to_string(low) + " to " + std::to_string(high);
        return std::nullopt;
    }
    return value;
}

// The case folding is ASCII only: bytes outside A-Z are compared exactly, so non-ASCII letters in
// different cases never match.
bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// The names of the play modes, used in both directions. Lookup by name ignores ASCII case. Lookup
// by mode returns the first entry holding that mode, and a mode missing from this table gets an
// empty name.
constexpr std::array<std::pair<std::string_view, PlayMode>, 7> kModes{{
    {"direct", PlayMode::Direct},
    {"count", PlayMode::Count},
    {"while-held", PlayMode::WhileHeld},
    {"toggle", PlayMode::Toggle},
    {"until-other", PlayMode::UntilOtherKey},
    {"until-any", PlayMode::UntilAnyKey},
    {"until-replaced", PlayMode::UntilReplaced},
}};

// Walks a command's own arguments: positionals in order, options with their values.
class Args {
public:
    // Holds a reference to the caller's vector, which must outlive this object. peek and take do
    // no bounds check, so every caller tests done() first.
    Args(const std::vector<std::string>& args, size_t from) : args_(args), next_(from) {}
    bool done() const { return next_ >= args_.size(); }
    const std::string& peek() const { return args_[next_]; }
    const std::string& take() { return args_[next_++]; }

private:
    const std::vector<std::string>& args_;
    size_t next_;
};

// "-1" is a (negative) value, not an option.
bool isOption(const std::string& arg) {
    // For example, "--simulate" and "-h" are options, but "-1" and a lone "-" are not, so they are
    // treated as positionals.
    return arg.size() > 1 && arg[0] == '-' && !(arg[1] >= '0' && arg[1] <= '9');
}

// With no arguments, the command shows the stored light. Otherwise it needs "main" or "side", then
// EFFECT (0-19 for main, 0-11 for side), then options. A repeated option overwrites the earlier
// value.
ParseResult parseLight(Request request, Args& args) {
    if (args.done()) {
        request.command = Command::LightShow;
        return {request, {}, {}};
    }
    std::string which = args.take();
    if (which != "main" && which != "side")
        return fail("light takes \"main\" or \"side\", not \"" + which + "\"", "light");
    bool main = which == "main";
    // EFFECT must come before any option. "light main --speed 1" fails here instead of trying to
    // read "--speed" as the effect number.
    if (args.done() || isOption(args.peek()))
        return fail("light " + which + " needs an EFFECT", "light");
    std::string error;
    // The two labels differ so the range error names "side EFFECT" for the side light.
    auto effect = main ? number(args.take(), 0, 19, "EFFECT", error)
                       : number(args.take(), 0, 11, "side EFFECT", error);
    if (!effect)
        return fail(error, "light");
    request.command = main ? Command::LightMain : Command::LightSide;
    request.effect = static_cast<int>(*effect);
    // Each branch tests main or !main, so a main-only option given to side, or --level given to
    // main, falls through to the "does not take" error.
    while (!args.done()) {
        std::string option = args.take();
        // Yields nullopt only when the arguments have run out. Otherwise it takes the next
        // argument even if it looks like an option, so "--speed --brightness" fails with speed
        // "must be a number ... not \"--brightness\"".
        auto value = [&]() -> std::optional<std::string> {
            if (args.done())
                return std::nullopt;
            return args.take();
        };
        std::optional<std::string> text;
        if (main && option == "--brightness") {
            if (!(text = value()))
                return fail("--brightness needs a value", "light");
            auto n = number(*text, 0, 5, "brightness", error);
            if (!n)
                return fail(error, "light");
            request.brightness = static_cast<uint8_t>(*n);
        } else if (main && option == "--speed") {
            if (!(text = value()))
                return fail("--speed needs a value", "light");
            auto n = number(*text, 0, 2, "speed", error);
            if (!n)
                return fail(error, "light");
            request.speed = static_cast<uint8_t>(*n);
        } else if (main && option == "--position") {
            if (!(text = value()))
                return fail("--position needs a value", "light");
            // Positions are stored as 1 for left, 2 for center and 3 for right.
            if (*text == "left")
                request.position = 1;
            else if (*text == "center")
                request.position = 2;
            else if (*text == "right")
                request.position = 3;
            else
                return fail("position must be left, center or right, not \"" + *text + "\"",
                            "light");
            // This check runs after the word is parsed, so a bad word is reported first. The
            // effect is already known here because EFFECT always comes before the options.
            if (request.effect != 1)
                return fail("--position applies to effect 1 only", "light");
        } else if (!main && option == "--level") {
            if (!(text = value()))
                return fail("--level needs a value", "light");
            auto n = number(*text, 0, 7, "level", error);
            if (!n)
                return fail(error, "light");
            request.level = static_cast<uint8_t>(*n);
        } else {
            return fail("light " + which + " does not take \"" + option + "\"", "light");
        }
    }
    return {request, {}, {}};
}

// Every remaining argument is collected as a name before the verb is looked up, so option-like
// text such as "-x" becomes a name. Only --help and -h are taken out earlier, by parseArguments.
ParseResult parseProfile(Request request, Args& args) {
    if (args.done())
        return fail("profile takes list, use, save, rename or delete", "profile");
    const std::string verb = args.take();
    std::vector<std::string> names;
    while (!args.done())
        names.push_back(args.take());
    struct Verb {
        std::string_view name;
        Command command;
        size_t arguments;
        std::string_view what;
    };
    // arguments is the exact number of names each verb needs, and what is the phrase used in the
    // error. For example, "profile rename a" has 1 name instead of 2 and gets "profile rename
    // takes OLD and NEW".
    static constexpr std::array<Verb, 5> kVerbs{{
        {"list", Command::ProfileList, 0, "no arguments"},
        {"use", Command::ProfileUse, 1, "one NAME"},
        {"save", Command::ProfileSave, 1, "one NAME"},
        {"rename", Command::ProfileRename, 2, "OLD and NEW"},
        {"delete", Command::ProfileDelete, 1, "one NAME"},
    }};
    for (const Verb& v : kVerbs) {
        if (v.name != verb)
            continue;
        if (names.size() != v.arguments)
            return fail(joined({"profile ", v.name, " takes ", v.what}), "profile");
        request.command = v.command;
        // profile receives the first name and newProfile the second; only rename has a second
        // name.
        if (!names.empty())
            request.profile = names[0];
        if (names.size() > 1)
            request.newProfile = names[1];
        return {request, {}, {}};
    }
    return fail("profile takes list, use, save, rename or delete, not \"" + verb + "\"", "profile");
}

// With no arguments, the command lists the bindings. clear takes nothing, while set and remove
// need KEY first, read by parseKey.
ParseResult parseBindings(Request request, Args& args) {
    if (args.done()) {
        request.command = Command::Bindings;
        return {request, {}, {}};
    }
    std::string verb = args.take();
    if (verb == "clear") {
        if (!args.done())
            return fail("bindings clear takes no arguments", "bindings");
        request.command = Command::BindingsClear;
        return {request, {}, {}};
    }
    if (verb != "set" && verb != "remove")
        return fail("bindings takes set, remove or clear, not \"" + verb + "\"", "bindings");
    if (args.done() || isOption(args.peek()))
        return fail("bindings " + verb + " needs a KEY", "bindings");
    KeyParse key = parseKey(args.take());
    if (!key.code)
        return fail(key.error, "bindings");
    request.key = *key.code;
    if (verb == "remove") {
        if (!args.done())
            return fail("bindings remove takes one KEY", "bindings");
        request.command = Command::BindingsRemove;
        return {request, {}, {}};
    }

    request.command = Command::BindingsSet;
    bool haveTarget = false, haveMode = false, haveRepeat = false;
    // Options come in pairs: each option takes the next argument as its value without checking it,
    // so "--macro --mode" names a macro "--mode". A trailing option with no value fails with
    // "needs a value".
    while (!args.done()) {
        std::string option = args.take();
        if (args.done())
            return fail(option + " needs a value", "bindings");
        std::string value = args.take();
        if (option == "--key" || option == "--media" || option == "--combo" ||
            option == "--macro") {
            // Only one target may be given. A second target option fails, even when it repeats the
            // same option.
            if (haveTarget)
                return fail("give one of --key, --media, --combo and --macro", "bindings");
            haveTarget = true;
            if (option == "--key") {
                KeyParse target = parseKey(value);
                if (!target.code)
                    return fail(target.error, "bindings");
                request.target = TargetKind::Key;
                request.targetKey = *target.code;
            } else {
                // Media, combo and macro names are stored as given and are not looked up here;
                // only an empty name is refused.
                request.target = option == "--media"   ? TargetKind::Media
                                 : option == "--combo" ? TargetKind::Combo
                                                       : TargetKind::Macro;
                if (value.empty())
                    return fail(option + " needs a name", "bindings");
                request.targetName = value;
            }
        } else if (option == "--mode") {
            // The mode is matched ignoring ASCII case, so "Toggle" and "TOGGLE" are accepted too.
            auto mode = parsePlayMode(value);
            if (!mode)
                return fail("MODE must be direct, count, while-held, toggle, until-other, "
                            "until-any or until-replaced, not \"" +
                                value + "\"",
                            "bindings");
            request.mode = *mode;
            haveMode = true;
        } else if (option == "--repeat") {
            std::string error;
            auto n = number(value, 1, 65535, "repeat", error);
            if (!n)
                return fail(error, "bindings");
            request.repeat = static_cast<uint32_t>(*n);
            haveRepeat = true;
        } else {
            return fail("bindings set does not take \"" + option + "\"", "bindings");
        }
    }
    // These checks run after every option has been read, so the order is free. "--mode toggle
    // --macro Greet" is accepted, while "--key 4 --repeat 2" is refused by the next check.
    if (!haveTarget)
        return fail("bindings set needs one of --key, --media, --combo and --macro", "bindings");
    if ((haveMode || haveRepeat) && request.target != TargetKind::Macro)
        return fail("--mode and --repeat go with --macro only", "bindings");
    return {request, {}, {}};
}

} // namespace

// An unknown topic returns an empty string; parseArguments relies on this to detect unknown
// commands.
std::string usageText(std::string_view topic) {
    if (topic.empty())
        return std::string(kProgramUsage);
    for (const Topic& t : kTopics)
        if (t.name == topic)
            return std::string(t.text);
    return {};
}

std::optional<PlayMode> parsePlayMode(std::string_view name) {
    for (auto& [text, mode] : kModes)
        if (equalsIgnoreCase(text, name))
            return mode;
    return std::nullopt;
}

std::string_view playModeName(PlayMode mode) {
    for (auto& [text, value] : kModes)
        if (value == mode)
            return text;
    return {};
}

// A key name is tried first, so text that is both a key name and valid hexadecimal resolves as the
// name. Otherwise the text is read as hexadecimal with an optional 0x or 0X prefix. For example,
// "70004" becomes 0x70004, which is 458756.
KeyParse parseKey(std::string_view text) {
    if (auto code = KeyNameTable::codeOf(text))
        return {*code, {}};
    std::string_view digits = text;
    // The prefix is removed only when digits follow it. A bare "0x" keeps its x, so from_chars
    // stops after "0" and the text is rejected as neither a name nor a code.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
        digits.remove_prefix(2);
    uint64_t value = 0;
    // from_chars into an unsigned type accepts no minus sign, so "-1" fails here with the "neither
    // a key name nor a key code" message.
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    if (digits.empty() || ec == std::errc::invalid_argument || end != digits.data() + digits.size())
        return {std::nullopt, joined({"\"", text,
                                      "\" is neither a key name (see \"keylumectl keys\") nor a "
                                      "key code in hexadecimal"})};
    // The allowed codes run from 1 to 0xFFFFFF. For example, "0" and "1000000" (0x1000000) are
    // both out of range.
    if (ec == std::errc::result_out_of_range || value < 1 || value > 0xFFFFFF)
        return {std::nullopt, joined({"key code ", text,
                                      " is out of range: allowed are 1 to ffffff (hexadecimal)"})};
    return {static_cast<uint32_t>(value), {}};
}

// Global options are accepted only before the command: the loop stops at the first argument that
// isOption rejects, and that argument becomes the command.
ParseResult parseArguments(const std::vector<std::string>& args) {
    Request request;
    size_t i = 0;
    bool help = false;
    for (; i < args.size() && isOption(args[i]); ++i) {
        const std::string& arg = args[i];
        if (arg == "--simulate") {
            request.simulate = true;
        } else if (arg == "--trace") {
            request.trace = true;
        } else if (arg == "--folder") {
            // The argument after --folder is taken even when it starts with "-"; only a missing or
            // empty value is refused.
            if (i + 1 >= args.size() || args[i + 1].empty())
                return fail("--folder needs a folder", "");
            request.folder = args[++i];
        } else if (arg == "--help" || arg == "-h") {
            help = true;
        } else if (arg == "--version") {
            // Returns at once, so anything after --version, even an unknown option or command, is
            // ignored.
            request.command = Command::ProgramVersion;
            return {request, {}, {}};
        } else {
            return fail("unknown option \"" + arg + "\"", "");
        }
    }
    if (i >= args.size()) {
        // "--help" alone returns no error and leaves the command at the Request's default.
        if (help)
            return {request, {}, {}};
        return fail("no command given", "");
    }
    const std::string command = args[i++];
    // Unknown commands are found through the topic table, since every command has a topic.
    if (usageText(command).empty())
        return fail("unknown command \"" + command + "\"", "");
    // --help or -h anywhere after the command takes priority over argument errors. For example,
    // "light main 99 --help" shows light's help instead of the range error.
    for (size_t j = i; j < args.size(); ++j)
        if (args[j] == "--help" || args[j] == "-h")
            help = true;
    if (help) {
        request.command = Command::Help;
        request.helpTopic = command;
        return {request, {}, {}};
    }

    Args rest(args, i);
    if (command == "light")
        return parseLight(request, rest);
    if (command == "bindings")
        return parseBindings(request, rest);
    if (command == "profile")
        return parseProfile(request, rest);
    // devices takes only --all, which may be repeated.
    if (command == "devices") {
        while (!rest.done()) {
            std::string arg = rest.take();
            if (arg != "--all")
                return fail("devices does not take \"" + arg + "\"", "devices");
            request.all = true;
        }
        request.command = Command::Devices;
        return {request, {}, {}};
    }
    if (command == "restore") {
        while (!rest.done()) {
            std::string arg = rest.take();
            if (arg != "--yes")
                return fail("restore does not take \"" + arg + "\"", "restore");
            request.yes = true;
        }
        request.command = Command::Restore;
        return {request, {}, {}};
    }
    // The commands left here take no arguments; the error carries the command's own topic.
    if (!rest.done())
        return fail(command + " takes no arguments", command);
    // These five commands, together with the five handled above, cover every name in kTopics, so a
    // command that reaches this point always matches one entry.
    static constexpr std::array<std::pair<std::string_view, Command>, 5> kPlain{{
        {"version", Command::Version},
        {"macros", Command::Macros},
        {"keys", Command::Keys},
        {"monitor", Command::Monitor},
        {"run", Command::Run},
    }};
    for (auto& [name, value] : kPlain)
        if (name == command)
            request.command = value;
    return {request, {}, {}};
}

} // namespace keylume::cli
