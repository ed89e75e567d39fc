/*
 * Runs keylumectl in process through runCli and checks its exit codes, what it prints to out and
 * err, the files it leaves in its folder, and what the simulated keyboard, filter driver and
 * virtual HID device receive. CliTest gives each test a temporary program folder with a copy of
 * the shipped config.xml and a private runtime folder for the engine lock; run() puts --simulate
 * and --folder in front of the test's words and clears both streams first. Tests that must steer
 * the keyboard build a simulated platform, plug the keyboard named by config.xml into it and hand
 * it in through the platform pointer. The long-lived commands, monitor and run, go on their own
 * thread with a MainLoop that the test ends with requestStop; RunningCli wraps that pattern.
 */
#include "app/ProgramVersion.h"
#include "cli/Cli.h"
#include "cli/MainLoop.h"

#include "app/DeviceTexts.h"
#include "app/EngineLock.h"
#include "app/Platform.h"
#include "app/ProfileStore.h"
#include "binding/BindingTable.h"
#include "binding/FilterControls.h"
#include "binding/VHidev.h"
#include "config/DeviceConfig.h"
#include "keyboard/LightingProfile.h"
#include "keyboard/SideLightProfile.h"
#include "platform/sim/FakeFilter.h"
#include "platform/sim/SimDeviceNotifier.h"
#include "platform/sim/SimHidBackend.h"
#include "platform/sim/SimKeyboard.h"
#include "platform/sim/SimVirtualHid.h"

#include "support/DeviceNode.h"
#include "support/Eventually.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace keylume;
using namespace keylume::cli;
namespace fs = std::filesystem;
using keylume::test_support::eventually;

namespace {

// Reads the whole file as text; a file that cannot be opened gives an empty string.
std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every file of a folder with its contents: what "nothing changed" compares.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
    // Keyed by file name. A subfolder appears only as "<dir>", so a change inside one is not seen;
    // tests that care snapshot the subfolder itself.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir))
        files[entry.path().filename().string()] =
            entry.is_regular_file() ? readFile(entry.path()) : "<dir>";
    return files;
}

// A temporary program folder holding a copy of the shipped config.xml.
class CliTest : public ::testing::Test {
protected:
    // mkdtemp replaces the XXXXXX in the writable buffer and creates the folder, so parallel tests
    // never share a folder.
    CliTest() {
        std::string pattern = (fs::temp_directory_path() / "keylume-cli-XXXXXX").string();
        dir = mkdtemp(pattern.data());
        // KEYLUME_PROGRAM_DIR is a compile-time definition that points at the shipped program
        // files.
        fs::copy_file(fs::path(KEYLUME_PROGRAM_DIR) / "config.xml", dir / "config.xml");
        // The engine lock is per user: each test holds its own, so tests can run side by side.
        std::string runtimePattern = (fs::temp_directory_path() / "keylume-rt-XXXXXX").string();
        // The engine lock lives under XDG_RUNTIME_DIR, so pointing that at a fresh folder keeps
        // one test's lock from refusing another's run.
        runtime = mkdtemp(runtimePattern.data());
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
    // Removes both folders with all that the commands created in them.
    ~CliTest() override {
        fs::remove_all(dir);
        fs::remove_all(runtime);
    }

    // Runs keylumectl --simulate --folder dir ARGS in process.
    int run(std::vector<std::string> args, std::istream* in = nullptr) {
        // Global options must come before the command word, so they are inserted at the front.
        args.insert(args.begin(), {"--simulate", "--folder", dir.string()});
        // Cleared on each call, so every check sees only the output of the last command.
        out.str({});
        err.str({});
        CliEnvironment env;
        env.in = in;
        // Stays null unless a test installs a simulated platform it controls.
        env.platform = platform;
        return runCli(args, out, err, env);
    }

    fs::path dir;
    fs::path runtime;
    std::ostringstream out, err;
    Platform* platform = nullptr;
};

} // namespace

TEST_F(CliTest, LightMainSavesTheRecordAndSendsIt) {
    ASSERT_EQ(run({"light", "main", "19", "--brightness", "3", "--speed", "1"}), kDone)
        << err.str();
    // Lines starting with "sim:" on err trace what the simulated keyboard was sent: effect 19 is
    // 0x13, followed by brightness 03 and speed 01.
    EXPECT_NE(err.str().find("sim: feature 07 ff ff 13 03 01 00 00\n"), std::string::npos);

    // The saved profile holds the chosen effect and the given fields in its record.
    LightingProfile saved;
    ASSERT_TRUE(saved.load(dir / "ledeffect.xml"));
    EXPECT_EQ(saved.selected(), 19);
    EXPECT_EQ(saved.record(19), (EffectRecord{3, 1, 0, 0}));
    // Creating the file fills every other effect with the factory record.
    EXPECT_EQ(saved.record(18), LightingProfile::kFactoryRecord); // created with factory values

    // Only the given fields change; the position is effect 1's selection.
    ASSERT_EQ(run({"light", "main", "1", "--position", "right"}), kDone) << err.str();
    // Effect 1 keeps its factory brightness 5, and the stored selection for "right" is 3 while the
    // report carries 02 in that place.
    EXPECT_NE(err.str().find("sim: feature 07 ff ff 01 05 00 02 00\n"), std::string::npos);
    ASSERT_TRUE(saved.load(dir / "ledeffect.xml"));
    EXPECT_EQ(saved.record(1), (EffectRecord{5, 0, 0, 3}));
    EXPECT_EQ(saved.record(19), (EffectRecord{3, 1, 0, 0}));

    // With no effect given, "light" only prints both lights' saved state and sends nothing new.
    ASSERT_EQ(run({"light"}), kDone);
    EXPECT_EQ(out.str(), "main: effect 1, brightness 5, speed 0, direction 0, selection 3\n"
                         "side: effect 0, level 4\n");
}

TEST_F(CliTest, LightSideSavesTheLevelAndSendsIt) {
    ASSERT_EQ(run({"light", "side", "4", "--level", "7"}), kDone) << err.str();
    // The side byte packs level and effect as level times 16 plus effect: level 7, effect 4 gives
    // 0x74.
    EXPECT_NE(err.str().find("sim: feature 07 ff ff 20 00 00 74 00\n"), std::string::npos);
    SideLightProfile saved;
    ASSERT_TRUE(saved.load(dir / "sidemodel.xml"));
    EXPECT_EQ(saved.selected(), 4);
    EXPECT_EQ(saved.record(4)->level(), 7);

    // Without --level the effect's stored level is sent: effect 1 with level 4 gives 0x41.
    ASSERT_EQ(run({"light", "side", "1"}), kDone); // the stored level of side effect 1
    EXPECT_NE(err.str().find("sim: feature 07 ff ff 20 00 00 41 00\n"), std::string::npos);
}

TEST_F(CliTest, BadArgumentsExitOneAndChangeNothing) {
    // Files are made first so that the snapshot has something that could change.
    run({"light", "main", "19"});
    run({"bindings", "set", "A", "--key", "B"});
    auto before = snapshot(dir);
    // Names that are checked only against the tables (media, combination, macro group) count as
    // usage errors just like malformed words.
    const std::vector<std::vector<std::string>> cases = {
        {"light", "main", "20"},
        {"light", "main", "19", "--brightness", "9"},
        {"light", "side", "2", "--level", "8"},
        {"bindings", "set", "A", "--media", "No Such Media"},
        {"bindings", "set", "A", "--combo", "No Such Combination"},
        {"bindings", "set", "A", "--macro", "No Such Group"},
        {"bindings", "set", "A"},
        {"restore", "--now"},
        {"frobnicate"},
    };
    for (const auto& args : cases) {
        EXPECT_EQ(run(args), kUsageError) << args[0];
        EXPECT_NE(err.str().find("usage: keylumectl"), std::string::npos) << err.str();
        EXPECT_EQ(err.str().find("sim: feature"), std::string::npos) << args[0];
        EXPECT_EQ(snapshot(dir), before) << args[0];
    }
    // An unknown media name is answered with the list of media names that are accepted.
    run({"bindings", "set", "A", "--media", "nope"});
    EXPECT_NE(err.str().find("media keys: \"Play/Pause\", \"Next Track\""), std::string::npos);
}

TEST_F(CliTest, FolderProblemsGiveAClearMessage) {
    // Without config.xml the command fails and the folder stays empty: no settings file is
    // created.
    fs::remove(dir / "config.xml");
    EXPECT_EQ(run({"version"}), kFailure);
    EXPECT_NE(err.str().find("no readable config.xml in"), std::string::npos) << err.str();
    EXPECT_TRUE(fs::is_empty(dir));

    // Called without an environment, so runCli uses its defaults.
    EXPECT_EQ(runCli({"--simulate", "--folder", (dir / "missing").string(), "light"}, out, err),
              kFailure);
    EXPECT_NE(err.str().find("does not exist"), std::string::npos) << err.str();
    std::ofstream(dir / "a-file") << "<local/>";
    err.str({});
    EXPECT_EQ(runCli({"--simulate", "--folder", (dir / "a-file").string(), "light"}, out, err),
              kFailure);
    EXPECT_EQ(err.str(),
              "keylumectl: the folder \"" + (dir / "a-file").string() + "\" is not a folder\n");
    fs::remove(dir / "a-file");

    // A config.xml that is there but cannot be read says so, rather than that no keyboard is
    // plugged in.
    const std::string cannotRead = "keylumectl: cannot read \"" + (dir / "config.xml").string();
    // Empty, non-XML and directory config.xml each get their own reason, rather than the
    // no-keyboard message.
    std::ofstream(dir / "config.xml", std::ios::trunc) << "";
    EXPECT_EQ(run({"version"}), kFailure);
    EXPECT_EQ(err.str(), cannotRead + "\": it is empty; it names the keyboard\n");
    std::ofstream(dir / "config.xml", std::ios::trunc) << "vid=1209 pid=0001\n";
    EXPECT_EQ(run({"light", "main", "3"}), kFailure);
    EXPECT_EQ(err.str(), cannotRead + "\": it does not hold valid XML; it names the keyboard\n");
    fs::remove(dir / "config.xml");
    fs::create_directory(dir / "config.xml");
    EXPECT_EQ(run({"devices"}), kFailure);
    EXPECT_EQ(err.str(), cannotRead + "\": it is not a regular file; it names the keyboard\n");
    fs::remove(dir / "config.xml");

    // A config.xml that names no keyboard: nothing found, nothing written or sent.
    std::ofstream(dir / "config.xml") << "<local language=\"en\"/>";
    // A config.xml that names no keyboard gives kNoKeyboard, and the lighting file is not created.
    EXPECT_EQ(run({"light", "main", "3"}), kNoKeyboard);
    EXPECT_EQ(err.str(), "keylumectl: Please insert USB device!\n");
    EXPECT_FALSE(fs::exists(dir / "ledeffect.xml"));
    EXPECT_EQ(run({"devices"}), kNoKeyboard);
}

TEST_F(CliTest, UnwritableSettingsFilesGiveAClearMessageAndSendNothing) {
    // A directory in the file's place cannot be read or written, even by root; it is left alone.
    fs::create_directory(dir / "ledeffect.xml");
    // The settings file is read before anything is sent, so the failure leaves no feature report
    // on err.
    EXPECT_EQ(run({"light", "main", "3", "--brightness", "2"}), kFailure);
    EXPECT_NE(err.str().find("cannot read \"" + (dir / "ledeffect.xml").string() +
                             "\": it is not a regular file"),
              std::string::npos)
        << err.str();
    EXPECT_EQ(err.str().find("sim: feature 07 ff ff"), std::string::npos);

    // The same refusal holds for the bindings file.
    fs::create_directory(dir / "record.xml");
    EXPECT_EQ(run({"bindings", "set", "A", "--key", "B"}), kFailure);
    EXPECT_NE(err.str().find("record.xml"), std::string::npos) << err.str();
}

// A record.xml that is there but holds no XML may be the user's bindings damaged or in another
// form: every bindings command refuses and leaves it as it is.
TEST_F(CliTest, RecordFileThatIsNotXmlIsKept) {
    // NUL bytes in front of valid records: the file must still count as not XML rather than be
    // read from the records on.
    const std::string zeros(4096, '\0');
    const std::string twoBindings = "<record code=\"70004\" play=\"1\" type=\"1\"/>\n"
                                    "<record code=\"70005\" play=\"1\" type=\"1\"/>\n";
    // Plain text, raw bytes, an empty file, a comment alone and the NUL-led records each count as
    // unreadable.
    for (const std::string& text :
         {std::string("my bindings\n"), std::string("\x01\x02\xff\xfe", 4), std::string(),
          std::string("<!-- only a comment -->\n"), zeros + twoBindings}) {
        SCOPED_TRACE(testing::PrintToString(text.substr(0, 24)));
        std::ofstream(dir / "record.xml", std::ios::binary | std::ios::trunc) << text;
        // Setting, clearing and listing bindings all refuse; none of them may overwrite the file.
        for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
                 {"bindings", "set", "A", "--key", "B"}, {"bindings", "clear"}, {"bindings"}}) {
            EXPECT_EQ(run(args), kFailure);
            EXPECT_NE(err.str().find("cannot read \"" + (dir / "record.xml").string() + "\": " +
                                     (text.empty() ? "it is empty" : "it does not hold valid XML") +
                                     "; it was left as it is"),
                      std::string::npos)
                << err.str();
        }
        // Read back in binary mode so that the NULs and high bytes compare byte for byte.
        std::ifstream in(dir / "record.xml", std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);
    }
}

// A lighting file that is there but cannot be read is left alone: "light" shows the factory
// values and says why, a change is refused before anything is saved or sent.
TEST_F(CliTest, UnreadableLightingFileIsLeftAlone) {
    // A FIFO and a symlink to a device node take the place of the two lighting files; both must be
    // reported as not regular files.
    ASSERT_EQ(::mkfifo((dir / "ledeffect.xml").c_str(), 0600), 0);
    test_support::makeDeviceNode(dir / "zero");
    fs::create_symlink(dir / "zero", dir / "sidemodel.xml");
    const std::string why = "it is not a regular file; it was left as it is";

    // "light" still prints, showing factory values for the main light, but exits with kFailure.
    EXPECT_EQ(run({"light"}), kFailure);
    EXPECT_NE(out.str().find("main: none"), std::string::npos) << out.str();
    EXPECT_NE(err.str().find("cannot read \"" + (dir / "ledeffect.xml").string() + "\": " + why +
                             " and the factory values are shown"),
              std::string::npos)
        << err.str();

    // A change is refused before anything is saved or sent.
    EXPECT_EQ(run({"light", "main", "3", "--brightness", "2"}), kFailure);
    EXPECT_NE(err.str().find(why + " and nothing was changed or sent"), std::string::npos)
        << err.str();
    EXPECT_EQ(err.str().find("sim: feature 07"), std::string::npos) << err.str();
    EXPECT_EQ(run({"light", "side", "2", "--level", "3"}), kFailure);
    EXPECT_NE(err.str().find("cannot read \"" + (dir / "sidemodel.xml").string() + "\": " + why),
              std::string::npos)
        << err.str();

    // symlink_status looks at the entry itself, so the test sees that the FIFO and the link were
    // left in place.
    EXPECT_EQ(fs::symlink_status(dir / "ledeffect.xml").type(), fs::file_type::fifo);
    EXPECT_EQ(fs::symlink_status(dir / "sidemodel.xml").type(), fs::file_type::symlink);
}

// Every HID interface with its ids, to find the keyboard's for config.xml; it needs no
// config.xml, and lists the keyboard's interfaces whatever config.xml names.
TEST_F(CliTest, DevicesAllListsEveryInterfaceWithItsIds) {
    // In simulation the virtual keyboard is listed too: vendor deed, product feed, interface -1,
    // collection 1, page ff00, usage 0001.
    const std::string virtualKeyboard = "\\\\?\\hid#vid_deed&pid_feed&col01#sim&vhidev&0#{virtual-"
                                        "hid}\tdeed\tfeed\t-1\t1\tff00\t0001\n";
    ASSERT_EQ(run({"devices", "--all"}), kDone) << err.str();
    const std::string all = out.str();
    EXPECT_NE(all.find(virtualKeyboard), std::string::npos) << all;
    // The configured keyboard's three interfaces are matched by their ids and fields, without
    // their paths.
    for (const char* line :
         {"\t1209\t0001\t0\t-1\t0001\t0006\n", "\t1209\t0001\t1\t1\t000c\t0001\n",
          "\t1209\t0001\t1\t2\tff00\t0002\n"})
        EXPECT_NE(all.find(line), std::string::npos) << line << " in\n" << all;
    // Four lines: the virtual keyboard and the keyboard's three interfaces.
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 4) << all;

    fs::remove(dir / "config.xml");
    // --all needs no config.xml; it then lists only the virtual keyboard.
    ASSERT_EQ(run({"devices", "--all"}), kDone) << err.str();
    EXPECT_EQ(out.str(), virtualKeyboard); // no keyboard configured, none simulated
    // Plain "devices" needs config.xml to know which keyboard to list.
    EXPECT_EQ(run({"devices"}), kFailure);
}

TEST_F(CliTest, VersionAsTheWindowShowsIt) {
    // A platform made here and plugged with the keyboard that config.xml names lets the test
    // change the keyboard's firmware version between runs.
    auto sim = makeSimulatedPlatform(nullptr);
    DeviceConfig config;
    config.load(dir);
    sim->plugKeyboard(config);
    platform = sim.get();

    ASSERT_EQ(run({"devices"}), kDone);
    // Plain "devices" lists only the keyboard's interface with usage page ff00 and usage 0002.
    EXPECT_EQ(out.str(), sim->simKeyboard()->commandPath() + "\t1\t2\tff00\t0002\t0100\n");

    // Set to 1 and 2, the version reads v1.2; 0 and 0 reads as early.
    sim->simKeyboard()->setFirmwareVersion(1, 2);
    ASSERT_EQ(run({"version"}), kDone) << err.str();
    EXPECT_EQ(out.str(), "Firmware: v1.2\n");
    sim->simKeyboard()->setFirmwareVersion(0, 0);
    ASSERT_EQ(run({"version"}), kDone);
    EXPECT_EQ(out.str(), "Firmware: Early version\n");
}

TEST_F(CliTest, ALightTheKeyboardRefusesIsAFailure) {
    auto sim = makeSimulatedPlatform(nullptr);
    DeviceConfig config;
    config.load(dir);
    sim->plugKeyboard(config);
    platform = sim.get();
    // From here the simulated keyboard refuses every feature report.
    sim->simKeyboard()->setRefuseFeatures(true);

    for (std::vector<std::string> args :
         {std::vector<std::string>{"light", "main", "3"}, {"light", "side", "2", "--level", "4"}}) {
        EXPECT_EQ(run(args), kFailure) << args[1];
        EXPECT_NE(err.str().find("the keyboard did not take the " + args[1] + " light"),
                  std::string::npos)
            << err.str();
    }
    // No main light report was taken.
    EXPECT_FALSE(sim->simKeyboard()->mainLight());
    // Saved all the same: the next start sends it.
    sim->simKeyboard()->setRefuseFeatures(false);
    ASSERT_EQ(run({"light"}), kDone);
    // rfind with position 0 checks that the output starts with that text.
    EXPECT_EQ(out.str().rfind("main: effect 3,", 0), 0u) << out.str();
    EXPECT_NE(out.str().find("side: effect 2, level 4\n"), std::string::npos) << out.str();
}

TEST_F(CliTest, BindingsAreSetListedAndRemoved) {
    // Group "Burst" presses and releases code 458756, which is 0x70004 written in decimal.
    std::ofstream(dir / "macro.xml")
        << "<config/><macro><group name=\"Burst\"><item code=\"458756\" state=\"1\" delay=\"5\"/>"
           "<item code=\"458756\" state=\"0\" delay=\"5\"/></group></macro>";
    std::string macroBefore = readFile(dir / "macro.xml");

    ASSERT_EQ(run({"bindings", "set", "Caps Lock", "--key", "Escape"}), kDone) << err.str();
    ASSERT_EQ(run({"bindings", "set", "70004", "--media", "mute"}), kDone) << err.str();
    ASSERT_EQ(run({"bindings", "set", "F1", "--combo", "Copy"}), kDone) << err.str();
    ASSERT_EQ(
        run({"bindings", "set", "F2", "--macro", "Burst", "--mode", "toggle", "--repeat", "3"}),
        kDone)
        << err.str();
    // A macro may be named by its index: group 0 is Burst.
    ASSERT_EQ(run({"bindings", "set", "F3", "--macro", "0"}), kDone) << err.str(); // by number
    // Binding a bound key again replaces its binding in place.
    ASSERT_EQ(run({"bindings", "set", "Caps Lock", "--key", "Tab"}), kDone) << err.str();

    // Caps Lock keeps its first place with the new target Tab; the combination Copy is stored as a
    // function key in count mode with four steps.
    ASSERT_EQ(run({"bindings"}), kDone);
    EXPECT_EQ(out.str(), "Caps Lock\t70039\tsingle-key\tdirect\t1\tTab\t1\n"
                         "A\t70004\tmedia-key\tdirect\t1\tMute\t1\n"
                         "F1\t7003a\tfunction-key\tcount\t1\tCopy\t4\n"
                         "F2\t7003b\tmacro\ttoggle\t3\tBurst\t2\n"
                         "F3\t7003c\tmacro\tcount\t1\tBurst\t2\n");
    BindingTable table;
    ASSERT_TRUE(table.load(dir / "record.xml"));
    // A media binding is stored as one step holding the media code, Mute 0xC00E2.
    EXPECT_EQ(table.find(0x70004)->steps, (std::vector<MacroStep>{{0xC00E2, 0, 0, ""}}));
    EXPECT_EQ(readFile(dir / "macro.xml"), macroBefore); // the library is only read

    // Removing a key with no binding fails and names the key by its hexadecimal code.
    ASSERT_EQ(run({"bindings", "remove", "F1"}), kDone);
    EXPECT_EQ(run({"bindings", "remove", "F1"}), kFailure);
    EXPECT_NE(err.str().find("no binding for key 7003a"), std::string::npos);
    ASSERT_TRUE(table.load(dir / "record.xml"));
    EXPECT_EQ(table.size(), 4u);
    ASSERT_EQ(run({"bindings", "clear"}), kDone);
    // Clearing leaves only the XML declaration.
    EXPECT_EQ(readFile(dir / "record.xml"), "<?xml version=\"1.0\"?>\n");

    ASSERT_EQ(run({"macros"}), kDone);
    EXPECT_EQ(out.str(), "0\tBurst\t2\n");
}

TEST_F(CliTest, RestoreAsksThenResetsFilesAndKeyboard) {
    std::ofstream(dir / "macro.xml") << "<config/><macro><group name=\"Burst\"/></macro>";
    run({"bindings", "set", "A", "--key", "B"});
    run({"light", "main", "5"});
    auto before = snapshot(dir);

    // "n" declines: the command ends with kDone and no file changes.
    std::istringstream no("n\n");
    EXPECT_EQ(run({"restore"}, &no), kDone);
    EXPECT_NE(err.str().find("nothing was restored"), std::string::npos);
    EXPECT_EQ(snapshot(dir), before);
    // Empty input gives no answer, which ends in kFailure with nothing changed.
    std::istringstream none("");
    EXPECT_EQ(run({"restore"}, &none), kFailure); // no answer is no consent
    EXPECT_EQ(snapshot(dir), before);

    std::istringstream yes("y\n");
    ASSERT_EQ(run({"restore"}, &yes), kDone) << err.str();
    EXPECT_NE(err.str().find("are you sure"), std::string::npos);
    // The reset sends the side light at level 4, effect 0 (0x40), then an output report to the
    // keyboard.
    EXPECT_NE(err.str().find("sim: feature 07 ff ff 20 00 00 40 00\n"
                             "sim: output 07 f0 aa 00 00 00 00 00\n"),
              std::string::npos)
        << err.str();
    // The bindings are cleared, the main light has no effect and the macro library is emptied.
    EXPECT_EQ(readFile(dir / "record.xml"), "<?xml version=\"1.0\"?>\n");
    LightingProfile main;
    ASSERT_TRUE(main.load(dir / "ledeffect.xml"));
    EXPECT_EQ(main.selected(), LightingProfile::kNoEffect);
    ASSERT_EQ(run({"macros"}), kDone);
    EXPECT_EQ(out.str(), ""); // the reset library was saved

    // --yes skips the question; the confirmation goes to out.
    ASSERT_EQ(run({"restore", "--yes"}), kDone); // no question
    EXPECT_EQ(out.str(), "Factory settings restored.\n");

    // The keyboard restored, the files not: exactly that is said.
    fs::remove(dir / "macro.xml");
    // With macro.xml a directory the keyboard is still reset, but the command fails, names the
    // file, says the files keep the old settings and prints no confirmation.
    fs::create_directory(dir / "macro.xml");
    EXPECT_EQ(run({"restore", "--yes"}), kFailure);
    EXPECT_NE(err.str().find("sim: output 07 f0 aa"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("keylumectl: cannot write \"" + (dir / "macro.xml").string() +
                             "\"\nkeylumectl: the keyboard was restored to its factory "
                             "settings, but the files above could not be written and still "
                             "hold the old settings\n"),
              std::string::npos)
        << err.str();
    EXPECT_EQ(out.str(), "");
}

// These commands read no config.xml and open no keyboard.
TEST_F(CliTest, KeysAndHelpNeedNoKeyboard) {
    fs::remove(dir / "config.xml");
    ASSERT_EQ(run({"keys"}), kDone);
    EXPECT_NE(out.str().find("\n70004\tA\n"), std::string::npos);
    EXPECT_NE(out.str().find("\nc00e2\tMute\n"), std::string::npos);
    ASSERT_EQ(run({"--help"}), kDone);
    EXPECT_NE(out.str().find("usage: keylumectl"), std::string::npos);
    ASSERT_EQ(run({"light", "--help"}), kDone);
    EXPECT_NE(out.str().find("light side EFFECT"), std::string::npos);
    // The program's version, not the keyboard's: no keyboard is asked.
    ASSERT_EQ(run({"--version"}), kDone);
    EXPECT_EQ(out.str(), "keylumectl " + std::string(keylume::programVersion()) + "\n");
}

TEST_F(CliTest, MonitorPrintsKeyEventsUntilStopped) {
    auto sim = makeSimulatedPlatform(nullptr);
    platform = sim.get();
    MainLoop loop;
    int status = -1;
    // monitor blocks until the loop stops, so it runs on its own thread and writes its status
    // there.
    std::thread command([&] {
        CliEnvironment env;
        env.platform = platform;
        env.loop = &loop;
        status = runCli({"--folder", dir.string(), "monitor"}, out, err, env);
    });
    sim::FakeFilter& filter = *sim->simFilter();
    // Events are pushed only once the command has a read waiting on the filter.
    ASSERT_TRUE(filter.waitForPendingRead(0, std::chrono::seconds(5)));
    filter.pushEvent(0x07, 0x04, 1);
    filter.pushEvent(0x07, 0x04, 0);
    filter.pushEvent(0x0C, 0xE2, 1);
    // Drained and a read waiting again means the last event has been handled and printed.
    ASSERT_TRUE(filter.waitUntilDrained(std::chrono::seconds(5)));
    ASSERT_TRUE(filter.waitForPendingRead(0, std::chrono::seconds(5))); // the last one delivered
    loop.requestStop();
    command.join();

    EXPECT_EQ(status, kDone) << err.str();
    EXPECT_EQ(out.str(), "down\t70004\tA\nup\t70004\tA\ndown\tc00e2\tMute\n");
    // No filter handle may stay open after the command returns.
    EXPECT_EQ(filter.liveHandles(), 0); // the filter is let go
}

TEST_F(CliTest, MonitorWithoutFilterSaysSo) {
    auto sim = makeSimulatedPlatform(nullptr);
    sim->simFilter()->setPresent(false);
    platform = sim.get();
    EXPECT_EQ(run({"monitor"}), kFailure);
    EXPECT_NE(err.str().find("filter driver is not reachable"), std::string::npos) << err.str();
}

namespace {

// keylumectl run on its own thread, against the simulated keyboard and drivers.
struct RunningCli {
    // The thread fills out, err and status; they are read only after join, so the test never races
    // it.
    RunningCli(const fs::path& dir, Platform& platform) {
        thread = std::thread([this, dir, &platform] {
            CliEnvironment env;
            env.platform = &platform;
            env.loop = &loop;
            status = runCli({"--folder", dir.string(), "run"}, out, err, env);
        });
    }
    // A joinable thread would call std::terminate when destroyed, so an early return stops the
    // loop and joins first.
    ~RunningCli() {
        if (thread.joinable()) { // a failed assertion left it running
            loop.requestStop();
            thread.join();
        }
    }
    int join() {
        thread.join();
        return status;
    }
    MainLoop loop;
    std::ostringstream out, err;
    int status = -1;
    std::thread thread;
};

} // namespace

// The binding and the light are saved first; run must send them from the folder at start.
TEST_F(CliTest, RunSendsTheLightingAndRunsTheBindingsUntilStopped) {
    ASSERT_EQ(run({"bindings", "set", "Caps Lock", "--key", "Escape"}), kDone);
    ASSERT_EQ(run({"light", "main", "5", "--brightness", "2"}), kDone);
    auto sim = makeSimulatedPlatform(nullptr);
    DeviceConfig config;
    config.load(dir);
    sim->plugKeyboard(config);
    sim::FakeFilter& filter = *sim->simFilter();
    sim::SimVirtualHid& virtualKeyboard = *sim->simVirtualKeyboard();

    RunningCli cli(dir, *sim);
    // The bound key is withheld: its usage, page and flag lead the intercept list, which is sent
    // once the engine runs.
    std::vector<uint8_t> list;
    // Polls up to 500 times at 10 ms for the engine to send the intercept list.
    for (int i = 0; i < 500 && (list = filter.interceptList()).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GE(list.size(), 4u);
    // Caps Lock's usage 0x39, then 0x00, page 0x07 and the flag 0x02.
    EXPECT_EQ(std::vector<uint8_t>(list.begin(), list.begin() + 4),
              (std::vector<uint8_t>{0x39, 0x00, 0x07, 0x02}));
    // The saved main light, effect 5 at brightness 2, was sent at start.
    EXPECT_EQ(sim->simKeyboard()->mainLight(),
              (HidReport{0x07, 0xFF, 0xFF, 0x05, 0x02, 0x00, 0x00, 0x00}));

    // 0x29 is Escape's usage on the virtual keyboard.
    filter.pushEvent(0x07, 0x39, 1); // Caps Lock acts as Escape
    ASSERT_TRUE(filter.waitUntilDrained(std::chrono::seconds(5)));
    ASSERT_TRUE(filter.waitForPendingRead(0, std::chrono::seconds(5)));
    EXPECT_TRUE(virtualKeyboard.keyDown(0x29));

    // Stopped while Caps Lock is still held, to check that stopping releases the virtual keys.
    cli.loop.requestStop(); // with the key still held
    EXPECT_EQ(cli.join(), kDone) << cli.err.str();
    // run prints the firmware version it reads at start.
    EXPECT_EQ(cli.out.str(), "Firmware: v1.0\n");
    EXPECT_FALSE(virtualKeyboard.state().anythingDown()); // every virtual key released
    list = filter.interceptList();
    // On stop the intercept list is cleared to all zeros, so no key stays withheld.
    EXPECT_TRUE(std::all_of(list.begin(), list.end(), [](uint8_t b) { return b == 0; }));
}

// keylumectl run follows what another program (here another keylumectl) changes in the folder:
// a new binding is withheld and played, a new main light sent.
TEST_F(CliTest, RunFollowsChangesMadeByAnotherProgram) {
    ASSERT_EQ(run({"bindings", "set", "Caps Lock", "--key", "Escape"}), kDone);
    auto sim = makeSimulatedPlatform(nullptr);
    DeviceConfig config;
    config.load(dir);
    sim->plugKeyboard(config);
    sim::FakeFilter& filter = *sim->simFilter();
    // Scans the list in four-byte entries; the bound on i keeps the whole entry inside the list.
    const auto withheld = [&](uint8_t usage) {
        const auto list = filter.interceptList();
        for (size_t i = 0; i + 3 < list.size(); i += 4)
            if (list[i] == usage && list[i + 1] == 0 && list[i + 2] == 0x07)
                return true;
        return false;
    };
    RunningCli cli(dir, *sim);
    ASSERT_TRUE(eventually([&] { return withheld(0x39); }));

    // A second command changes record.xml while run is running; run picks up the change without a
    // restart.
    ASSERT_EQ(run({"bindings", "set", "A", "--key", "Escape"}), kDone) << err.str();
    ASSERT_TRUE(eventually([&] { return withheld(0x04); }));
    filter.pushEvent(0x07, 0x04, 1);
    ASSERT_TRUE(eventually([&] { return sim->simVirtualKeyboard()->keyDown(0x29); }));
    filter.pushEvent(0x07, 0x04, 0);

    // A new main light saved by another command is sent by the running engine.
    ASSERT_EQ(run({"light", "main", "7", "--brightness", "3"}), kDone) << err.str();
    ASSERT_TRUE(eventually([&] {
        return sim->simKeyboard()->mainLight() ==
               HidReport{0x07, 0xFF, 0xFF, 0x07, 0x03, 0x00, 0x00, 0x00};
    }));
    cli.loop.requestStop();
    EXPECT_EQ(cli.join(), kDone) << cli.err.str();
    // run notes on err that it reloaded the bindings.
    EXPECT_NE(cli.err.str().find("record.xml changed"), std::string::npos) << cli.err.str();
}

TEST_F(CliTest, RunEndsWhenTheKeyboardIsUnplugged) {
    auto sim = makeSimulatedPlatform(nullptr);
    DeviceConfig config;
    config.load(dir);
    sim->plugKeyboard(config);

    RunningCli cli(dir, *sim);
    // Running: the keyboard open, the bindings read from the filter, the notices taken. The
    // limits only guard against hangs: a loaded machine may take seconds to get there.
    auto& notices = static_cast<sim::SimDeviceNotifier&>(sim->notices());
    // The long timeout guards only against a hang on a loaded machine.
    ASSERT_TRUE(sim->simFilter()->waitForPendingRead(0, std::chrono::seconds(60)));
    // Unplugging before the handler is registered could go unseen, and run would not end.
    ASSERT_TRUE(test_support::eventually([&] { return notices.hasHandler(); }));
    sim->simKeyboard()->unplug();
    EXPECT_EQ(cli.join(), kNoKeyboard);
    EXPECT_NE(cli.err.str().find("the keyboard was removed"), std::string::npos) << cli.err.str();
}

// Without the filter driver run fails with kFailure before it looks for the keyboard.
TEST_F(CliTest, RunWithoutKeyboardOrFilterSaysSo) {
    auto sim = makeSimulatedPlatform(nullptr);
    platform = sim.get();
    sim->simFilter()->setPresent(false);
    EXPECT_EQ(run({"run"}), kFailure);
    EXPECT_NE(err.str().find("filter driver is not reachable"), std::string::npos) << err.str();

    // A fresh platform and a config.xml that names no keyboard: run ends with kNoKeyboard.
    std::ofstream(dir / "config.xml") << "<local language=\"en\"/>";
    auto other = makeSimulatedPlatform(nullptr);
    platform = other.get();
    EXPECT_EQ(run({"run"}), kNoKeyboard);
}

// A user the devices' access lists leave out (logged in, not the seat's) is told so, not to start a
// service that runs or plug in a keyboard that is there.
TEST_F(CliTest, DevicesClosedToThisUserAreToldApartFromMissingOnes) {
    auto sim = makeSimulatedPlatform(nullptr);
    platform = sim.get();
    // The simulated HID backend can refuse access to given vendor and product ids.
    auto& hid = static_cast<sim::SimHidBackend&>(sim->hid());
    DeviceConfig config;
    ASSERT_TRUE(config.load(dir));
    const std::string notForThisUser =
        "not for this user: only root and the user of the active seat";

    // With the virtual keyboard's ids refused, run must say the device is there but closed to this
    // user, not that a service is not running or a driver not reachable.
    hid.setRefused(VHidev::kVendorId, VHidev::kProductId, true);
    EXPECT_EQ(run({"run"}), kFailure);
    EXPECT_NE(err.str().find("virtual keyboard of keylume-vhidev is there but " + notForThisUser),
              std::string::npos)
        << err.str();
    EXPECT_EQ(err.str().find("not running"), std::string::npos) << err.str();
    EXPECT_EQ(err.str().find("not reachable"), std::string::npos) << err.str();
    hid.setRefused(VHidev::kVendorId, VHidev::kProductId, false);

    // With the keyboard's ids refused, every command that needs the keyboard fails with
    // kKeyboardNotAllowed and never asks to plug it in.
    hid.setRefused(config.vendorId, config.productId, true);
    EXPECT_EQ(run({"light", "main", "2"}), kFailure);
    EXPECT_EQ(err.str(), std::string("keylumectl: ") + kKeyboardNotAllowed + "\n");
    EXPECT_EQ(run({"version"}), kFailure);
    EXPECT_EQ(run({"run"}), kFailure);
    EXPECT_EQ(err.str().find("Please insert"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find(kKeyboardNotAllowed), std::string::npos) << err.str();

    // Let in again, the same keyboard answers.
    hid.setRefused(config.vendorId, config.productId, false);
    EXPECT_EQ(run({"version"}), kDone) << err.str();
}

TEST_F(CliTest, RunAnswersArrivalsAsTheWindowDoes) {
    ASSERT_EQ(run({"bindings", "set", "Caps Lock", "--key", "Escape"}), kDone);
    auto sim = makeSimulatedPlatform(nullptr);
    DeviceConfig config;
    config.load(dir);
    sim->plugKeyboard(config);
    sim::FakeFilter& filter = *sim->simFilter();
    auto& notices = static_cast<sim::SimDeviceNotifier&>(sim->notices());

    RunningCli cli(dir, *sim);
    // Waits until the engine is running, as shown by the intercept list having gone out.
    for (int i = 0; i < 500 && filter.interceptList().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(filter.interceptList().empty());
    const int handlesBefore = filter.openedHandles();
    // From here only the reports sent in answer to the arrivals are kept.
    sim->simKeyboard()->clearReports();

    // Another device: the filter is opened again and takes the bound keys on its new handle.
    notices.post({platform::DeviceNotice::Kind::Arrival,
                  "\\\\?\\HID#VID_046D&PID_C52B&MI_00#7&1&0&0000#{x}"});
    // The keyboard: reopened, its version read and both lights sent.
    notices.post({platform::DeviceNotice::Kind::Arrival, sim->simKeyboard()->commandPath()});
    // Waits for six more filter handles, three for each opening, or until the poll gives up.
    for (int i = 0; i < 500 && filter.openedHandles() < handlesBefore + 6; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    cli.loop.requestStop();
    ASSERT_EQ(cli.join(), kDone) << cli.err.str();

    // The firmware is read at start and again when the keyboard arrives.
    EXPECT_EQ(cli.out.str(), "Firmware: v1.0\nFirmware: v1.0\n");
    std::vector<HidReport> sent;
    // Only set-feature reports with 0xFF in the second byte count, which are the light reports.
    for (const auto& report : sim->simKeyboard()->reports())
        if (report.kind == sim::SimKeyboard::ReportKind::SetFeature && report.bytes[1] == 0xFF)
            sent.push_back(report.bytes);
    EXPECT_EQ(sent, (std::vector<HidReport>{{0x07, 0xFF, 0xFF, 0x20, 0x00, 0x00, 0x40, 0x00}}))
        << "the side light again; the main light's selection is none";
    // Three new handles for each of the two openings.
    EXPECT_GE(filter.openedHandles(), handlesBefore + 6); // three handles per opening, twice
    const auto controls = filter.controls();
    int lastHandle = 0;
    // The last handle that received a SET_KEYS list starting with Caps Lock's usage must be newer
    // than those opened before the arrivals.
    for (const auto& c : controls)
        if (c.code == HidUsbFilter::IOCTL_VHIDFLT_SET_KEYS && c.input.size() >= 4 &&
            c.input[0] == 0x39)
            lastHandle = std::max(lastHandle, c.handle);
    EXPECT_GT(lastHandle, handlesBefore); // the list went out again on a new handle
}

TEST_F(CliTest, RunRefusesWhileAnotherProgramRunsTheBindings) {
    // This process claims the engine under the name "keylume", so run sees the lock held by the
    // test's own pid.
    EngineLock window;
    ASSERT_TRUE(claimEngine(window, "keylume"));
    auto sim = makeSimulatedPlatform(nullptr);
    platform = sim.get();
    EXPECT_EQ(run({"run"}), kFailure);
    EXPECT_NE(err.str().find("Key bindings already run in keylume (process " +
                             std::to_string(getpid()) + ")"),
              std::string::npos)
        << err.str();
    // The refusal comes before any light is sent.
    EXPECT_EQ(err.str().find("sim: feature"), std::string::npos) << "nothing was sent";
}

TEST_F(CliTest, ProfileCommandsListSwitchRenameAndDelete) {
    ASSERT_EQ(run({"bindings", "set", "Caps Lock", "--key", "Escape"}), kDone) << err.str();
    // Saving copies the current settings into a profile named with non-ASCII letters; "use" then
    // makes it active.
    ASSERT_EQ(run({"profile", "save", "игра"}), kDone) << err.str();
    ASSERT_EQ(run({"profile", "use", "игра"}), kDone) << err.str();
    // Clearing changes only the active profile; switching back to default brings the Caps Lock
    // binding back.
    ASSERT_EQ(run({"bindings", "clear"}), kDone);
    ASSERT_EQ(run({"profile", "list"}), kDone);
    EXPECT_EQ(out.str(), "default\tinactive\nигра\tactive\n");
    ASSERT_EQ(run({"bindings"}), kDone);
    EXPECT_EQ(out.str(), "");
    ASSERT_EQ(run({"profile", "use", "default"}), kDone) << err.str();
    ASSERT_EQ(run({"bindings"}), kDone);
    EXPECT_EQ(out.str(), "Caps Lock\t70039\tsingle-key\tdirect\t1\tEscape\t1\n");

    ASSERT_EQ(run({"profile", "rename", "игра", "work"}), kDone) << err.str();
    ASSERT_EQ(run({"profile", "delete", "work"}), kDone) << err.str();
    ASSERT_EQ(run({"profile", "list"}), kDone);
    EXPECT_EQ(out.str(), "default\tactive\n");

    // Refusals: a bad request is a usage error, what cannot be done a failure; nothing changes.
    const auto before = snapshot(dir);
    // Malformed requests (no name, an unknown verb, a name with a slash or a leading dot, an empty
    // name) are usage errors; valid requests that cannot be carried out, such as an unknown
    // profile or deleting or renaming default, are failures.
    const std::vector<std::pair<std::vector<std::string>, int>> cases = {
        {{"profile"}, kUsageError},
        {{"profile", "use"}, kUsageError},
        {{"profile", "switch", "x"}, kUsageError},
        {{"profile", "rename", "a"}, kUsageError},
        {{"profile", "use", "a/b"}, kUsageError},
        {{"profile", "save", ".hidden"}, kUsageError},
        {{"profile", "delete", ""}, kUsageError},
        {{"profile", "use", "nothing"}, kFailure},
        {{"profile", "delete", "default"}, kFailure},
        {{"profile", "rename", "default", "x"}, kFailure},
    };
    for (const auto& [args, status] : cases) {
        EXPECT_EQ(run(args), status) << args.back();
        EXPECT_NE(err.str().find("keylumectl: "), std::string::npos) << args.back();
    }
    EXPECT_EQ(snapshot(dir), before);

    // A folder this user may not search lists nothing rather than "default active" (root may).
    fs::create_directories(dir / "profiles");
    // Mode 0300 takes away read permission, first from the profiles folder and then from the
    // program folder, and restores 0700 after each.
    for (const fs::path& folder : {dir / "profiles", dir}) {
        ::chmod(folder.c_str(), 0300);
        // The check is skipped when the folder stays readable, as it does for root.
        if (::access((folder / ".").c_str(), R_OK) != 0) {
            EXPECT_EQ(run({"profile", "list"}), kFailure) << folder;
            EXPECT_NE(err.str().find("cannot read the folder"), std::string::npos) << err.str();
            EXPECT_EQ(out.str(), "");
        }
        ::chmod(folder.c_str(), 0700);
    }
}

// A switch killed half-way is finished before any other command reads or writes: a binding set
// then lands in the profile switched to, and a save takes the whole finished set.
TEST_F(CliTest, CommandsAfterAKilledSwitchFinishItFirst) {
    ASSERT_EQ(run({"profile", "save", "game"}), kDone) << err.str();
    ASSERT_EQ(run({"bindings", "set", "Caps Lock", "--key", "Escape"}), kDone) << err.str();
    // setCrashPoint makes this ProfileStore stop the switch to game part way through, as a killed
    // process would, and use() reports that it did not succeed.
    ProfileStore killed(dir);
    killed.setCrashPoint([](int replaced) { return replaced < 2; });
    ASSERT_FALSE(killed.use("game").ok);

    // The next command finishes the switch first: game is listed as active.
    ASSERT_EQ(run({"profile", "list"}), kDone) << err.str();
    EXPECT_EQ(out.str(), "default\tinactive\ngame\tactive\n");
    // 70010 is the key named M; the binding lands in game's live files.
    ASSERT_EQ(run({"bindings", "set", "70010", "--key", "Tab"}), kDone) << err.str();
    ASSERT_EQ(run({"profile", "save", "Other"}), kDone) << err.str();
    ASSERT_EQ(run({"bindings"}), kDone);
    EXPECT_EQ(out.str(), "M\t70010\tsingle-key\tdirect\t1\tTab\t1\n");
    // The saved profile holds the whole finished set, the same as the live record.xml.
    EXPECT_EQ(readFile(dir / "profiles" / "Other" / "record.xml"), readFile(dir / "record.xml"));
    ASSERT_EQ(run({"profile", "use", "default"}), kDone) << err.str();
    // Switching away stores the live files back into game, which then matches Other.
    EXPECT_EQ(readFile(dir / "profiles" / "game" / "record.xml"),
              readFile(dir / "profiles" / "Other" / "record.xml"));
    ASSERT_EQ(run({"bindings"}), kDone);
    EXPECT_EQ(out.str(), "Caps Lock\t70039\tsingle-key\tdirect\t1\tEscape\t1\n");
}

// A switch reaches a running engine through the change watch: a key held across it releases
// what its press pressed, and a macro of the profile before stops at once (this one would hold
// A down for a minute).
TEST_F(CliTest, ASwitchWhileAKeyIsHeldAndAMacroPlaysLeavesNoKeyDown) {
    // Group Hold presses A (458756, which is 0x70004) and waits 60000 before releasing it, so only
    // a stopped macro lets A go in time.
    std::ofstream(dir / "macro.xml")
        << "<config/><macro><group name=\"Hold\"><item code=\"458756\" state=\"1\" "
           "delay=\"60000\"/><item code=\"458756\" state=\"0\" delay=\"1\"/></group></macro>";
    ASSERT_EQ(run({"bindings", "set", "Caps Lock", "--key", "Escape"}), kDone) << err.str();
    ASSERT_EQ(run({"bindings", "set", "F2", "--macro", "Hold", "--mode", "until-replaced"}), kDone)
        << err.str();
    ASSERT_EQ(run({"profile", "save", "game"}), kDone) << err.str();
    ASSERT_EQ(run({"profile", "use", "game"}), kDone) << err.str();
    ASSERT_EQ(run({"bindings", "clear"}), kDone);
    ASSERT_EQ(run({"light", "main", "7", "--brightness", "3"}), kDone) << err.str();
    ASSERT_EQ(run({"profile", "use", "default"}), kDone) << err.str();

    auto sim = makeSimulatedPlatform(nullptr);
    DeviceConfig config;
    config.load(dir);
    sim->plugKeyboard(config);
    sim::FakeFilter& filter = *sim->simFilter();
    sim::SimVirtualHid& keys = *sim->simVirtualKeyboard();
    RunningCli cli(dir, *sim);
    // At least two four-byte entries, Caps Lock and F2, mean both bindings of default are active.
    ASSERT_TRUE(eventually([&] { return filter.interceptList().size() >= 8; }));

    filter.pushEvent(0x07, 0x39, 1); // Caps Lock held: Escape down
    ASSERT_TRUE(eventually([&] { return keys.keyDown(0x29); }));
    // A press and release of F2 starts the macro, which presses A.
    filter.pushEvent(0x07, 0x3B, 1); // F2: the macro presses A and holds it
    filter.pushEvent(0x07, 0x3B, 0);
    ASSERT_TRUE(eventually([&] { return keys.keyDown(0x04); }));

    // Switching profile while run is running: the engine learns of it through the change watch.
    ASSERT_EQ(run({"profile", "use", "game"}), kDone) << err.str();
    ASSERT_TRUE(eventually([&] {
        return sim->simKeyboard()->mainLight() ==
               HidReport{0x07, 0xFF, 0xFF, 0x07, 0x03, 0x00, 0x00, 0x00};
    })); // the game's lights are sent
    // Game has no bindings, so A going up shows that the old profile's macro stopped.
    EXPECT_TRUE(eventually([&] { return !keys.keyDown(0x04); })) << "the macro played on";
    // Releasing Caps Lock under the new profile must still release the Escape that its press sent.
    filter.pushEvent(0x07, 0x39, 0); // Caps Lock let go under the new profile
    EXPECT_TRUE(eventually([&] { return !keys.state().anythingDown(); }));

    cli.loop.requestStop();
    EXPECT_EQ(cli.join(), kDone) << cli.err.str();
}

// Restore resets only the live files of the active profile.
TEST_F(CliTest, RestoreResetsTheActiveProfileOnlyAndSaysSo) {
    ASSERT_EQ(run({"bindings", "set", "A", "--key", "B"}), kDone);
    ASSERT_EQ(run({"profile", "save", "work"}), kDone);
    ASSERT_EQ(run({"profile", "use", "work"}), kDone);
    const auto kept = snapshot(dir / "profiles" / "work");
    ASSERT_EQ(run({"profile", "use", "default"}), kDone);
    const auto defaultKept = snapshot(dir / "profiles" / "default");

    // The message names the active profile and says that the other profiles keep their settings.
    ASSERT_EQ(run({"restore", "--yes"}), kDone) << err.str();
    EXPECT_NE(err.str().find("active profile \"default\" were reset; other profiles keep theirs"),
              std::string::npos)
        << err.str();
    EXPECT_EQ(readFile(dir / "record.xml"), "<?xml version=\"1.0\"?>\n");
    // The other profile's stored files are unchanged, down to the content of each file.
    EXPECT_EQ(snapshot(dir / "profiles" / "work"), kept);
    // The default profile's stored copy is what the next switch replaces, not the restore.
    EXPECT_EQ(snapshot(dir / "profiles" / "default"), defaultKept);
}
