/*
 * Tests the argument parser and the text formatters of keylumectl. parseArguments turns a list of
 * words into a ParseResult that holds either a request, with the command and the values given, or
 * a one-line error plus the usage topic to show with it. parseKey resolves a key name or a
 * hexadecimal code to a code or to an error text. firmwareText, bindingLine, macroLine, deviceLine
 * and keyEventLine render values as the text the commands print, mostly tab-separated records. No
 * state is shared between the tests; each checks only what the call returns.
 */
#include "cli/CliArgs.h"
#include "cli/CliFormat.h"

#include <gtest/gtest.h>

using namespace keylume;
using namespace keylume::cli;

namespace {

// Takes the words by value, so a test can pass a brace list of string literals straight to
// parseArguments.
ParseResult parse(std::vector<std::string> args) {
    return parseArguments(args);
}

} // namespace

TEST(CliArgs, ReadsEachCommandWithItsValues) {
    // Global options such as --simulate and --folder come before the command words; "light main"
    // selects LightMain and the number after it is the effect, while the other options set only
    // their own fields.
    auto r = parse({"--simulate", "--folder", "/tmp/x", "light", "main", "19", "--brightness", "3",
                    "--speed", "1"});
    ASSERT_TRUE(r.request) << r.error;
    EXPECT_TRUE(r.request->simulate);
    EXPECT_EQ(r.request->folder, std::filesystem::path("/tmp/x"));
    EXPECT_EQ(r.request->command, Command::LightMain);
    EXPECT_EQ(r.request->effect, 19);
    EXPECT_EQ(r.request->brightness, 3);
    EXPECT_EQ(r.request->speed, 1);
    EXPECT_FALSE(r.request->position);

    // The position is given by name and stored as a number: "right" becomes 3.
    r = parse({"light", "main", "1", "--position", "right"});
    ASSERT_TRUE(r.request) << r.error;
    EXPECT_EQ(r.request->position, 3);

    r = parse({"light", "side", "11", "--level", "7"});
    ASSERT_TRUE(r.request) << r.error;
    EXPECT_EQ(r.request->command, Command::LightSide);
    EXPECT_EQ(r.request->level, 7);

    // A key name resolves to its full code, page in the high bits and usage in the low byte: Caps
    // Lock is page 0x07, usage 0x39, so 0x70039.
    r = parse({"bindings", "set", "Caps Lock", "--macro", "Group 0", "--mode", "while-held",
               "--repeat", "5"});
    ASSERT_TRUE(r.request) << r.error;
    EXPECT_EQ(r.request->command, Command::BindingsSet);
    EXPECT_EQ(r.request->key, 0x70039u);
    EXPECT_EQ(r.request->target, TargetKind::Macro);
    EXPECT_EQ(r.request->targetName, "Group 0");
    EXPECT_EQ(r.request->mode, PlayMode::WhileHeld);
    EXPECT_EQ(r.request->repeat, 5u);

    // Text that is no key name is read as a hexadecimal code, and the --key target is resolved the
    // same way: "b" gives 0x70005.
    r = parse({"bindings", "set", "70004", "--key", "b"});
    ASSERT_TRUE(r.request) << r.error;
    EXPECT_EQ(r.request->target, TargetKind::Key);
    EXPECT_EQ(r.request->targetKey, 0x70005u);

    // Checked on the previous request, which had no --trace, so the flag defaults to off.
    EXPECT_FALSE(r.request->trace);
    r = parse({"--trace", "--simulate", "devices"});
    ASSERT_TRUE(r.request) << r.error;
    EXPECT_TRUE(r.request->trace);
    // The general usage text, asked for with an empty topic, has to mention the --trace option.
    EXPECT_NE(usageText("").find("--trace"), std::string::npos);

    r = parse({"devices", "--all"});
    ASSERT_TRUE(r.request) << r.error;
    EXPECT_EQ(r.request->command, Command::Devices);
    EXPECT_TRUE(r.request->all);
    r = parse({"devices"});
    ASSERT_TRUE(r.request) << r.error;
    EXPECT_FALSE(r.request->all);
    // devices takes --all and nothing else; any other option leaves the result without a request.
    EXPECT_FALSE(parse({"devices", "--any"}).request);

    r = parse({"restore", "--yes"});
    ASSERT_TRUE(r.request);
    EXPECT_TRUE(r.request->yes);

    // "--help" after a command word does not run that command: it becomes Command::Help, with the
    // command word kept as the topic.
    r = parse({"bindings", "--help"});
    ASSERT_TRUE(r.request);
    EXPECT_EQ(r.request->command, Command::Help);
    EXPECT_EQ(r.request->helpTopic, "bindings");
}

// Each refusal must give no request, an error containing the expected fragment, no newline in the
// error, and the usage topic of the command reached, empty when the words fail before a command is
// known.
TEST(CliArgs, RefusesBadArgumentsWithOneLineNamingTheRange) {
    struct Case {
        std::vector<std::string> args;
        std::string error; // a part of the message
        std::string topic;
    };
    // Out-of-range numbers (20 and -1 for effects 0 to 19) and non-numbers ("x") give different
    // messages, and options that belong elsewhere (--position beyond effect 1, --level on the main
    // light) are refused.
    const Case cases[] = {
        {{}, "no command", ""},
        {{"--verbose", "keys"}, "unknown option \"--verbose\"", ""},
        {{"--folder"}, "--folder needs", ""},
        {{"lights"}, "unknown command \"lights\"", ""},
        {{"light", "main", "20"}, "allowed are 0 to 19", "light"},
        {{"light", "main", "-1"}, "allowed are 0 to 19", "light"},
        {{"light", "main", "x"}, "must be a number from 0 to 19", "light"},
        {{"light", "main", "3", "--brightness", "6"},
         "brightness 6 is out of range: allowed are 0 to 5",
         "light"},
        {{"light", "main", "3", "--speed", "3"}, "allowed are 0 to 2", "light"},
        {{"light", "main", "3", "--speed"}, "--speed needs a value", "light"},
        {{"light", "main", "2", "--position", "left"}, "effect 1 only", "light"},
        {{"light", "main", "1", "--position", "top"}, "left, center or right", "light"},
        {{"light", "main", "1", "--level", "2"}, "does not take \"--level\"", "light"},
        {{"light", "side", "12"}, "allowed are 0 to 11", "light"},
        {{"light", "side", "3", "--level", "8"}, "allowed are 0 to 7", "light"},
        {{"light", "top"}, "\"main\" or \"side\"", "light"},
        {{"light", "main"}, "needs an EFFECT", "light"},
        {{"version", "now"}, "takes no arguments", "version"},
        {{"restore", "-y"}, "does not take", "restore"},
        {{"bindings", "set", "A"}, "needs one of", "bindings"},
        {{"bindings", "set", "A", "--key", "B", "--media", "Mute"}, "give one of", "bindings"},
        {{"bindings", "set", "A", "--key", "B", "--mode", "toggle"}, "--macro only", "bindings"},
        {{"bindings", "set", "A", "--macro", "m", "--mode", "twice"}, "MODE must be", "bindings"},
        {{"bindings", "set", "A", "--macro", "m", "--repeat", "0"},
         "allowed are 1 to 65535",
         "bindings"},
        {{"bindings", "set", "No Such Key", "--key", "A"}, "neither a key name", "bindings"},
        {{"bindings", "remove", "1000000"}, "allowed are 1 to ffffff", "bindings"},
        {{"bindings", "remove", "0x0"}, "allowed are 1 to ffffff", "bindings"},
        {{"bindings", "clear", "all"}, "takes no arguments", "bindings"},
        {{"bindings", "drop", "A"}, "set, remove or clear", "bindings"},
    };
    // The arguments are joined with spaces only so that a failure names the case.
    for (const Case& c : cases) {
        std::string joined;
        for (auto& a : c.args)
            joined += a + " ";
        auto r = parseArguments(c.args);
        EXPECT_FALSE(r.request) << joined;
        EXPECT_NE(r.error.find(c.error), std::string::npos) << joined << "-> " << r.error;
        // A refusal stays on one line, so the usage text printed after it starts on a line of its
        // own.
        EXPECT_EQ(r.error.find('\n'), std::string::npos) << joined;
        EXPECT_EQ(r.usageTopic, c.topic) << joined;
    }
}

// parseKey tries a key name first and only then hexadecimal; a code must lie from 1 to ffffff.
TEST(CliArgs, KeysAreNamesFirstThenHexadecimal) {
    struct Case {
        std::string text;
        std::optional<uint32_t> code;
    };
    // "A" could be read as hexadecimal 0xA, but as a name it wins and gives 0x70004; only a "0x"
    // prefix forces hexadecimal, and "1000000" has seven hex digits, one more than ffffff allows.
    const Case cases[] = {
        {"A", 0x70004},         // a key name, not hexadecimal 0xA
        {"caps lock", 0x70039}, // names ignore case, blanks and underscores
        {"capslock", 0x70039},  // blanks left out
        {"CAPS_LOCK", 0x70039}, // underscores for blanks
        {"left_shift", 0x700E1},
        {"volumeup", 0x70080}, // the first "Volume Up", as the full name finds
        {"_", std::nullopt},   // no name at all
        {"70004", 0x70004},
        {"0xA", 0xA}, // "0x" forces hexadecimal
        {"c00e2", 0xC00E2},
        {"ffffff", 0xFFFFFF},
        {"1000000", std::nullopt},
        {"", std::nullopt},
        {"7000g", std::nullopt},
    };
    // An empty optional is how parseKey reports a refusal; the error text is then checked
    // separately.
    for (const Case& c : cases)
        EXPECT_EQ(parseKey(c.text).code, c.code) << c.text;
    // The refusals quote the text as typed.
    EXPECT_EQ(parseKey("No Key").error,
              "\"No Key\" is neither a key name (see \"keylumectl keys\") nor a key code in "
              "hexadecimal");
    // The out-of-range message repeats the text as it was typed, "0x" prefix included, and gives
    // the limits in hexadecimal.
    EXPECT_EQ(parseKey("0x1000000").error,
              "key code 0x1000000 is out of range: allowed are 1 to ffffff (hexadecimal)");
}

// Every command word accepts --help, and the usage text for the resulting topic must name that
// command.
TEST(CliArgs, EveryCommandHasHelp) {
    for (auto topic : {"devices", "version", "light", "restore", "bindings", "macros", "keys",
                       "monitor", "run"}) {
        auto r = parse({topic, "--help"});
        ASSERT_TRUE(r.request) << topic;
        EXPECT_NE(usageText(r.request->helpTopic).find(std::string(topic)), std::string::npos);
    }
    EXPECT_NE(usageText("").find("bindings set KEY"), std::string::npos);
}

// The version's high byte is the major number and the low byte the minor: 258 is 0x0102, so v1.2,
// and 0xFFFF gives v255.255; zero is shown as an early version rather than v0.0.
TEST(CliFormat, FirmwareAsTheWindowShowsIt) {
    EXPECT_EQ(firmwareText(258), "Firmware: v1.2");
    EXPECT_EQ(firmwareText(256), "Firmware: v1.0");
    EXPECT_EQ(firmwareText(0), "Firmware: Early version");
    EXPECT_EQ(firmwareText(0xFFFF), "Firmware: v255.255");
}

// The binding record is name, code in lowercase hexadecimal, kind, play mode, repeat count, group
// and number of steps.
TEST(CliFormat, RecordsAreTabSeparated) {
    KeyBinding b;
    b.code = 0x70039;
    b.name = "Caps Lock";
    b.type = BindingKind::FunctionKey;
    b.play = PlayMode::Count;
    b.repeat = 1;
    b.group = "Copy";
    // Two steps are added, so the record ends in 2.
    b.addStep(0x700E0, 1, 1);
    b.addStep(0x70006, 1, 1);
    EXPECT_EQ(bindingLine(b), "Caps Lock\t70039\tfunction-key\tcount\t1\tCopy\t2");
    // Enum values the formatter has no name for are printed as their numbers rather than refused.
    b.type = static_cast<BindingKind>(7);
    b.play = static_cast<PlayMode>(7);
    EXPECT_EQ(bindingLine(b), "Caps Lock\t70039\t7\t7\t1\tCopy\t2"); // unknown values as numbers

    // A macro record is the index given by the caller, the group name and the number of steps.
    MacroGroup g{"Group 0", {}};
    g.addStep(0x70004, 1, 10);
    EXPECT_EQ(macroLine(2, g), "2\tGroup 0\t1");

    // A device record is the path, two numbers read from its "mi_" and "col" parts (01 and 02 give
    // 1 and 2), then usage page, usage and version as four hexadecimal digits each.
    HidInterfaceInfo info;
    info.path = "\\\\?\\hid#vid_1209&pid_0001&mi_01&col02#7&1&0&0002#{x}";
    info.usagePage = 0xFF00;
    info.usage = 2;
    info.versionNumber = 0x100;
    EXPECT_EQ(deviceLine(info), info.path + "\t1\t2\tff00\t0002\t0100");
    // A path with neither part gives -1 for both numbers.
    info.path = "\\\\?\\hid#vid_1209&pid_0001#x";
    EXPECT_EQ(deviceLine(info), info.path + "\t-1\t-1\tff00\t0002\t0100");

    // A key event is "down" or "up", page and usage joined into one code, then the key's name.
    EXPECT_EQ(keyEventLine(0x07, 0x04, true), "down\t70004\tA");
    EXPECT_EQ(keyEventLine(0x0C, 0xE2, false), "up\tc00e2\tMute");
}
