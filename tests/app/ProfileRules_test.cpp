// The rules of automatic profile switching: profiles/rules.xml's text, the choice for a focused
// window, and how the store keeps the rules in step with renames and deletes.

#include "app/ProfileName.h"
#include "app/ProfileRules.h"
#include "app/ProfileStore.h"
#include "support/SettingsFileFixture.h"

#include <gtest/gtest.h>

using namespace keylume;
using keylume::platform::FocusedWindow;
using keylume::test::readFile;
using keylume::test::TempFolder;
using keylume::test::writeFile;
namespace fs = std::filesystem;

namespace {

// The exact text encodeProfileRules must produce for goldenRules(): tab-indented rule elements, a
// space before each "/>", and in the profile name <, & and " escaped as &lt;, &amp; and &quot;
// while > stays bare; the comparison is byte for byte, so any change in spacing or escaping fails.
const char kGolden[] = "<?xml version=\"1.0\"?>\n"
                       "<rules enabled=\"1\" otherwise=\"work\">\n"
                       "\t<rule class=\"Steam\" profile=\"Games\" />\n"
                       "\t<rule class=\"firefox\" profile=\"&lt;web> &amp; &quot;mail&quot;\" />\n"
                       "\t<rule class=\"krita\" profile=\"Рисунок\" />\n"
                       "</rules>\n";

// The in-memory twin of kGolden, used both as the encoder's input and as the parser's expected
// result; the non-ASCII profile name must pass through both directions unescaped.
ProfileRules goldenRules() {
    ProfileRules rules;
    rules.enabled = true;
    rules.otherwise = "work";
    rules.rules = {{"Steam", "Games"}, {"firefox", "<web> & \"mail\""}, {"krita", "Рисунок"}};
    return rules;
}

} // namespace

TEST(ProfileRules, EncodesByteExactAndReadsBackTheSame) {
    EXPECT_EQ(encodeProfileRules(goldenRules()), kGolden);
    // The round trip closes here: the golden text parses with ok set, no problems and rules equal
    // to those it was encoded from.
    const ParsedProfileRules parsed = parseProfileRules(kGolden);
    EXPECT_TRUE(parsed.ok);
    EXPECT_TRUE(parsed.problems.empty());
    EXPECT_EQ(parsed.rules, goldenRules());

    // An empty ProfileRules is disabled with otherwise "default" and has no rule children, so the
    // root element itself is written self-closing.
    EXPECT_EQ(encodeProfileRules({}), "<?xml version=\"1.0\"?>\n"
                                      "<rules enabled=\"0\" otherwise=\"default\" />\n");
    // What the parser would leave out is not written either.
    ProfileRules bad = goldenRules();
    // Three entries the parser would refuse: "../x" is no valid profile name, "STEAM" repeats
    // "Steam" in another case, and an empty class is refused; the read-back has no problems, so
    // none of them reached the text, and otherwise falls back to "default".
    bad.otherwise = "../x";
    bad.rules.push_back({"STEAM", "Other"});
    bad.rules.push_back({"", "Games"});
    const ParsedProfileRules back = parseProfileRules(encodeProfileRules(bad));
    EXPECT_TRUE(back.problems.empty());
    EXPECT_EQ(back.rules.otherwise, "default");
    EXPECT_EQ(back.rules.rules, goldenRules().rules);
}

TEST(ProfileRules, ParsesLenientlyAndSaysWhatItLeftOut) {
    struct Case {
        const char* name;
        std::string text;
        bool ok;
        bool enabled;
        std::string otherwise;
        std::vector<ProfileRule> rules;
        size_t problems;
    };
    // Each string is one byte over its limit; the loop runs i from 0 through kMaxProfileRules
    // inclusive, so many holds kMaxProfileRules + 1 rules, each with its own class so that only
    // the count limit can drop one.
    const std::string longClass(kMaxWindowClassBytes + 1, 'c');
    const std::string longName(kProfileNameMaxBytes + 1, 'p');
    std::string many = "<rules enabled=\"1\">";
    for (size_t i = 0; i <= kMaxProfileRules; ++i)
        many += "<rule class=\"c" + std::to_string(i) + "\" profile=\"p\"/>";
    many += "</rules>";
    // A text that is no rules document gives ok false, exactly one problem and the defaults, while
    // a bad rule or attribute only adds a problem and is skipped; for example "missing attributes"
    // keeps C→D and reports 3 (no class, no profile, empty class), "bad profile names" reports 4
    // (.hidden, a/b, rules.xml, the over-long name), and "duplicate classes" keeps the first Steam
    // and reports 2.
    const std::vector<Case> cases = {
        {"not XML", "<rules", false, false, "default", {}, 1},
        {"empty", "", false, false, "default", {}, 1},
        {"another root", "<record/>", false, false, "default", {}, 1},
        {"unknown elements and attributes ignored",
         "<rules enabled=\"true\" colour=\"red\"><note/><rule class=\"A\" profile=\"B\" x=\"1\">"
         "<sub/></rule><other class=\"C\" profile=\"D\"/></rules>",
         true,
         true,
         "default",
         {{"A", "B"}},
         0},
        {"enabled only for 1 or true", "<rules enabled=\"yes\"/>", true, false, "default", {}, 0},
        {"missing attributes",
         "<rules enabled=\"1\"><rule class=\"A\"/><rule profile=\"B\"/><rule class=\"\" "
         "profile=\"B\"/><rule class=\"C\" profile=\"D\"/></rules>",
         true,
         true,
         "default",
         {{"C", "D"}},
         3},
        {"bad profile names",
         "<rules otherwise=\".hidden\"><rule class=\"A\" profile=\"a/b\"/><rule class=\"B\" "
         "profile=\"rules.xml\"/><rule class=\"C\" profile=\"" +
             longName + "\"/><rule class=\"D\" profile=\"ok\"/></rules>",
         true,
         false,
         "default",
         {{"D", "ok"}},
         4},
        {"duplicate classes, any case: the first stays",
         "<rules><rule class=\"Steam\" profile=\"A\"/><rule class=\"sTEAM\" profile=\"B\"/>"
         "<rule class=\"Steam\" profile=\"A\"/></rules>",
         true,
         false,
         "default",
         {{"Steam", "A"}},
         2},
        {"over-long and control characters in a class",
         "<rules><rule class=\"" + longClass +
             "\" profile=\"A\"/><rule class=\"a&#9;b\" profile=\"A\"/></rules>",
         true,
         false,
         "default",
         {},
         2},
    };
    // Each expectation streams the case's name, so a failure says which text broke.
    for (const Case& c : cases) {
        const ParsedProfileRules parsed = parseProfileRules(c.text);
        EXPECT_EQ(parsed.ok, c.ok) << c.name;
        EXPECT_EQ(parsed.rules.enabled, c.enabled) << c.name;
        EXPECT_EQ(parsed.rules.otherwise, c.otherwise) << c.name;
        EXPECT_EQ(parsed.rules.rules, c.rules) << c.name;
        EXPECT_EQ(parsed.problems.size(), c.problems) << c.name;
    }
    // The rule past the limit is dropped and reported once, leaving exactly kMaxProfileRules.
    const ParsedProfileRules cut = parseProfileRules(many);
    EXPECT_EQ(cut.rules.rules.size(), kMaxProfileRules);
    EXPECT_EQ(cut.problems.size(), 1u);
}

TEST(ProfileRules, ChoosesTheFirstMatchTheOtherwiseOrNothing) {
    ProfileRules rules;
    rules.enabled = true;
    rules.otherwise = "work";
    // The list exercises order: the second Steam rule can never win over the first, and gimp names
    // "gone", a profile absent from the list below, so its window falls through to the Gimp rule.
    rules.rules = {{"Steam", "Games"},
                   {"navigator", "web"},
                   {"gimp", "gone"},
                   {"Gimp", "art"},
                   {"Steam", "never"}};
    // The profiles that exist; a rule naming one not listed here is skipped, and an otherwise
    // naming one not listed yields "default", as the check at the end shows.
    const std::vector<std::string> profiles{"default", "Games", "web", "work", "art", "never"};
    struct Case {
        const char* name;
        FocusedWindow window;
        std::optional<std::string> chosen;
    };
    // The case names treat the first string as the instance name and the second as the class;
    // either one matches a rule case-insensitively but only as a whole name ("steamy" and
    // "Steamer" fall to otherwise), and nullopt means the current profile is kept, both for the
    // program's own window and when no window is focused.
    const std::vector<Case> cases = {
        {"class name, other case", {"steam_app", "STEAM"}, "Games"},
        {"instance name", {"navigator", "Firefox"}, "web"},
        {"first match wins", {"steam", "x"}, "Games"},
        {"a rule for a deleted profile falls through", {"gimp", "Gimp"}, "art"},
        {"whole names only", {"steamy", "Steamer"}, "work"},
        {"no match: otherwise", {"xterm", "XTerm"}, "work"},
        {"our own window keeps the profile", {"keylume", "keylume"}, std::nullopt},
        {"our own window, either name, any case", {"x", "Keylume"}, std::nullopt},
        {"no focused window keeps it", {"", ""}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chooseProfile(rules, c.window, profiles), c.chosen) << c.name;

    // Wayland's application ids and X11's classes: a rule written on one desktop matches the
    // same application on the other, and two different ids never match by their last part.
    ProfileRules across;
    across.enabled = true;
    // across sets no otherwise, so an unmatched window gets "default"; the cases show a dotted
    // rule matching a Wayland id in any case and an X11 class equal to its last part, a plain rule
    // matching the last part of an id, a rule's ".desktop" ending being dropped, a name with one
    // dot not split as an id, and an id ending in keylume counting as the program's own window.
    across.rules = {{"org.gnome.Nautilus", "web"}, {"steam", "Games"}, {"Gimp.desktop", "art"}};
    const std::vector<Case> desktops = {
        {"id rule, Wayland window", {"", "org.gnome.nautilus"}, "web"},
        {"id rule, X11 class", {"nautilus", "Nautilus"}, "web"},
        {"id rule, other vendor's id", {"", "org.example.Nautilus"}, "default"},
        {"plain rule, Wayland id", {"", "com.valvesoftware.Steam"}, "Games"},
        {"plain rule, X11 class", {"steamwebhelper", "Steam"}, "Games"},
        {".desktop ending ignored", {"", "gimp"}, "art"},
        {"one dot is not an id", {"", "gimp-2.10"}, "default"},
        {"our own window's id", {"", "invalid.keylume.keylume"}, std::nullopt},
    };
    for (const Case& c : desktops)
        EXPECT_EQ(chooseProfile(across, c.window, profiles), c.chosen) << c.name;

    // The own-window check comes before any rule, so even a rule naming keylume explicitly yields
    // nullopt.
    rules.rules.push_back({"keylume", "Games"}); // never beats our own window
    EXPECT_EQ(chooseProfile(rules, {"keylume", "keylume"}, profiles), std::nullopt);
    // The otherwise profile no longer exists, so an unmatched window gets "default" rather than
    // "deleted".
    rules.otherwise = "deleted";
    EXPECT_EQ(chooseProfile(rules, {"xterm", "XTerm"}, profiles), "default");
    // Disabled rules choose nothing, even for a window a rule matches.
    rules.enabled = false;
    EXPECT_EQ(chooseProfile(rules, {"steam", "Steam"}, profiles), std::nullopt);
}

TEST(ProfileRules, TheStoreKeepsRulesInStepWithRenamesAndDeletes) {
    TempFolder folder;
    ProfileStore store(folder.path);
    // With no rules file, reading is ok and gives a default-constructed ProfileRules.
    EXPECT_TRUE(store.readRules().ok); // no file: the defaults
    EXPECT_EQ(store.readRules().rules, ProfileRules{});
    ASSERT_TRUE(store.save("Games"));
    ASSERT_TRUE(store.save("art"));

    ProfileRules rules;
    rules.enabled = true;
    rules.otherwise = "art";
    rules.rules = {{"Steam", "Games"}, {"gimp", "art"}, {"lutris", "Games"}};
    // The stored file is exactly the encoder's output; the count of 3 is default, Games and art,
    // so the rules file is not listed as a profile.
    ASSERT_TRUE(store.saveRules(rules));
    EXPECT_EQ(readFile(store.rulesPath()), encodeProfileRules(rules));
    EXPECT_EQ(store.list().size(), 3u); // rules.xml is no profile

    // Both rules naming Games (indices 0 and 2) now name Spiele; the otherwise "art" is untouched.
    ASSERT_TRUE(store.rename("Games", "Spiele"));
    rules.rules[0].profile = rules.rules[2].profile = "Spiele";
    EXPECT_EQ(store.readRules().rules, rules);

    // A delete drops the rules naming the profile, and an otherwise naming it is the default.
    ASSERT_TRUE(store.remove("art"));
    rules.otherwise = "default";
    rules.rules.erase(rules.rules.begin() + 1);
    EXPECT_EQ(store.readRules().rules, rules);

    // A file that is not rules is reported, and left alone by a rename.
    writeFile(store.rulesPath(), "<rules");
    const ParsedProfileRules broken = store.readRules();
    EXPECT_FALSE(broken.ok);
    ASSERT_EQ(broken.problems.size(), 1u);
    EXPECT_NE(broken.problems[0].find("rules.xml"), std::string::npos);
    ASSERT_TRUE(store.rename("Spiele", "Games"));
    EXPECT_EQ(readFile(store.rulesPath()), "<rules");
}
