#include "config/XmlFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

using namespace keylume;
namespace fs = std::filesystem;

namespace {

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

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

TEST(XmlFile, WritesDeclarationWithoutEncodingTabsAndSeveralTopLevelElements) {
    pugi::xml_document doc;
    EXPECT_EQ(xmlText(doc), "<?xml version=\"1.0\"?>\n");

    auto a = doc.append_child("config");
    a.append_attribute("type").set_value("0");
    a.append_attribute("name").set_value("a&b");
    doc.append_child("macro").append_child("group").append_child("item");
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
    EXPECT_FALSE(writeFileAtomically({}, "x"));
    EXPECT_FALSE(writeFileAtomically(dir.path / "missing" / "record.xml", "x"));

    // A folder in the target's place: the rename fails after the data was written.
    fs::create_directory(dir.path / "record.xml");
    std::ofstream(dir.path / "record.xml" / "keep") << "kept";
    EXPECT_FALSE(writeFileAtomically(dir.path / "record.xml", "x"));
    EXPECT_EQ(readAll(dir.path / "record.xml" / "keep"), "kept");
    EXPECT_EQ(dir.entryCount(), 1u);
}

TEST(XmlFile, LoadRejectsMissingAndMalformedFiles) {
    TempFolder dir;
    pugi::xml_document doc;
    EXPECT_FALSE(loadXmlFile(doc, dir.path / "none.xml"));
    fs::create_directory(dir.path / "folder.xml"); // opens, but is no file
    EXPECT_FALSE(loadXmlFile(doc, dir.path / "folder.xml", true));
    std::ofstream(dir.path / "bad.xml") << "<record code=\"1\"";
    EXPECT_FALSE(loadXmlFile(doc, dir.path / "bad.xml"));
    std::ofstream(dir.path / "empty.xml") << "<?xml version=\"1.0\"?>\n";
    EXPECT_FALSE(loadXmlFile(doc, dir.path / "empty.xml"));
    EXPECT_TRUE(loadXmlFile(doc, dir.path / "empty.xml", /*acceptEmpty=*/true));
    EXPECT_FALSE(loadXmlFile(doc, dir.path / "bad.xml", /*acceptEmpty=*/true));
    std::ofstream(dir.path / "two.xml") << "<a/>\n<b/>";
    ASSERT_TRUE(loadXmlFile(doc, dir.path / "two.xml"));
    EXPECT_TRUE(doc.child("b"));
}
