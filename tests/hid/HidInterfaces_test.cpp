#include "hid/HidInterfaces.h"

#include <gtest/gtest.h>

using namespace keylume;

namespace {

// A backend that lists fixed entries and opens nothing: the search must not need to open.
class ListedBackend : public platform::HidBackend {
public:
    explicit ListedBackend(std::vector<platform::HidEnumEntry> entries)
        : entries_(std::move(entries)) {}
    std::vector<platform::HidEnumEntry> enumerate() override { return entries_; }
    std::unique_ptr<platform::HidHandle> open(const std::string&, uint32_t) override {
        return nullptr;
    }

private:
    std::vector<platform::HidEnumEntry> entries_;
};

platform::HidEnumEntry listed(std::string path, uint16_t version = 0, uint16_t page = 0,
                              uint16_t usage = 0) {
    platform::HidEnumEntry e;
    e.path = std::move(path);
    e.versionNumber = version;
    e.usagePage = page;
    e.usage = usage;
    return e;
}

} // namespace

TEST(HidFilter, FollowsEachArgumentsRule) {
    const DevicePathFields cmd{0x1209, 0x0001, 1, 2};
    const DevicePathFields noMi{0x1209, 0x0001, -1, 1};
    struct Case {
        DevicePathFields fields;
        HidInterfaceFilter filter;
        bool passes;
    } cases[] = {
        {cmd, {0x1209, {0x0001}, 1, 2}, true},
        {cmd, {0x1209, {}, -1, -1}, true},        // any product, interface, collection
        {cmd, {0, {0x1111, 0x0001}, 1, 2}, true}, // any vendor, product in the list
        {cmd, {-5, {0x0001}, 1, 2}, true},        // a negative vendor is any vendor too
        {cmd, {0x1209, {0x1111}, 1, 2}, false},   // product not in the list
        {cmd, {0x9999, {0x0001}, 1, 2}, false},   // other vendor
        {cmd, {0x1209, {0x0001}, 0, 2}, false},   // other interface
        {cmd, {0x1209, {0x0001}, 1, 1}, false},   // other collection
        {cmd, {0x1209, {0x0001}, -2, 2}, false},  // -2 never matches
        {cmd, {0x1209, {0x0001}, 1, -2}, false},
        {noMi, {0x1209, {0x0001}, -1, 1}, true}, // no "&mi_": only "any interface" passes
        {noMi, {0x1209, {0x0001}, 0, 1}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(passesHidFilter(c.fields, c.filter), c.passes)
            << "filter vid " << c.filter.vendorId << " mi " << c.filter.interfaceNumber << " col "
            << c.filter.collectionNumber;
}

TEST(FindHidInterfaces, ReturnsMatchesInEnumerationOrderWithTheirAttributes) {
    ListedBackend backend({
        listed(R"(\\?\hid#vid_1209&pid_0001&mi_00#a)"),
        listed(R"(\\?\hid#vid_1209&pid_0001&mi_01&col02#b)", 0x0102, 0xFF00, 2),
        listed("not a device path"),
        listed(R"(\\?\hid#vid_9999&pid_0001&mi_01&col02#c)"),
        listed(R"(\\?\HID#VID_1209&PID_0001&MI_01&COL01#d)", 0x0102, 0x000C, 1),
    });
    auto found = findHidInterfaces(backend, {0x1209, {0x0001}, 1, -1});
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].path, R"(\\?\hid#vid_1209&pid_0001&mi_01&col02#b)");
    EXPECT_EQ(found[0].vendorId, 0x1209);
    EXPECT_EQ(found[0].productId, 0x0001);
    EXPECT_EQ(found[0].versionNumber, 0x0102);
    EXPECT_EQ(found[0].usagePage, 0xFF00);
    EXPECT_EQ(found[0].usage, 2);
    EXPECT_EQ(found[1].path, R"(\\?\HID#VID_1209&PID_0001&MI_01&COL01#d)");

    // No vendor and no product: nothing is searched at all.
    EXPECT_TRUE(findHidInterfaces(backend, {0, {}, -1, -1}).empty());
    EXPECT_TRUE(findHidInterfaces(backend, {0x1209, {}, -2, -1}).empty());
}
