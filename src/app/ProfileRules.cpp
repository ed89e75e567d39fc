/*
 * Turns the rules file's XML into ProfileRules and back, and picks the profile for a focused
 * window. parseProfileRules and encodeProfileRules share ruleProblem, which judges each rule
 * against the rules kept before it, so the encoder drops exactly what the parser would. Window
 * matching goes through sameApplication, which splits names with appName and compares them ASCII
 * case-insensitively. chooseProfile tries the kept rules in order, then otherwise, then the
 * default profile.
 */
#include "app/ProfileRules.h"

#include "app/ProfileName.h"
#include "config/XmlFile.h"

#include <algorithm>
#include <cstdint>

namespace keylume {
namespace {

char lowerAscii(char c) {
    // Only A to Z are folded; every other byte, UTF-8 bytes included, must be equal exactly.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    // The sizes are compared first, which also keeps std::equal from reading past the end of b.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return lowerAscii(x) == lowerAscii(y);
           });
}

// An application's name as either desktop gives it: a ".desktop" ending dropped; a reverse-DNS
// id (two dots or more: "org.gnome.Nautilus") is known on X11 by its last part ("Nautilus").
struct AppName {
    std::string_view full;
    std::string_view last;
    bool reverseDns = false;
};

AppName appName(std::string_view name) {
    constexpr std::string_view kDesktop = ".desktop";
    // The name must be longer than the ending, so a name that is only ".desktop" stays whole. For
    // example, "org.gnome.Nautilus.desktop" becomes "org.gnome.Nautilus".
    if (name.size() > kDesktop.size() &&
        equalsIgnoringAsciiCase(name.substr(name.size() - kDesktop.size()), kDesktop))
        name.remove_suffix(kDesktop.size());
    AppName out{name, name};
    // A trailing dot would leave an empty last part, so such a name counts as plain: "a.b." has
    // two dots but is not reverse-DNS.
    out.reverseDns = std::count(name.begin(), name.end(), '.') >= 2 && name.back() != '.';
    if (out.reverseDns)
        out.last = name.substr(name.rfind('.') + 1);
    return out;
}

// Whether a rule's name and a window's name are the same application: two ids must be the same
// id; an id and a plain name compare by the id's last part.
bool sameApplication(std::string_view rule, std::string_view window) {
    if (window.empty())
        return false;
    const AppName a = appName(rule), b = appName(window);
    // "org.gnome.Nautilus" against "Nautilus" compares "Nautilus" with "Nautilus" and matches.
    // "org.gnome.Nautilus" against "org.kde.Nautilus" compares the whole ids and does not match.
    if (a.reverseDns && b.reverseDns)
        return equalsIgnoringAsciiCase(a.full, b.full);
    return equalsIgnoringAsciiCase(a.last, b.last);
}

// Why a class cannot be a rule's; empty when it can.
std::string classProblem(std::string_view windowClass) {
    if (windowClass.empty())
        return "no class";
    if (windowClass.size() > kMaxWindowClassBytes)
        return "a class longer than " + std::to_string(kMaxWindowClassBytes) + " bytes";
    for (char c : windowClass)
        if (static_cast<uint8_t>(c) < 0x20 || c == 0x7F)
            return "a class with control characters";
    return {};
}

// Why rule cannot be kept after the rules before it; empty when it can.
std::string ruleProblem(const ProfileRule& rule, const std::vector<ProfileRule>& before) {
    if (std::string problem = classProblem(rule.windowClass); !problem.empty())
        return problem;
    if (rule.profile.empty())
        return "no profile";
    if (std::string problem = profileNameProblem(rule.profile); !problem.empty())
        return problem;
    // Duplicates are judged by the class text ignoring ASCII case, not by sameApplication, so
    // "org.gnome.Nautilus" and "Nautilus" can both be kept.
    for (const ProfileRule& earlier : before)
        if (equalsIgnoringAsciiCase(earlier.windowClass, rule.windowClass))
            return "the class \"" + earlier.windowClass + "\" has an earlier rule";
    return {};
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

ParsedProfileRules parseProfileRules(std::string_view text) {
    ParsedProfileRules parsed;
    pugi::xml_document doc;
    const auto loaded =
        doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
    const pugi::xml_node root = doc.child("rules");
    // Text that does not parse and a document without a <rules> root both give ok false. The first
    // gets pugixml's description and the second a fixed message, and the rules stay at their
    // defaults.
    if (!loaded || !root) {
        parsed.ok = false;
        parsed.problems.push_back(loaded ? "no <rules> element" : loaded.description());
        return parsed;
    }
    const std::string enabled = root.attribute("enabled").as_string();
    // Any other value, an absent attribute included, leaves switching off.
    parsed.rules.enabled = enabled == "1" || enabled == "true";
    // An absent otherwise keeps the "default" set in ProfileRules. A refused one is reported and
    // also leaves that value.
    if (pugi::xml_attribute otherwise = root.attribute("otherwise")) {
        const std::string name = otherwise.as_string();
        if (std::string problem = profileNameProblem(name); problem.empty())
            parsed.rules.otherwise = name;
        else
            parsed.problems.push_back("otherwise: " + problem + "; \"default\" is used");
    }
    // number counts every <rule> element, kept or not, so a message names a rule by its place in
    // the file.
    int number = 0;
    for (pugi::xml_node node : root.children("rule")) {
        ++number;
        // The cap counts only kept rules, so rules left out for a problem use up no places.
        // Reaching the cap stops reading rather than judging the rest one by one.
        if (parsed.rules.rules.size() == kMaxProfileRules) {
            parsed.problems.push_back("more than " + std::to_string(kMaxProfileRules) +
                                      " rules: the rest are left out");
            break;
        }
        // A missing attribute reads as an empty string, which ruleProblem then refuses.
        ProfileRule rule{node.attribute("class").as_string(),
                         node.attribute("profile").as_string()};
        if (std::string problem = ruleProblem(rule, parsed.rules.rules); !problem.empty()) {
            parsed.problems.push_back("rule " + std::to_string(number) + ": " + problem +
                                      "; left out");
            continue;
        }
        parsed.rules.rules.push_back(std::move(rule));
    }
    return parsed;
}

std::string encodeProfileRules(const ProfileRules& rules) {
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("rules");
    root.append_attribute("enabled") = rules.enabled ? "1" : "0";
    // An unusable otherwise is written as the default profile's name, the same value the parser
    // would fall back to.
    root.append_attribute("otherwise") =
        profileNameProblem(rules.otherwise).empty() ? rules.otherwise.c_str() : kDefaultProfile;
    std::vector<ProfileRule> kept;
    for (const ProfileRule& rule : rules.rules) {
        // kept holds only the rules written so far, so duplicates and the cap are judged exactly
        // as the parser will judge them when reading back.
        if (kept.size() == kMaxProfileRules || !ruleProblem(rule, kept).empty())
            continue;
        kept.push_back(rule);
        pugi::xml_node node = root.append_child("rule");
        node.append_attribute("class") = rule.windowClass.c_str();
        node.append_attribute("profile") = rule.profile.c_str();
    }
    return xmlText(doc);
}

// Both of the window's names are tried, as for rules, so the own name found in either the instance
// or the class is enough.
bool isOwnWindow(const platform::FocusedWindow& window) {
    return sameApplication(kOwnWindowClass, window.instance) ||
           sameApplication(kOwnWindowClass, window.className);
}

bool ruleMatches(const ProfileRule& rule, const platform::FocusedWindow& window) {
    return sameApplication(rule.windowClass, window.instance) ||
           sameApplication(rule.windowClass, window.className);
}

std::optional<std::string> chooseProfile(const ProfileRules& rules,
                                         const platform::FocusedWindow& window,
                                         const std::vector<std::string>& profiles) {
    if (!rules.enabled || (window.instance.empty() && window.className.empty()))
        return std::nullopt;
    if (isOwnWindow(window))
        return std::nullopt;
    // A rule whose profile is not in profiles is passed over rather than ending the search, so a
    // later rule can still match through the window's other name.
    for (const ProfileRule& rule : rules.rules)
        if (ruleMatches(rule, window) && contains(profiles, rule.profile))
            return rule.profile;
    // otherwise is used only when it is in profiles; the default profile's name is returned
    // without that check.
    if (contains(profiles, rules.otherwise))
        return rules.otherwise;
    return std::string(kDefaultProfile);
}

} // namespace keylume
