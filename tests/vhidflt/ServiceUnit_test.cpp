// The filter daemon's systemd unit, as the shipped devcon tool installs it (staged into a
// temporary root, so nothing on this machine is touched).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const fs::path kSource = fs::path(KEYLUME_TEST_DATA).parent_path().parent_path().parent_path();

std::string readFile(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

TEST(VhidfltServiceUnit, RunsWithCapChownAloneInBothPackages) {
    // The two copies of the tool are one tool.
    ASSERT_EQ(readFile(kSource / "driver/x64/devcon"), readFile(kSource / "driver/x86/devcon"));

    const fs::path base =
        fs::temp_directory_path() / ("keylume-unit-" + std::to_string(::getpid()));
    const fs::path drivers = base / "program" / "driver" / "x64", stage = base / "stage";
    fs::create_directories(drivers);
    fs::create_directories(stage);
    for (const char* f : {"devcon", "vhidflt.inf"})
        fs::copy_file(kSource / "driver/x64" / f, drivers / f);
    // The units and rules devcon installs are the shared templates beside the tool's folder.
    fs::copy(kSource / "driver/system", drivers.parent_path() / "system");
    for (const char* d : {"keylume-vhidev", "keylume-vhidflt"}) {
        std::ofstream(base / "program" / d) << "#!/bin/sh\n";
        fs::permissions(base / "program" / d, fs::perms::owner_all);
    }
    fs::copy_file(kSource / "config.xml", base / "program" / "config.xml");
    const std::string command =
        "KEYLUME_DEVCON_ROOT='" + stage.string() + "' '" + (drivers / "devcon").string() +
        "' install '" + (drivers / "vhidflt.inf").string() + "' 'root\\vhidev' >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    const std::string unit = readFile(stage / "etc/systemd/system/keylume-vhidflt.service");
    fs::remove_all(base);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // Every capability line of the unit: the bounding set names CAP_CHOWN and nothing else.
    std::istringstream lines(unit);
    std::vector<std::string> capabilityLines;
    for (std::string line; std::getline(lines, line);)
        if (line.find("Capabilit") != std::string::npos && line[0] != '#')
            capabilityLines.push_back(line);
    EXPECT_EQ(capabilityLines, std::vector<std::string>{"CapabilityBoundingSet=CAP_CHOWN"});
    EXPECT_NE(unit.find("\nNoNewPrivileges=yes\n"), std::string::npos);
}
