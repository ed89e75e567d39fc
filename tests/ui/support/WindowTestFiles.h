#pragma once
// What the window tests compare: reports as hexadecimal text and a folder's files byte for byte.

#include "hid/HidReport.h"

#include <QString>
#include <QStringList>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace keylume::ui::test {

inline QString hex(const HidReport& report) {
    QStringList bytes;
    for (uint8_t b : report)
        bytes << QStringLiteral("%1").arg(b, 2, 16, QChar('0'));
    return bytes.join(' ');
}

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every regular file of a folder with its contents: what "nothing changed" compares.
inline std::map<std::filesystem::path, std::string>
folderContents(const std::filesystem::path& folder) {
    std::map<std::filesystem::path, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file())
            files[entry.path().filename()] = readFile(entry.path());
    return files;
}

} // namespace keylume::ui::test
