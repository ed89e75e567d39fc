/*
 * Turns the window program's argument list into a GuiCommandLine in one pass. The program's own
 * switches set flags, and options from kToolkitOptions are skipped together with their value. Any
 * other option that starts with a dash ends parsing with an error. Plain words and "-hid" collect
 * in a separate list, and hidden is true only when that list is exactly "-hid".
 */
#include "app/CommandLine.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace keylume {
namespace {

// The toolkit's options that the program lets through to it, with whether each takes a value.
constexpr std::array<std::pair<std::string_view, bool>, 20> kToolkitOptions{{
    {"-platform", true},
    {"-platformpluginpath", true},
    {"-platformtheme", true},
    {"-plugin", true},
    {"-qwindowgeometry", true},
    {"-qwindowicon", true},
    {"-qwindowtitle", true},
    {"-style", true},
    {"-stylesheet", true},
    {"-session", true},
    {"-display", true},
    {"-geometry", true},
    {"-name", true},
    {"-title", true},
    {"-visual", true},
    {"-reverse", false},
    {"-widgetcount", false},
    {"-nograb", false},
    {"-dograb", false},
    {"-sync", false},
}};

} // namespace

// Arguments are read left to right, and the first error returns at once with the flags set so far:
// {"--trace", "-x"} gives trace true and error "unknown option \"-x\"".
GuiCommandLine parseGuiCommandLine(const std::vector<std::string>& args) {
    GuiCommandLine cl;
    std::vector<std::string> rest;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--simulate") {
            cl.simulate = true;
        } else if (arg == "--trace") {
            cl.trace = true;
        } else if (arg == "--folder") {
            // A "--folder" at the end, or one followed by an empty string, is an error rather than
            // an empty folder.
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                cl.error = "--folder needs a folder";
                return cl;
            }
            // The pre-increment consumes the value so the loop never reads it as an option:
            // "--folder -hid" makes "-hid" the folder.
            cl.folder = args[++i];
        } else if (arg == "--help" || arg == "-h") {
            cl.help = true;
        } else if (arg == "--version") {
            cl.version = true;
        } else if (arg == "-hid") {
            // "-hid" is only collected here, so that "-hid extra" or "-hid -hid" do not count as
            // hidden.
            rest.push_back(arg);
        } else if (auto toolkit =
                       std::find_if(kToolkitOptions.begin(), kToolkitOptions.end(),
                                    [&](const auto& option) { return option.first == arg; });
                   toolkit != kToolkitOptions.end()) {
            // The toolkit reads them itself from the program's arguments.
            if (toolkit->second)
                ++i;
        } else if (arg.size() > 1 && arg[0] == '-') {
            cl.error = "unknown option \"" + arg + "\"";
            return cl;
        } else {
            rest.push_back(arg);
        }
    }
    // {"-hid"} and {"--trace", "-hid"} give hidden; {"-hid", "x"} does not, and neither does an
    // empty list.
    cl.hidden = rest.size() == 1 && rest[0] == "-hid";
    return cl;
}

std::string guiUsageText() {
    return "usage: keylume [--simulate] [--folder DIR] [--trace] [-hid]\n"
           "  --simulate    a simulated keyboard and drivers, with a window to press its keys\n"
           "  --folder DIR  use DIR as the program folder (config.xml, uires, settings)\n"
           "  --trace       the device searches and the keyboard channel on standard output\n"
           "  -hid          start in the tray, as the desktop's autostart does\n"
           "  --help        this text\n"
           "  --version     the program's version\n"
           "keylumectl does the same from a terminal: keylumectl --help.\n";
}

} // namespace keylume
