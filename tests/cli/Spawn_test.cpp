// The real program, started as a user would: exit status, and what goes to which stream.

#include <gtest/gtest.h>

#include <spawn.h>
#include <vector>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Reads the whole file as text; a file that cannot be opened gives an empty string, which the
// monitor test's polling loop meets before the child has made its error file.
std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// status holds the exit code, or -1 when the process did not exit normally; out and err hold the
// two captured streams.
struct Spawned {
    int status = -1;
    std::string out, err;
};

// Runs keylumectl ARGS (each argument quoted) with standard output and error in files.
Spawned spawn(const fs::path& dir, const std::string& args) {
    // The program and the config.xml the tests copy both come from the folder named by
    // KEYLUME_PROGRAM_DIR.
    fs::path program = fs::path(KEYLUME_PROGRAM_DIR) / "keylumectl";
    // The program path is single-quoted, but args are pasted in as they are, so callers quote
    // their own arguments; standard input comes from /dev/null, so any question the program asks
    // meets end of input at once.
    std::string command = "'" + program.string() + "' " + args + " >'" + (dir / "out").string() +
                          "' 2>'" + (dir / "err").string() + "' </dev/null";
    // std::system returns a wait status, not an exit code: WIFEXITED/WEXITSTATUS take the code out
    // of it, and a run ended by a signal becomes -1.
    int raw = std::system(command.c_str());
    Spawned result;
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    // Both files are truncated by each run's redirection, so a Spawned only ever holds its own
    // run's output.
    result.out = readFile(dir / "out");
    result.err = readFile(dir / "err");
    return result;
}

} // namespace

TEST(Spawn, RecordsOnStandardOutputTracesAndReportsOnStandardError) {
    // mkdtemp replaces the XXXXXX in place, so it needs the writable buffer from pattern.data();
    // the name it returns becomes the test folder.
    std::string pattern = (fs::temp_directory_path() / "keylume-spawn-XXXXXX").string();
    fs::path dir = mkdtemp(pattern.data());
    fs::path folder = dir / "folder";
    fs::create_directory(folder);
    // Every run gets --folder pointing here, so the runs work on this folder with its own copy of
    // config.xml.
    fs::copy_file(fs::path(KEYLUME_PROGRAM_DIR) / "config.xml", folder / "config.xml");
    // With --simulate, a command that would send something is expected to print a "sim: feature"
    // line on standard error, as checked below.
    std::string common = "--simulate --folder '" + folder.string() + "' ";

    // Standard output must stay empty for a command that only sends; only listings go there.
    Spawned light = spawn(dir, common + "light main 19 --brightness 3 --speed 1");
    EXPECT_EQ(light.status, 0) << light.err;
    EXPECT_EQ(light.out, "");
    // The whole simulated line is matched, so any change in how zone 19, brightness 3 and speed 1
    // are encoded fails here.
    EXPECT_NE(light.err.find("sim: feature 07 ff ff 13 03 01 00 00\n"), std::string::npos);
    // The core's trace lines only with --trace, and then on standard error.
    EXPECT_EQ(light.err.find("open dev:"), std::string::npos) << light.err;
    EXPECT_EQ(light.err.find("got classs:"), std::string::npos) << light.err;
    // The same light command with --trace must now show both trace lines on standard error, while
    // standard output still stays empty.
    Spawned traced = spawn(dir, "--trace " + common + "light main 19");
    EXPECT_EQ(traced.status, 0) << traced.err;
    EXPECT_EQ(traced.out, "");
    EXPECT_NE(traced.err.find("open dev:"), std::string::npos) << traced.err;
    EXPECT_NE(traced.err.find("got classs:"), std::string::npos) << traced.err;

    // Without --trace, the enumeration text "enum interface" must appear on neither stream, while
    // the device listing itself goes to standard output.
    Spawned devices = spawn(dir, common + "devices");
    EXPECT_EQ(devices.status, 0) << devices.err;
    EXPECT_EQ(devices.out.find("enum interface"), std::string::npos);
    EXPECT_EQ(devices.err.find("enum interface"), std::string::npos);
    // One full tab-separated line of the listing is matched, including its final newline.
    EXPECT_NE(devices.out.find("\t1\t2\tff00\t0002\t0100\n"), std::string::npos) << devices.out;

    // 20 is one past the range named in the message, and a rejected argument gives exit status 1.
    Spawned bad = spawn(dir, common + "light main 20");
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("allowed are 0 to 19"), std::string::npos);

    // Exit status 3 is expected here, distinct from the 1 for a rejected argument.
    Spawned restore = spawn(dir, common + "restore"); // no answer on standard input
    EXPECT_EQ(restore.status, 3);
    // Only a failed ASSERT skips this cleanup; failed EXPECTs still reach it.
    fs::remove_all(dir);
}

// Starts the program in monitor mode, waits for its ready line, sends SIGTERM, and expects a
// normal exit with status 0 rather than death by the signal.
TEST(Spawn, MonitorEndsCleanlyOnSigterm) {
    std::string pattern = (fs::temp_directory_path() / "keylume-spawn-XXXXXX").string();
    fs::path dir = mkdtemp(pattern.data());
    fs::copy_file(fs::path(KEYLUME_PROGRAM_DIR) / "config.xml", dir / "config.xml");
    std::string program = (fs::path(KEYLUME_PROGRAM_DIR) / "keylumectl").string();
    std::string errPath = (dir / "err").string();

    // fork and exec instead of std::system, so the test holds the child's own pid to signal and
    // reap.
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // In the child, only standard error is redirected, to the file the parent polls for "until
        // interrupted"; if exec fails the child ends with 127.
        int fd = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, STDERR_FILENO);
        ::execl(program.c_str(), program.c_str(), "--simulate", "--folder", dir.c_str(), "monitor",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Wait until it reads key events, then ask it to end.
    for (int i = 0; i < 500 && readFile(dir / "err").find("until interrupted") == std::string::npos;
         ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::kill(pid, SIGTERM);
    // If the ready line never shows, the loop above gives up after 500 rounds of 10 ms, about five
    // seconds, and SIGTERM is sent anyway, so this wait still returns.
    int raw = 0;
    ASSERT_EQ(::waitpid(pid, &raw, 0), pid);
    // WIFEXITED is false when SIGTERM's default action killed the process, meaning nothing turned
    // the signal into an orderly exit.
    EXPECT_TRUE(WIFEXITED(raw)) << "ended by a signal instead of cleanly";
    // The child's error output is printed with the failure to show why it ended with another code.
    EXPECT_EQ(WEXITSTATUS(raw), 0) << readFile(dir / "err");
    fs::remove_all(dir);
}

// A configuration folder the user may not write or search: a clear message, exit status 3,
// nothing sent and nothing lost. Root writes anywhere, so as root the program runs as "nobody",
// from a copy that user can reach.
TEST(Spawn, UnwritableOrUnsearchableConfigurationFolderIsReportedAndNothingIsLost) {
    std::string pattern = (fs::temp_directory_path() / "keylume-spawn-XXXXXX").string();
    fs::path dir = mkdtemp(pattern.data());
    std::string prefix;
    // Permission bits do not stop root, so as root the program is run through setpriv under uid
    // and gid 65534 with no extra groups; without setpriv the test is skipped.
    if (::geteuid() == 0) {
        if (std::system("command -v setpriv >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "running as root without setpriv";
        prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    }
    // mkdtemp makes the folder owner-only; opening it to read and search lets the other user reach
    // the program copy and the home below it.
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
    // HOME points into the test folder and XDG_CONFIG_HOME is removed in run, so the folder the
    // program uses, named in the expected message, is home/.config/keylume.
    fs::path program = dir / "program", home = dir / "home";
    fs::path settings = home / ".config" / "keylume";
    fs::create_directories(program);
    fs::create_directories(settings);
    for (const char* f : {"keylumectl", "config.xml"})
        fs::copy_file(fs::path(KEYLUME_PROGRAM_DIR) / f, program / f);
    // Exact bytes of the one settings file, compared at the end to show that no command changed
    // it.
    const std::string record = "<?xml version=\"1.0\"?>\n<record code=\"458756\" name=\"A\" "
                               "type=\"1\" singlekey=\"458757\" />\n";
    std::ofstream(settings / "record.xml") << record;
    // Only when running as another user: that user is made owner of the home, its .config, the
    // settings folder and the record, so only the permission bits below decide.
    if (!prefix.empty()) {
        for (const fs::path& p : {home, home / ".config", settings, settings / "record.xml"}) {
            ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
        }
    }
    // Read and search without write: the folder can be listed and its files opened, but nothing
    // can be created, renamed or removed in it.
    fs::permissions(settings, fs::perms::owner_read | fs::perms::owner_exec);

    // Output goes to files of the test's own, opened before the user changes.
    const std::string run = prefix + "env -u XDG_CONFIG_HOME HOME='" + home.string() + "' '" +
                            (program / "keylumectl").string() + "' --simulate ";
    // The full message is matched, quoted path and system error text included.
    const std::string message = "keylumectl: the configuration folder \"" + settings.string() +
                                "\" is not writable: Permission denied; nothing was changed\n";
    // Each command would write a file or send to the device (restore --yes skips the question);
    // each must stop with status 3 before doing either.
    for (const char* args : {"bindings set B --key C", "light main 3", "restore --yes"}) {
        std::string command = run + args + " >'" + (dir / "out").string() + "' 2>'" +
                              (dir / "err").string() + "' </dev/null";
        int raw = std::system(command.c_str());
        EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 3) << args;
        std::string err = readFile(dir / "err");
        EXPECT_NE(err.find(message), std::string::npos) << args << "\n" << err;
        EXPECT_EQ(err.find("sim: feature"), std::string::npos) << args; // nothing sent
    }
    // The record is unchanged and the folder still holds that one entry, so no temporary, lock
    // file or other file was made in it.
    EXPECT_EQ(readFile(settings / "record.xml"), record);
    EXPECT_EQ(std::distance(fs::directory_iterator(settings), fs::directory_iterator()), 1);

    // A folder the user may not search hides its files; that is not an empty list.
    fs::permissions(settings, fs::perms::owner_read | fs::perms::owner_write);
    // Listing commands only read, but without search permission the files cannot be opened; they
    // must exit 3 and print nothing, rather than an empty list.
    for (const char* args : {"bindings", "macros"}) {
        std::string command = run + args + " >'" + (dir / "out").string() + "' 2>'" +
                              (dir / "err").string() + "' </dev/null";
        int raw = std::system(command.c_str());
        EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 3) << args;
        EXPECT_EQ(readFile(dir / "out"), "") << args;
        const std::string err = readFile(dir / "err");
        // Only the tail of the message is matched, as its head names the file.
        EXPECT_NE(err.find("\": this user may not open the folder that holds it"),
                  std::string::npos)
            << args << "\n"
            << err;
    }

    // Search and write are given back so the record can be read again and remove_all can delete
    // the folder.
    fs::permissions(settings, fs::perms::owner_all);
    EXPECT_EQ(readFile(settings / "record.xml"), record);
    fs::remove_all(dir);
}

// Forty keylumectl binding different keys on one folder at once: each reads record.xml afresh
// under the folder's lock before it writes, so every binding is there at the end.
TEST(Spawn, ParallelBindingsSetLoseNoBinding) {
    std::string pattern = (fs::temp_directory_path() / "keylume-spawn-XXXXXX").string();
    fs::path dir = mkdtemp(pattern.data());
    fs::copy_file(fs::path(KEYLUME_PROGRAM_DIR) / "config.xml", dir / "config.xml");
    const std::string program = (fs::path(KEYLUME_PROGRAM_DIR) / "keylumectl").string();

    // One set of file actions for all forty children: standard output and error go to /dev/null so
    // they do not flood the test's output.
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    std::vector<pid_t> children;
    // All forty are started before any is waited on, so their runs overlap.
    for (int i = 0; i < 40; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "%x", 0x70004 + i); // A, B, ... and on
        std::vector<std::string> args = {program,      "--simulate", "--folder",
                                         dir.string(), "bindings",   "set",
                                         key,          "--key",      "70029"};
        // posix_spawn takes a null-terminated array of char pointers; the strings in args stay
        // alive until the call returns.
        std::vector<char*> argv;
        for (auto& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        // environ passes the test's environment on to each child.
        ASSERT_EQ(posix_spawn(&pid, program.c_str(), &quiet, nullptr, argv.data(), environ), 0);
        children.push_back(pid);
    }
    posix_spawn_file_actions_destroy(&quiet);
    // Each child must exit with 0; a binding lost despite clean exits shows as a missing code
    // below.
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    std::string record = readFile(dir / "record.xml");
    for (int i = 0; i < 40; ++i) {
        char attribute[32];
        // The search expects record.xml to hold each code in the same lowercase hex form it was
        // given in on the command line.
        std::snprintf(attribute, sizeof attribute, "code=\"%x\"", 0x70004 + i);
        EXPECT_NE(record.find(attribute), std::string::npos) << attribute;
    }
    fs::remove_all(dir);
}

// Two profiles switched back and forth by separate keylumectl processes: every file of both
// ends as it began, and nothing is left behind.
TEST(Spawn, AThousandSwitchesLoseNothing) {
    // In memory where the system has it: every switch flushes some twenty writes to the disk,
    // which on a busy disk takes minutes for a thousand and tells nothing more.
    const fs::path base =
        fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    // The pattern lies under /dev/shm when that exists, otherwise under the usual temporary
    // folder.
    std::string pattern = (base / "keylume-spawn-XXXXXX").string();
    fs::path dir = mkdtemp(pattern.data());
    const std::vector<std::string> files{"record.xml", "macro.xml", "ledeffect.xml",
                                         "sidemodel.xml"};
    // home holds the starting top-level files and game the copies in profiles/game; each text
    // names its file and profile, so any mix-up between files or profiles shows.
    std::map<std::string, std::string> home, game;
    // Only profiles/game is made here; profiles/default is checked at the end, so switching away
    // from the starting files must save them under that name.
    fs::create_directories(dir / "profiles" / "game");
    for (const auto& file : files) {
        home[file] = "<?xml version=\"1.0\"?>\n<home file=\"" + file + "\"/>\n";
        game[file] = "<?xml version=\"1.0\"?>\n<game file=\"" + file + "\"/>\n";
        std::ofstream(dir / file) << home[file];
        std::ofstream(dir / "profiles" / "game" / file) << game[file];
    }
    const std::string program = (fs::path(KEYLUME_PROGRAM_DIR) / "keylumectl").string();
    // Runs one "profile use" in its own process and is true only when the spawn worked and the
    // child exited with 0; standard output is discarded, standard error left to the test.
    const auto use = [&](const char* name) {
        std::vector<std::string> args{program, "--folder", dir.string(), "profile", "use", name};
        std::vector<char*> argv;
        for (auto& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        const int failed =
            posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        int raw = 0;
        return failed == 0 && ::waitpid(pid, &raw, 0) == pid && WIFEXITED(raw) &&
               WEXITSTATUS(raw) == 0;
    };
    // 500 rounds of two switches make a thousand processes; the ASSERT stops at the first failure
    // and names its round.
    for (int i = 0; i < 500; ++i) {
        ASSERT_TRUE(use("game")) << i;
        ASSERT_TRUE(use("default")) << i;
    }
    // After the last switch to default, the top-level files and profiles/default must both hold
    // the starting text, and profiles/game its own.
    for (const auto& file : files) {
        EXPECT_EQ(readFile(dir / file), home[file]) << file;
        EXPECT_EQ(readFile(dir / "profiles" / "default" / file), home[file]) << file;
        EXPECT_EQ(readFile(dir / "profiles" / "game" / file), game[file]) << file;
    }
    // active-profile holds the name and a newline.
    EXPECT_EQ(readFile(dir / "active-profile"), "default\n");
    // No temporary file or journal is left.
    std::vector<std::string> left;
    // Every regular file below the folder that is not .xml is collected, so a leftover temporary
    // ending in .tmp or any journal shows up.
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (entry.is_regular_file() && entry.path().extension() != ".xml")
            left.push_back(fs::relative(entry.path(), dir).string());
    // Sorted so the comparison does not depend on the order the walk returns entries in.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{".keylume.lock", "active-profile"}));
    fs::remove_all(dir);
}
