// The daemons' systemd units, as the shipped devcon tool installs them (staged into a temporary
// root, so nothing on this machine is touched).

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

struct Units {
    std::string vhidev, vhidflt;
};

// Both units as `devcon install` writes them, installed once for every test.
const Units& installedUnits() {
    static const Units units = [] {
        // The two copies of the tool are one tool.
        EXPECT_EQ(readFile(kSource / "driver/x64/devcon"), readFile(kSource / "driver/x86/devcon"));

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
        Units out{readFile(stage / "etc/systemd/system/keylume-vhidev.service"),
                  readFile(stage / "etc/systemd/system/keylume-vhidflt.service")};
        fs::remove_all(base);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        return out;
    }();
    return units;
}

// Every uncommented line of the unit that names capabilities.
std::vector<std::string> capabilityLines(const std::string& unit) {
    std::istringstream lines(unit);
    std::vector<std::string> out;
    for (std::string line; std::getline(lines, line);)
        if (line.find("Capabilit") != std::string::npos && line[0] != '#')
            out.push_back(line);
    return out;
}

bool hasLine(const std::string& unit, const std::string& line) {
    return ("\n" + unit).find("\n" + line + "\n") != std::string::npos;
}

} // namespace

TEST(VhidfltServiceUnit, RunsWithCapChownAlone) {
    const std::string& unit = installedUnits().vhidflt;
    ASSERT_FALSE(unit.empty());
    EXPECT_EQ(capabilityLines(unit), std::vector<std::string>{"CapabilityBoundingSet=CAP_CHOWN"});
    // Root parsing its clients' requests: kernel settings, modules, namespaces and any call an
    // ordinary service does not make stay out of reach.
    for (const char* line :
         {"NoNewPrivileges=yes", "ProtectSystem=strict", "ProtectKernelTunables=yes",
          "ProtectKernelModules=yes", "ProtectControlGroups=yes", "ProtectClock=yes",
          "RestrictNamespaces=yes", "RestrictSUIDSGID=yes", "SystemCallArchitectures=native",
          "SystemCallFilter=@system-service", "DevicePolicy=closed"})
        EXPECT_TRUE(hasLine(unit, line)) << line;
}

TEST(VhidevServiceUnit, RunsWithNoCapabilityAndOnlyUhid) {
    const std::string& unit = installedUnits().vhidev;
    ASSERT_FALSE(unit.empty());
    // An empty bounding set: root by uid alone, which is all /dev/uhid (root's, 0600) asks.
    EXPECT_EQ(capabilityLines(unit), std::vector<std::string>{"CapabilityBoundingSet="});
    // It may open /dev/uhid and no other device.
    for (const char* line : {"NoNewPrivileges=yes", "ProtectSystem=strict", "DevicePolicy=closed",
                             "DeviceAllow=/dev/uhid rw", "ProtectKernelModules=yes",
                             "ProtectProc=invisible", "RestrictSUIDSGID=yes",
                             "SystemCallArchitectures=native", "SystemCallFilter=@system-service"})
        EXPECT_TRUE(hasLine(unit, line)) << line;
    std::istringstream lines(unit);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("DeviceAllow=", 0) == 0) {
            EXPECT_EQ(line, "DeviceAllow=/dev/uhid rw");
        }
    }
}
