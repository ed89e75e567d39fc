/*
 * These tests check that XmlStream, fed element by element, gives byte for byte the text that
 * xmlText gives for the same pugixml document, and that saveXmlStream writes that text to a file.
 * Each tree is described once as Element values. addTo turns it into document nodes and stream
 * turns it into stream calls, both putting attributes before children. The stream needs its calls
 * in order: open, then its attributes, then its children, then close.
 */
#include "config/XmlFile.h"
#include "config/XmlStream.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace keylume;
namespace fs = std::filesystem;

namespace {

// One element tree, written both as a document and as a stream.
struct Element {
    const char* name;
    // The value is a std::string so it can hold any bytes and lengths far past the stream's
    // buffer.
    std::vector<std::pair<const char*, std::string>> attributes;
    std::vector<Element> children;
};

void addTo(pugi::xml_node parent, const Element& e) {
    auto node = parent.append_child(e.name);
    for (const auto& [name, value] : e.attributes)
        node.append_attribute(name).set_value(value.c_str());
    for (const auto& child : e.children)
        addTo(node, child);
}

// Attributes must follow open and come before any child's open. Each open is matched by one close,
// as in the document's nesting.
void stream(XmlStream& xml, const Element& e) {
    xml.open(e.name);
    for (const auto& [name, value] : e.attributes)
        xml.attribute(name, value);
    for (const auto& child : e.children)
        stream(xml, child);
    xml.close();
}

std::string viaDocument(const std::vector<Element>& top) {
    pugi::xml_document doc;
    for (const auto& e : top)
        addTo(doc, e);
    return xmlText(doc);
}

std::string viaStream(const std::vector<Element>& top) {
    return xmlStreamText([&](XmlStream& xml) {
        for (const auto& e : top)
            stream(xml, e);
    });
}

// Starts at 1, giving 255 bytes: a NUL would end the value when the document reads it through
// c_str().
std::string everyByte() {
    std::string all;
    for (int c = 1; c < 256; ++c)
        all.push_back(static_cast<char>(c));
    return all;
}

} // namespace

// The stream must give the bytes that the document gives, or a save would change the file.
TEST(XmlStream, WritesWhatTheDocumentWrites) {
    // The empty first case checks a stream with no elements against an empty document.
    const std::vector<std::vector<Element>> cases = {
        {},
        {{"config", {{"type", "0"}, {"name", ""}}, {}}},
        {{"config", {{"type", "-1"}}, {}}, {"macro", {}, {}}},
        {{"config", {}, {}},
         {"macro",
          {},
          {{"group", {{"name", "a&b <c> \"d\" 'e'"}}, {{"item", {{"code", "4"}}, {}}}},
           {"group", {{"name", "empty"}}, {}}}}},
        {{"record", {{"name", everyByte()}, {"group", "Fish & Chips"}}, {{"item", {}, {}}}},
         {"record", {{"name", "\t\r\n tabs and breaks"}}, {}}},
        {{"a", {}, {{"b", {}, {{"c", {{"v", "\xC3\xA9\xE2\x82\xAC"}}, {}}}}}}},
        // Values near and beyond the stream's buffer, plain and escaped.
        {{"record",
          {{"name", std::string(300000, '&') + "<x>"},
           {"group", std::string(9000, 'a')},
           {"v", std::string(262140, 'b')}},
          {{"item", {{"name", everyByte() + std::string(270000, '"')}}, {}}}}},
    };
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(viaStream(cases[i]), viaDocument(cases[i])) << "case " << i;
}

TEST(XmlStream, NumbersAndValuesEndingAtNul) {
    const std::string text = xmlStreamText([](XmlStream& xml) {
        xml.open("item");
        // The expected text shows hex written in lower case with no prefix, so 0xFF000001u becomes
        // "ff000001".
        xml.hexAttribute("code", 0xFF000001u);
        xml.signedAttribute("play", -1);
        xml.unsignedAttribute("delay", 4294967295u);
        // The expected name is "ab" because the value ends at the first NUL.
        xml.attribute("name", std::string_view("ab\0cd", 5)); // as the document's c_str() would
        // left open: the stream closes it
    });
    EXPECT_EQ(text, "<?xml version=\"1.0\"?>\n"
                    "<item code=\"ff000001\" play=\"-1\" delay=\"4294967295\" name=\"ab\" />\n");
}

// Names larger than the stream's buffer take its piece-by-piece path, with the same bytes.
TEST(XmlStream, NamesLargerThanTheBuffer) {
    const std::string element(300000, 'e');
    const std::string name(300000, 'n');
    const std::string text = xmlStreamText([&](XmlStream& xml) {
        xml.open(element);
        // 0xABC is written as "abc", the value set on the document's attribute below.
        xml.hexAttribute(name, 0xABCu);
        xml.signedAttribute(name, -7);
        xml.open("item");
        xml.open(element);
        xml.close();
        xml.close();
        xml.close();
    });
    pugi::xml_document doc;
    auto top = doc.append_child(element.c_str());
    top.append_attribute(name.c_str()).set_value("abc");
    top.append_attribute(name.c_str()).set_value("-7");
    top.append_child("item").append_child(element.c_str());
    EXPECT_EQ(text, xmlText(doc));
}

TEST(XmlStream, SavesAtomicallyAndLargeFilesWhole) {
    std::string pattern = (fs::temp_directory_path() / "keylume-xmlstream-XXXXXX").string();
    // mkdtemp replaces the XXXXXX of pattern in place and returns that buffer, so pattern must
    // stay alive and writable.
    const fs::path dir = mkdtemp(pattern.data());
    // Several flushes of the stream's buffer.
    const auto write = [](XmlStream& xml) {
        xml.open("macro");
        for (uint32_t i = 0; i < 20000; ++i) {
            xml.open("item");
            xml.unsignedAttribute("code", i);
            xml.close();
        }
        xml.close();
    };
    ASSERT_TRUE(saveXmlStream(dir / "macro.xml", write));
    std::stringstream saved;
    // Read in binary so the saved bytes are compared as written.
    saved << std::ifstream(dir / "macro.xml", std::ios::binary).rdbuf();
    EXPECT_EQ(saved.str(), xmlStreamText(write));

    // The parent folder does not exist, so the save fails.
    EXPECT_FALSE(saveXmlStream(dir / "missing" / "macro.xml", write));
    EXPECT_FALSE(saveXmlStream({}, write));
    // After both failures only macro.xml remains, so the failed saves left no extra file in the
    // folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    fs::remove_all(dir);
}
