/*
 * Checks the XML file helpers: xmlText formats a pugixml document; writeFileAtomically and
 * saveXmlFile write a whole file through a temporary beside its target; loadXmlFile and
 * readXmlFile read one back, the latter telling Loaded, Missing, Unreadable and NotXml apart.
 * Saves follow links to the target, keep its permissions, replace only regular files and leave
 * nothing behind. A load or save also removes leftover temporaries of that file whose process is
 * gone.
 */
#include "config/XmlFile.h"

#include "support/DeviceNode.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace keylume;
namespace fs = std::filesystem;

namespace {

// entryCount counts the folder's top-level entries, to show that nothing was left beside a file.
struct TempFolder {
    fs::path path;
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "keylume-xmlfile-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~TempFolder() { fs::remove_all(path); }
    size_t entryCount() const {
        return static_cast<size_t>(
            std::distance(fs::directory_iterator(path), fs::directory_iterator()));
    }
};

// Read in binary, so bytes are compared exactly.
std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

TEST(XmlFile, WritesDeclarationWithoutEncodingTabsAndSeveralTopLevelElements) {
    pugi::xml_document doc;
    // An empty document gives the declaration alone, without an encoding attribute.
    EXPECT_EQ(xmlText(doc), "<?xml version=\"1.0\"?>\n");

    auto a = doc.append_child("config");
    a.append_attribute("type").set_value("0");
    a.append_attribute("name").set_value("a&b");
    doc.append_child("macro").append_child("group").append_child("item");
    // Children are indented with tabs, empty elements close with " />", & is escaped, and several
    // top-level elements are written in order.
    EXPECT_EQ(xmlText(doc), "<?xml version=\"1.0\"?>\n"
                            "<config type=\"0\" name=\"a&amp;b\" />\n"
                            "<macro>\n"
                            "\t<group>\n"
                            "\t\t<item />\n"
                            "\t</group>\n"
                            "</macro>\n");
}

TEST(XmlFile, ReplacesTheFileWholeAndKeepsItsPermissions) {
    TempFolder dir;
    fs::path file = dir.path / "record.xml";
    std::ofstream(file) << "old contents that are longer than the new ones";
    ::chmod(file.c_str(), 0640);

    ASSERT_TRUE(writeFileAtomically(file, "new"));
    EXPECT_EQ(readAll(file), "new");
    EXPECT_EQ(fs::status(file).permissions(), fs::perms(0640));
    EXPECT_EQ(dir.entryCount(), 1u); // no temporary file left behind
}

TEST(XmlFile, FailedWriteLeavesNoTraceAndReportsFalse) {
    TempFolder dir;
    // An empty path fails.
    EXPECT_FALSE(writeFileAtomically({}, "x"));
    // A missing parent folder fails too.
    EXPECT_FALSE(writeFileAtomically(dir.path / "missing" / "record.xml", "x"));

    // A folder in the target's place: the rename fails after the data was written.
    fs::create_directory(dir.path / "record.xml");
    std::ofstream(dir.path / "record.xml" / "keep") << "kept";
    EXPECT_FALSE(writeFileAtomically(dir.path / "record.xml", "x"));
    // The folder and its contents are untouched, and the count of one shows the temporary was
    // removed after the failed rename.
    EXPECT_EQ(readAll(dir.path / "record.xml" / "keep"), "kept");
    EXPECT_EQ(dir.entryCount(), 1u);
}

TEST(XmlFile, LoadRejectsMissingAndMalformedFiles) {
    TempFolder dir;
    pugi::xml_document doc;
    EXPECT_FALSE(loadXmlFile(doc, dir.path / "none.xml"));
    fs::create_directory(dir.path / "folder.xml"); // opens, but is no file
    // A folder is refused even with acceptEmpty.
    EXPECT_FALSE(loadXmlFile(doc, dir.path / "folder.xml", true));
    std::ofstream(dir.path / "bad.xml") << "<record code=\"1\"";
    EXPECT_FALSE(loadXmlFile(doc, dir.path / "bad.xml"));
    std::ofstream(dir.path / "empty.xml") << "<?xml version=\"1.0\"?>\n";
    // A declaration with no element is refused by default and accepted with acceptEmpty, which
    // never lets malformed text through.
    EXPECT_FALSE(loadXmlFile(doc, dir.path / "empty.xml"));
    EXPECT_TRUE(loadXmlFile(doc, dir.path / "empty.xml", /*acceptEmpty=*/true));
    EXPECT_FALSE(loadXmlFile(doc, dir.path / "bad.xml", /*acceptEmpty=*/true));
    // Several top-level elements load, and the second is reachable.
    std::ofstream(dir.path / "two.xml") << "<a/>\n<b/>";
    ASSERT_TRUE(loadXmlFile(doc, dir.path / "two.xml"));
    EXPECT_TRUE(doc.child("b"));
}

// What each kind of file reads as; an empty list (acceptEmpty) is the declaration alone.
TEST(XmlFile, ReadTellsMissingUnreadableAndNotXmlApart) {
    TempFolder dir;
    struct Case {
        const char* name;
        std::string text;
        XmlFileState state;
    };
    // 4096 zero bytes: accepted as a tail after the elements, but a zero before or between
    // elements makes the file NotXml.
    const std::string zeros(4096, '\0');
    const Case cases[] = {
        {"declaration", "<?xml version=\"1.0\"?>\n", XmlFileState::Loaded},
        {"declaration with blanks and BOM", "\xEF\xBB\xBF \n<?xml version=\"1.0\"?>\r\n\t\n",
         XmlFileState::Loaded},
        {"elements", "<?xml version=\"1.0\"?>\n<record code=\"4\" />\n", XmlFileState::Loaded},
        {"elements and a tail of zeros", "<record code=\"4\" />\n" + zeros, XmlFileState::Loaded},
        {"empty file", "", XmlFileState::NotXml},
        {"blanks only", " \n\t\n", XmlFileState::NotXml},
        {"plain text", "these are my bindings\n", XmlFileState::NotXml},
        {"binary", std::string("\x01\x02\xff\xfe\x80 binary", 12), XmlFileState::NotXml},
        {"lone comment", "<!-- nothing here -->\n", XmlFileState::NotXml},
        {"declaration and comment", "<?xml version=\"1.0\"?>\n<!-- x -->\n", XmlFileState::NotXml},
        {"zeros before the elements", zeros + "<record code=\"4\" />\n<record code=\"5\" />\n",
         XmlFileState::NotXml},
        {"declaration, zero, elements",
         "<?xml version=\"1.0\"?>\n" + std::string(1, '\0') + "<record code=\"4\" />\n",
         XmlFileState::NotXml},
        {"elements, zero, elements",
         "<record code=\"4\" />\n" + std::string(1, '\0') + "<record code=\"5\" />\n",
         XmlFileState::NotXml},
        {"unclosed element", "<record code=\"1\"", XmlFileState::NotXml},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path file = dir.path / "record.xml";
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.text;
        pugi::xml_document doc;
        EXPECT_EQ(readXmlFile(doc, file, /*acceptEmpty=*/true), c.state);
        // Whenever the state is not Loaded, doc stays empty, so a partly parsed document never
        // reaches the caller.
        if (c.state != XmlFileState::Loaded) {
            EXPECT_FALSE(doc.first_child());
        }
    }

    pugi::xml_document doc;
    // A missing file and a dangling link are Missing; a folder, a FIFO and a link to a device are
    // Unreadable.
    EXPECT_EQ(readXmlFile(doc, dir.path / "none.xml"), XmlFileState::Missing);
    fs::create_symlink(dir.path / "gone.xml", dir.path / "dangling.xml");
    EXPECT_EQ(readXmlFile(doc, dir.path / "dangling.xml"), XmlFileState::Missing);
    fs::create_directory(dir.path / "folder.xml");
    EXPECT_EQ(readXmlFile(doc, dir.path / "folder.xml"), XmlFileState::Unreadable);
    ASSERT_EQ(::mkfifo((dir.path / "fifo.xml").c_str(), 0600), 0);
    EXPECT_EQ(readXmlFile(doc, dir.path / "fifo.xml"), XmlFileState::Unreadable); // not waited on
    test_support::makeDeviceNode(dir.path / "zero");
    fs::create_symlink(dir.path / "zero", dir.path / "zero.xml");
    EXPECT_EQ(readXmlFile(doc, dir.path / "zero.xml"), XmlFileState::Unreadable);
    std::ofstream(dir.path / "secret.xml") << "<a/>";
    ::chmod((dir.path / "secret.xml").c_str(), 0);
    if (::access((dir.path / "secret.xml").c_str(), R_OK) != 0) { // root reads it anyway
        EXPECT_EQ(readXmlFile(doc, dir.path / "secret.xml"), XmlFileState::Unreadable);
    }
}

// A save killed mid-write leaves "<file>.<pid>.<n>.tmp"; the next load or save of that file
// removes it once its process is gone, and leaves everything else alone.
TEST(XmlFile, LoadAndSaveRemoveTemporariesOfDeadSaves) {
    TempFolder dir;
    fs::path file = dir.path / "record.xml";
    std::ofstream(file) << "<a/>";

    // A process id that is surely gone: a child that has been reaped.
    pid_t child = ::fork();
    // The child exits at once and is reaped below, so its pid no longer names a running process.
    if (child == 0)
        ::_exit(0);
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    const std::string dead = std::to_string(child);
    // The test's parent is running, and the test's own pid is alive by definition.
    const std::string alive = std::to_string(::getppid());
    const std::string self = std::to_string(::getpid());

    const auto plant = [&](const std::string& name) { std::ofstream(dir.path / name) << "half"; };
    const auto remaining = [&] {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir.path))
            names.insert(e.path().filename().string());
        return names;
    };
    // Everything here must survive; only record.xml.<dead pid>.<digits>.tmp matches the removed
    // form.
    const std::set<std::string> kept = {
        "record.xml",
        "record.xml." + alive + ".0.tmp", // its process runs
        "record.xml." + self + ".7.tmp",  // this process's own
        "macro.xml." + dead + ".0.tmp",   // another file's
        "record.xml." + dead + ".x.tmp",  // not of this naming
        "record.xml." + dead + ".0.tmp.bak",
    };
    for (const auto& name : kept)
        if (name != "record.xml")
            plant(name);

    // Two temporaries of the dead process with different counters, both to be removed by the load.
    plant("record.xml." + dead + ".0.tmp");
    plant("record.xml." + dead + ".12.tmp");
    pugi::xml_document doc;
    ASSERT_TRUE(loadXmlFile(doc, file));
    EXPECT_EQ(remaining(), kept);

    // A further dead temporary is planted; after the save only kept remains, so the save removed
    // it and its own temporary.
    plant("record.xml." + dead + ".3.tmp");
    ASSERT_TRUE(writeFileAtomically(file, "<b/>"));
    EXPECT_EQ(remaining(), kept);
}

// A settings file that a dotfile manager keeps as a link: a save goes to the link's target, the
// temporary beside it, and the link stays. Relative links, chains and a target in another folder.
TEST(XmlFile, SavesThroughSymbolicLinksToTheirTarget) {
    TempFolder dir;
    fs::create_directory(dir.path / "dotfiles");
    fs::create_directory(dir.path / "settings");
    const fs::path target = dir.path / "dotfiles" / "record.xml";
    std::ofstream(target) << "old";

    struct Case {
        const char* what;
        std::vector<std::pair<fs::path, fs::path>> links; // link, what it names
    };
    // In each case settings/record.xml ends at dotfiles/record.xml: one absolute link, one
    // relative, and a chain of two.
    const Case cases[] = {
        {"absolute", {{"settings/record.xml", target}}},
        {"relative", {{"settings/record.xml", "../dotfiles/record.xml"}}},
        {"chain",
         {{"settings/record.xml", "middle.xml"},
          {"settings/middle.xml", "../dotfiles/record.xml"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Links from the last case are replaced, so each case starts with only its own.
        for (const auto& [link, to] : c.links) {
            fs::remove(dir.path / link);
            fs::create_symlink(to, dir.path / link);
        }
        const fs::path file = dir.path / "settings" / "record.xml";
        // The save goes through the link: the link stays a link and the target gets the new text.
        ASSERT_TRUE(writeFileAtomically(file, std::string(c.what)));
        EXPECT_TRUE(fs::is_symlink(file));
        EXPECT_EQ(readAll(target), c.what);
        EXPECT_EQ(readAll(file), c.what);
        // Nothing left beside the link or the target.
        EXPECT_EQ(
            std::distance(fs::directory_iterator(dir.path / "dotfiles"), fs::directory_iterator()),
            1);
        // Links are removed; the target stays for the next case.
        for (const auto& [link, to] : c.links)
            fs::remove(dir.path / link);
    }

    // A link whose target does not exist yet: the target is made, the link kept.
    fs::remove(target);
    // A link to a target that does not exist yet: the save creates the target and keeps the link.
    fs::create_symlink(target, dir.path / "settings" / "record.xml");
    ASSERT_TRUE(writeFileAtomically(dir.path / "settings" / "record.xml", std::string("new")));
    EXPECT_TRUE(fs::is_symlink(dir.path / "settings" / "record.xml"));
    EXPECT_EQ(readAll(target), "new");
}

// A save replaces only a regular file: a device, a FIFO, a socket or a folder in the file's place,
// or at the end of its link, is refused and left as it was, with nothing made beside it.
TEST(XmlFile, SaveRefusesToReplaceAnythingButARegularFile) {
    TempFolder dir;
    fs::create_directory(dir.path / "targets");
    // When makeDeviceNode gives false, as the trace below notes, zero is a FIFO instead of a
    // device.
    const bool device = test_support::makeDeviceNode(dir.path / "targets" / "zero");
    ASSERT_EQ(::mkfifo((dir.path / "targets" / "fifo").c_str(), 0600), 0);
    fs::create_directory(dir.path / "targets" / "folder");
    {
        // Binding a Unix socket to a path makes a socket file there; it stays after the descriptor
        // is closed.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string socketPath = (dir.path / "targets" / "socket").string();
        // The path must fit in sun_path; the address is zero-filled, so copying without a
        // terminator still leaves one.
        ASSERT_LT(socketPath.size(), sizeof address.sun_path);
        socketPath.copy(address.sun_path, socketPath.size());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    // symlink_status looks at a link itself rather than at what it names.
    const auto typeOf = [](const fs::path& p) { return fs::symlink_status(p).type(); };
    const auto entries = [&](const fs::path& folder) {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.insert(entry.path().filename().string());
        return names;
    };
    // The targets folder is listed first, to show later that nothing was made beside the nodes.
    const auto before = entries(dir.path / "targets");

    for (const char* name : {"zero", "fifo", "socket", "folder"}) {
        SCOPED_TRACE(std::string(name) + (device ? "" : " (zero is a FIFO: not root)"));
        const fs::path node = dir.path / "targets" / name;
        const auto type = typeOf(node);
        // Straight at it, through a link and through a chain of two.
        fs::create_symlink(node, dir.path / "link.xml");
        fs::create_symlink("link.xml", dir.path / "chain.xml");
        // Both writers are tried on the node itself, through a link and through a chain of two.
        for (const fs::path& path : {node, dir.path / "link.xml", dir.path / "chain.xml"}) {
            EXPECT_FALSE(writeFileAtomically(path, std::string("<effect/>"))) << path;
            pugi::xml_document doc;
            doc.append_child("effect");
            EXPECT_FALSE(saveXmlFile(doc, path)) << path;
        }
        // The node keeps its type, so it was not replaced by a regular file.
        EXPECT_EQ(typeOf(node), type);
        EXPECT_TRUE(fs::is_symlink(dir.path / "link.xml"));
        fs::remove(dir.path / "link.xml");
        fs::remove(dir.path / "chain.xml");
    }
    // The targets folder is as it was, and the test folder holds only targets once the links are
    // gone.
    EXPECT_EQ(entries(dir.path / "targets"), before);
    EXPECT_EQ(dir.entryCount(), 1u);
}
