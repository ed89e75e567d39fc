// Runs the shipped devcon tool staged into a temporary root (KEYLUME_DEVCON_ROOT), so the files
// it installs can be read back without touching this machine.

#include "drivers/vhidev/VhidevReports.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Climbing three levels from KEYLUME_TEST_DATA and descending into driver/x64 reaches the
// directory holding devcon and both .inf packages, which SetUp copies.
const fs::path kDriverSource =
    fs::path(KEYLUME_TEST_DATA).parent_path().parent_path().parent_path() / "driver" / "x64";

// The kernel's name for the virtual keyboard's HID device, less its instance number:
// "<bus>:<vendor>:<product>", as the daemon creates it.
std::string virtualKeyboardName() {
    // Three four-digit fields and two colons take 14 characters, so 16 bytes leave room for the
    // terminator.
    char name[16];
    std::snprintf(name, sizeof name, "%04X:%04X:%04X", keylume::vhidev::kBusVirtual,
                  unsigned(keylume::vhidev::kVendorId), unsigned(keylume::vhidev::kProductId));
    return name;
}

// A file that cannot be opened yields an empty string, so comparisons against it fail instead of
// throwing.
std::string readFile(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each test gets its own program folder, laid out as devcon expects to find it, and an empty stage
// root that devcon installs into in place of the real filesystem.
class Devcon : public ::testing::Test {
protected:
    void SetUp() override {
        // The pid and test name keep concurrent runs apart. The spaces in this and the folder
        // names below mean every path handed to the shell must be quoted, as run and package do.
        base = fs::temp_directory_path() /
               ("keylume devcon " + std::to_string(::getpid()) + " " +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears anything left by an earlier run with the same pid and test name.
        fs::remove_all(base);
        program = base / "program folder";
        drivers = program / "driver" / "x64";
        stage = base / "stage";
        fs::create_directories(drivers);
        fs::create_directories(stage);
        // The tool and both packages are copied from the source tree, so devcon runs from inside
        // the test's program folder.
        for (const char* f : {"devcon", "vhidflt.inf", "vhidev.inf"})
            fs::copy_file(kDriverSource / f, drivers / f);
        // The units, rules and module list that devcon shares with the Debian package.
        fs::copy(kDriverSource.parent_path() / "system", program / "driver" / "system");
        // Each daemon is a two-line script naming itself, so an installed copy can be compared
        // byte for byte with its source.
        for (const char* d : {"keylume-vhidev", "keylume-vhidflt"})
            writeExecutable(program / d, std::string("#!/bin/sh\n# ") + d + "\n");
        // This is the default configuration; InstallsBothDaemonsRulesAndModules replaces it with
        // one that names an interface.
        std::ofstream(program / "config.xml") << "<usb vid=\"1209\" pid=\"0001\" />\n";
    }
    void TearDown() override { fs::remove_all(base); }

    // Others get read access but not execute, so the others_exec bit that a test later finds on
    // the installed copy must have been set by devcon itself.
    static void writeExecutable(const fs::path& p, const std::string& text) {
        std::ofstream(p) << text;
        fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    }

    // Runs devcon with the given (already quoted) arguments; returns its exit code.
    int run(const std::string& args, bool staged = true, const std::string& prefix = "") {
        // The command is the prefix (used for setpriv), then the KEYLUME_DEVCON_ROOT assignment
        // when staged, the quoted tool, the arguments, and both output streams redirected into
        // base/out.
        const std::string cmd = prefix +
                                (staged ? "KEYLUME_DEVCON_ROOT='" + stage.string() + "' " : "") +
                                "'" + (drivers / "devcon").string() + "' " + args + " >'" +
                                (base / "out").string() + "' 2>&1";
        // std::system returns a wait status, not the exit code, hence the WIFEXITED check below.
        const int status = std::system(cmd.c_str());
        output = readFile(base / "out");
        // A tool killed by a signal yields -1, which matches no expected code.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Quoted because the path contains spaces.
    std::string package(const char* name) const { return "'" + (drivers / name).string() + "'"; }

    // Lists every non-directory, symlinks included, relative to the stage and sorted, so
    // comparisons do not depend on directory order.
    std::vector<std::string> stagedFiles() const {
        std::vector<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(stage))
            if (!e.is_directory())
                out.push_back(e.path().lexically_relative(stage).string());
        std::sort(out.begin(), out.end());
        return out;
    }

    fs::path base, program, drivers, stage;
    std::string output;
};

} // namespace

TEST_F(Devcon, InstallsBothDaemonsRulesAndModules) {
    // Interface "A" here must appear as "0a" in the udev rule checked below.
    std::ofstream(program / "config.xml")
        << "<usb vid=\"1209\" pid=\"0001\" interface=\"A\" subdevice=\"02\" />\n";
    ASSERT_EQ(run("install " + package("vhidflt.inf") + " 'root\\vhidev'"), 0) << output;
    EXPECT_EQ(stagedFiles(), (std::vector<std::string>{
                                 "etc/keylume/config.xml",
                                 "etc/modules-load.d/keylume.conf",
                                 "etc/systemd/system/keylume-vhidev.service",
                                 "etc/systemd/system/keylume-vhidflt.service",
                                 "etc/udev/rules.d/70-keylume.rules",
                                 "usr/local/libexec/keylume/keylume-vhidev",
                                 "usr/local/libexec/keylume/keylume-vhidflt",
                             }));
    // The daemons run from root-owned copies, never from the program folder.
    EXPECT_EQ(readFile(stage / "usr/local/libexec/keylume/keylume-vhidflt"),
              readFile(program / "keylume-vhidflt"));
    // The bit is tested because writeExecutable gave the source no others_exec.
    EXPECT_NE(fs::status(stage / "usr/local/libexec/keylume/keylume-vhidev").permissions() &
                  fs::perms::others_exec,
              fs::perms::none);

    const auto vhidev = readFile(stage / "etc/systemd/system/keylume-vhidev.service");
    EXPECT_NE(vhidev.find("ExecStart=/usr/local/libexec/keylume/keylume-vhidev\n"),
              std::string::npos);
    const auto vhidflt = readFile(stage / "etc/systemd/system/keylume-vhidflt.service");
    EXPECT_NE(vhidflt.find("ExecStart=/usr/local/libexec/keylume/keylume-vhidflt --config "
                           "/etc/keylume/config.xml\n"),
              std::string::npos);
    EXPECT_NE(vhidflt.find("RuntimeDirectory=keylume\n"), std::string::npos);
    EXPECT_EQ(readFile(stage / "etc/keylume/config.xml"), readFile(program / "config.xml"));

    const auto rules = readFile(stage / "etc/udev/rules.d/70-keylume.rules");
    // The session may open the command interface that config.xml names (in usb_id's two
    // lower-case digits), never the key-report interfaces; its arrival asks the users' systemd
    // for the unit that starts the program.
    EXPECT_NE(rules.find("SUBSYSTEM==\"hidraw\", ENV{ID_VENDOR_ID}==\"1209\", "
                         "ENV{ID_MODEL_ID}==\"0001\", ENV{ID_USB_INTERFACE_NUM}==\"0a\", "
                         "TAG+=\"uaccess\", TAG+=\"systemd\", "
                         "ENV{SYSTEMD_USER_WANTS}+=\"keylume-arrival.service\"\n"),
              std::string::npos)
        << rules;
    // Access is granted only on the hidraw interface; no rule tags the whole USB device by its
    // product id.
    EXPECT_EQ(rules.find("ATTRS{idProduct}==\"0001\", TAG+="), std::string::npos) << rules;
    // ".*" after the name matches any instance number of the virtual keyboard's HID device.
    EXPECT_NE(rules.find("SUBSYSTEM==\"hidraw\", KERNELS==\"" + virtualKeyboardName() +
                         ".*\", TAG+=\"uaccess\"\n"),
              std::string::npos)
        << rules;
    // The tool waits for the device by the same name.
    EXPECT_NE(readFile(drivers / "devcon").find("/sys/bus/hid/devices/" + virtualKeyboardName()),
              std::string::npos);
    // Access through the session only (ID_MODEL_ID is no mode).
    EXPECT_EQ(rules.find("MODE="), std::string::npos);
    // Neither form of mode assignment may appear in the rules.
    EXPECT_EQ(rules.find("MODE:="), std::string::npos);
    const std::string modules = readFile(stage / "etc/modules-load.d/keylume.conf");
    // The leading newline makes uhid a whole line rather than the end of a longer one; uinput
    // comes with the filter package.
    EXPECT_NE(modules.find("\nuhid\nuinput\n"), std::string::npos) << modules;
    // In staged runs devcon prints "would run:" for each service call, so output shows which units
    // it restarts.
    for (const char* d : {"keylume-vhidev", "keylume-vhidflt"})
        EXPECT_NE(output.find(std::string("would run: systemctl restart ") + d + ".service"),
                  std::string::npos)
            << output;

    // Removal takes only the virtual keyboard's daemon; uninstall takes the rest.
    ASSERT_EQ(run("remove 'root\\vhidev'"), 0) << output;
    // After remove, the virtual keyboard's unit and binary are gone while the filter's unit stays.
    EXPECT_FALSE(fs::exists(stage / "etc/systemd/system/keylume-vhidev.service"));
    EXPECT_FALSE(fs::exists(stage / "usr/local/libexec/keylume/keylume-vhidev"));
    EXPECT_TRUE(fs::exists(stage / "etc/systemd/system/keylume-vhidflt.service"));
    ASSERT_EQ(run("uninstall"), 0) << output;
    // After uninstall, every file that install staged has been deleted.
    EXPECT_TRUE(stagedFiles().empty());
}

// A link planted where an older devcon staged its writes ("<file>.new") is neither followed nor
// in the way: every file is written through a fresh temporary, and the link's target is untouched.
TEST_F(Devcon, PlantedLinksBesideTheTargetsAreNotFollowed) {
    // The victim lies outside the stage, so the links point out of the install root.
    const fs::path victim = base / "victim";
    std::ofstream(victim) << "keep me\n";
    const std::vector<std::string> targets = {
        "etc/keylume/config.xml",
        "etc/modules-load.d/keylume.conf",
        "etc/systemd/system/keylume-vhidev.service",
        "etc/systemd/system/keylume-vhidflt.service",
        "etc/udev/rules.d/70-keylume.rules",
        "usr/local/libexec/keylume/keylume-vhidev",
        "usr/local/libexec/keylume/keylume-vhidflt",
    };
    std::vector<std::string> expected = targets;
    for (const auto& t : targets) {
        fs::create_directories((stage / t).parent_path());
        // A link sits at every target's ".new" path before installing.
        fs::create_symlink(victim, stage / (t + ".new"));
        expected.push_back(t + ".new");
    }
    // Sorted so it can be compared with stagedFiles, which sorts its result.
    std::sort(expected.begin(), expected.end());

    ASSERT_EQ(run("install " + package("vhidflt.inf") + " 'root\\vhidev'"), 0) << output;
    // The unchanged content shows that no write went through a link.
    EXPECT_EQ(readFile(victim), "keep me\n");
    for (const auto& t : targets)
        EXPECT_EQ(fs::symlink_status(stage / t).type(), fs::file_type::regular) << t;
    // Only the targets and the planted links remain, so no temporary file was left behind.
    EXPECT_EQ(stagedFiles(), expected); // no temporary left behind
}

TEST_F(Devcon, DevicePackageInstallsOnlyTheVirtualKeyboard) {
    // vhidev.inf carries only the virtual keyboard, so neither the filter daemon nor config.xml is
    // staged.
    ASSERT_EQ(run("install " + package("vhidev.inf") + " 'root\\vhidev'"), 0) << output;
    EXPECT_EQ(stagedFiles(), (std::vector<std::string>{
                                 "etc/modules-load.d/keylume.conf",
                                 "etc/systemd/system/keylume-vhidev.service",
                                 "etc/udev/rules.d/70-keylume.rules",
                                 "usr/local/libexec/keylume/keylume-vhidev",
                             }));
    const std::string modules = readFile(stage / "etc/modules-load.d/keylume.conf");
    EXPECT_NE(modules.find("\nuhid\n"), std::string::npos) << modules;
    // Searching without the leading newline makes sure uinput appears nowhere in the file.
    EXPECT_EQ(modules.find("uinput\n"), std::string::npos) << modules;
}

TEST_F(Devcon, RefusesBadCallsAndPackagesWithoutInstallingAnything) {
    // Each call rewrites bad.inf and returns its quoted path.
    auto writePackage = [this](const std::string& text) {
        std::ofstream(drivers / "bad.inf") << text;
        return package("bad.inf");
    };
    struct Case {
        std::string args;
        int code;
    };
    // Calls that are malformed (no arguments, a missing or foreign hardware id, remove without an
    // id, an unknown verb) are expected to exit 2; package problems are expected to exit 1.
    const Case cases[] = {
        {"", 2},
        {"install " + package("vhidflt.inf"), 2},
        {"install " + package("vhidflt.inf") + " 'root\\other'", 2},
        {"remove", 2},
        {"frobnicate 'root\\vhidev'", 2},
        {"install " + package("missing.inf") + " 'root\\vhidev'", 1},
        {"install " + writePackage("daemons = keylume-vhidev /bin/sh\n") + " 'root\\vhidev'", 1},
        {"install " + writePackage("daemons = keylume-vhidev\nkeyboard = 1209:0001\"x\n") +
             " 'root\\vhidev'",
         1},
        {"install " + writePackage("daemons = keylume-vhidev\nexec = rm\n") + " 'root\\vhidev'", 1},
        {"install " + writePackage("daemons = keylume-vhidflt\n") + " 'root\\vhidev'", 1},
    };
    // Every case must stage no file at all, whichever way it fails.
    for (const auto& c : cases) {
        EXPECT_EQ(run(c.args), c.code) << c.args << "\n" << output;
        EXPECT_TRUE(stagedFiles().empty()) << c.args;
    }
    // A daemon missing from the program folder stops the installation before it starts.
    fs::remove(program / "keylume-vhidflt");
    // A package that names a daemon absent from the program folder fails with 1.
    EXPECT_EQ(run("install " + package("vhidflt.inf") + " 'root\\vhidev'"), 1);
    EXPECT_NE(output.find("keylume-vhidflt is missing"), std::string::npos) << output;
    EXPECT_TRUE(stagedFiles().empty());
}

TEST_F(Devcon, RefusesClearlyWithoutRoot) {
    std::string prefix;
    // When the test runs as root, setpriv drops it to uid and gid 65534 so that devcon sees a user
    // who is not root; without setpriv the test cannot run.
    if (::geteuid() == 0) {
        if (std::system("command -v setpriv >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "running as root without setpriv";
        prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
        // Opening base to everyone lets that user reach the tool and write the out file.
        fs::permissions(base, fs::perms::all);
    }
    // staged is false, so KEYLUME_DEVCON_ROOT is unset and the tool faces the real root check.
    EXPECT_EQ(run("install " + package("vhidflt.inf") + " 'root\\vhidev'", false, prefix), 1);
    EXPECT_NE(output.find("needs root"), std::string::npos) << output;
    EXPECT_NE(output.find("sudo"), std::string::npos) << output;
}

// Installed by the Debian package, the program folder has no daemons: the tool starts the
// packaged services and writes nothing, and leaves removing them to the package manager.
TEST_F(Devcon, StartsThePackagedDaemonsWithoutWritingFiles) {
    // Daemons are removed from the program folder, while unit files are placed under
    // usr/lib/systemd/system in the stage.
    for (const char* d : {"keylume-vhidev", "keylume-vhidflt"})
        fs::remove(program / d);
    fs::create_directories(stage / "usr/lib/systemd/system");
    for (const char* d : {"keylume-vhidev", "keylume-vhidflt"})
        std::ofstream(stage / "usr/lib/systemd/system" / (std::string(d) + ".service")) << "\n";
    // Snapshot taken so the end can show that no file was added or removed.
    const auto before = stagedFiles();

    ASSERT_EQ(run("install " + package("vhidflt.inf") + " 'root\\vhidev'"), 0) << output;
    for (const char* call : {"modprobe uinput", "systemctl enable keylume-vhidev.service",
                             "systemctl restart keylume-vhidflt.service"})
        EXPECT_NE(output.find(std::string("would run: ") + call), std::string::npos) << output;
    ASSERT_EQ(run("remove 'root\\vhidev'"), 0) << output;
    EXPECT_NE(output.find("would run: systemctl stop keylume-vhidev.service"), std::string::npos);
    // uninstall refuses with 1 and points the user to the package manager.
    EXPECT_EQ(run("uninstall"), 1);
    EXPECT_NE(output.find("apt remove keylume"), std::string::npos) << output;
    EXPECT_EQ(stagedFiles(), before);
}
