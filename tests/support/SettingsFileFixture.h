/*
 * Helpers for settings file tests. TempFolder creates a unique folder under the system temp
 * directory and removes it, with its contents, when destroyed. readFile and writeFile move bytes
 * unchanged in binary mode. fixture resolves names under KEYLUME_TEST_DATA.
 */
#pragma once
// A temporary program folder for settings file tests, and byte-exact file reading.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace keylume::test {

struct TempFolder {
    std::filesystem::path path;
    TempFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "keylume-test-XXXXXX").string();
        // mkdtemp fills in the XXXXXX of pattern's own buffer with a unique name, then creates
        // that folder.
        path = mkdtemp(pattern.data());
    }
    ~TempFolder() { std::filesystem::remove_all(path); }
    std::filesystem::path operator/(const char* name) const { return path / name; }
};

inline std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeFile(const std::filesystem::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

inline std::filesystem::path fixture(const char* name) {
    return std::filesystem::path(KEYLUME_TEST_DATA) / name;
}

} // namespace keylume::test
