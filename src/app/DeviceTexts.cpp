#include "app/DeviceTexts.h"

namespace keylume {
namespace {

// A path in double quotes for a shell line, with the characters that stay special inside
// double quotes escaped.
std::string quoted(const std::filesystem::path& path) {
    std::string text = "\"";
    for (char c : path.string()) {
        if (c == '"' || c == '\\' || c == '$' || c == '`')
            text += '\\';
        text += c;
    }
    return text + "\"";
}

} // namespace

std::string firmwareText(int32_t version, const Translate& translate) {
    auto tr = [&](std::string_view text) {
        return translate ? translate(text) : std::string(text);
    };
    std::string text = tr("Firmware");
    if (version == 0)
        return text + tr(": ") + tr("Early version");
    return text + ": v" + std::to_string(version >> 8) + "." + std::to_string(version & 0xFF);
}

std::string serviceInstallCommand(const std::filesystem::path& driverFolder) {
    return "sudo " + quoted(driverFolder / "devcon") + " install " +
           quoted(driverFolder / "vhidflt.inf") + " 'root\\vhidev'";
}

} // namespace keylume
