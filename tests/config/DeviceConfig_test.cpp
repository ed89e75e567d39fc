/*
 * Checks how DeviceConfig reads a config.xml: from a buffer, the top-level elements local, usb,
 * funkey and combkey fill the language flag, the USB numbers, mediaKeys and functionKeys. Elements
 * under a common root count for nothing, and a UTF-16 text with a byte order mark reads the same.
 * From a folder, a missing, non-file or malformed config.xml leaves earlier values alone, while
 * each good load appends to the lists.
 */
#include "config/DeviceConfig.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace keylume;

namespace {

// A fresh DeviceConfig for each text, since loading appends to the lists of one already filled.
DeviceConfig fromText(const std::string& xml) {
    DeviceConfig cfg;
    cfg.loadFromBuffer(xml);
    return cfg;
}

} // namespace

TEST(DeviceConfig, ReadsTheFourTopLevelElements) {
    auto cfg = fromText(R"(<?xml version="1.0"?>
<local language="cn"/>
<usb vid="1a2c" pid="0x0E24" interface="01" subdevice="02"/>
<funkey>
	<key name="Volume Up" code="c00e9" path="p" argm="a"/>
	<other name="" code="c00ea"/>
	<key code="c00cd"/>
	<key name="Mute" code="-1"/>
</funkey>
<combkey>
	<k name="Copy" code="458976 : 50, 458758:0"/>
	<k code="458977"/>
	<k name="Empty" code=""/>
	<k name="Commas" code=",,"/>
	<k name="Colons" code=":,458756:5,::"/>
</combkey>)");
    // Only the lowercase value "cn" sets chinese; the next test shows "CN" does not.
    EXPECT_TRUE(cfg.chinese);
    // The USB numbers read as hex with or without 0x: "1a2c" gives 0x1A2C and interface "01" gives
    // 1.
    EXPECT_EQ(cfg.vendorId, 0x1A2C);
    EXPECT_EQ(cfg.productId, 0x0E24);
    EXPECT_EQ(cfg.interfaceNumber, 1);
    EXPECT_EQ(cfg.collectionNumber, 2);

    ASSERT_EQ(cfg.mediaKeys.size(), 2u); // empty and missing names are skipped
    EXPECT_EQ(cfg.mediaKeys[0].name, "Volume Up");
    EXPECT_EQ(cfg.mediaKeys[0].code, 0xC00E9u);
    EXPECT_EQ(cfg.mediaKeys[0].path, "p");
    EXPECT_EQ(cfg.mediaKeys[0].argm, "a");
    // A code of "-1" reads as all bits set.
    EXPECT_EQ(cfg.mediaKeys[1].code, 0xFFFFFFFFu);

    ASSERT_EQ(cfg.functionKeys.size(), 5u); // a combination without a name is still added
    using K = std::vector<FunctionKeyItem>;
    EXPECT_EQ(cfg.functionKeys[0].name, "Copy");
    // A code list is "key:delay" pairs split on commas, blanks around them ignored and a missing
    // delay read as 0; pieces without a key are dropped, so ",," gives nothing and ":,458756:5,::"
    // only one pair.
    EXPECT_EQ(cfg.functionKeys[0].keys, (K{{458976, 50}, {458758, 0}}));
    EXPECT_EQ(cfg.functionKeys[1].name, "");
    EXPECT_EQ(cfg.functionKeys[1].keys, (K{{458977, 0}}));
    EXPECT_TRUE(cfg.functionKeys[2].keys.empty());
    EXPECT_TRUE(cfg.functionKeys[3].keys.empty());
    EXPECT_EQ(cfg.functionKeys[4].keys, (K{{458756, 5}}));
}

TEST(DeviceConfig, LanguageAndIdEdgeCases) {
    EXPECT_FALSE(fromText(R"(<local language="CN"/>)").chinese);
    EXPECT_FALSE(fromText(R"(<local/>)").chinese);
    // -1 is kept as it is for interface and subdevice.
    auto any = fromText(R"(<usb vid="1234" pid="0" interface="-1" subdevice="-1"/>)");
    EXPECT_EQ(any.interfaceNumber, -1);
    EXPECT_EQ(any.collectionNumber, -1);
    // The interface is hex too: "0A" gives 10.
    EXPECT_EQ(fromText(R"(<usb vid="1234" interface="0A"/>)").interfaceNumber, 10);
}

// Elements are read only at the top of the document; wrapped in one root, nothing is taken.
TEST(DeviceConfig, CommonRootElementYieldsNothing) {
    auto cfg = fromText(R"(<config><local language="cn"/><usb vid="1234" pid="5678"/>
<funkey><k name="Mute" code="c00e2"/></funkey></config>)");
    EXPECT_FALSE(cfg.chinese);
    EXPECT_EQ(cfg.vendorId, 0);
    EXPECT_EQ(cfg.productId, 0);
    EXPECT_TRUE(cfg.mediaKeys.empty());
}

TEST(DeviceConfig, MissingOrMalformedFileLeavesFieldsAlone) {
    auto dir =
        std::filesystem::temp_directory_path() / ("keylume-cfg-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    DeviceConfig cfg;
    cfg.vendorId = 7;
    // load reads config.xml from the folder it is given.
    cfg.load(dir); // no file
    EXPECT_EQ(cfg.vendorId, 7);
    std::filesystem::create_directory(dir / "config.xml"); // opens, but is no file
    cfg.load(dir);
    EXPECT_EQ(cfg.vendorId, 7);
    std::filesystem::remove(dir / "config.xml");
    { std::ofstream(dir / "config.xml") << "<usb vid=\"12\" <<<"; }
    cfg.load(dir);
    EXPECT_EQ(cfg.vendorId, 7);
    { std::ofstream(dir / "config.xml") << "<usb vid=\"12\"/><funkey><a name=\"x\"/></funkey>"; }
    cfg.load(dir);
    // Read twice, vendorId stays 0x12 but the one funkey entry, here named <a>, is appended twice.
    cfg.load(dir); // lists are appended to
    EXPECT_EQ(cfg.vendorId, 0x12);
    EXPECT_EQ(cfg.mediaKeys.size(), 2u);
    std::filesystem::remove_all(dir);
}

// The bytes are the UTF-16 text in host order with a leading byte order mark, from which the
// parser tells the encoding.
TEST(DeviceConfig, ReadsUtf16WithByteOrderMark) {
    std::u16string text = u"\uFEFF<local language=\"cn\"/><usb vid=\"abcd\"/>";
    std::string bytes(reinterpret_cast<const char*>(text.data()), text.size() * 2);
    auto cfg = fromText(bytes);
    EXPECT_TRUE(cfg.chinese);
    EXPECT_EQ(cfg.vendorId, 0xABCD);
}
