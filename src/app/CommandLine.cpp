#include "app/CommandLine.h"

namespace keylume {

GuiCommandLine parseGuiCommandLine(const std::vector<std::string>& args) {
    GuiCommandLine cl;
    std::vector<std::string> rest;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--simulate")
            cl.simulate = true;
        else if (args[i] == "--trace")
            cl.trace = true;
        else if (args[i] == "--folder" && i + 1 < args.size())
            cl.folder = args[++i];
        else
            rest.push_back(args[i]);
    }
    cl.hidden = rest.size() == 1 && rest[0] == "-hid";
    return cl;
}

} // namespace keylume
