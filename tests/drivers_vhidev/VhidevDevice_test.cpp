// Plays the kernel's side of the uhid device over a socket pair: the daemon's device must
// announce itself with our ids and descriptor, answer every output block with the input
// report it names, and remove itself when stopped.

#include "drivers/vhidev/VhidevDevice.h"
#include "drivers/vhidev/VhidevReports.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace keylume::vhidev;

namespace {

std::unique_ptr<uhid_event> event(uint32_t type) {
    auto ev = std::make_unique<uhid_event>();
    std::memset(ev.get(), 0, sizeof *ev);
    ev->type = type;
    return ev;
}

std::unique_ptr<uhid_event> outputEvent(std::vector<uint8_t> block) {
    auto ev = event(UHID_OUTPUT);
    std::memcpy(ev->u.output.data, block.data(), block.size());
    ev->u.output.size = static_cast<uint16_t>(block.size());
    ev->u.output.rtype = UHID_OUTPUT_REPORT;
    return ev;
}

std::vector<uint8_t> block(std::vector<uint8_t> head) {
    head.resize(64, 0);
    return head;
}

class KernelSide : public ::testing::Test {
protected:
    void SetUp() override {
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds), 0);
        daemonLink = std::make_unique<UhidLink>(fds[0]);
        kernel = std::make_unique<UhidLink>(fds[1]);
        device = std::make_unique<VhidevDevice>(*daemonLink);
        stopFd = ::eventfd(0, EFD_CLOEXEC);
        ASSERT_GE(stopFd, 0);
    }
    void TearDown() override {
        stop();
        ::close(stopFd);
    }

    void startServing() {
        server = std::thread([this] { served = device->serve(stopFd); });
    }
    void stop() {
        if (!server.joinable())
            return;
        uint64_t one = 1;
        ASSERT_EQ(::write(stopFd, &one, sizeof one), 8);
        server.join();
    }

    // The next event from the daemon; fails the test rather than hang when none comes.
    std::unique_ptr<uhid_event> next() {
        pollfd p{kernel->fd(), POLLIN, 0};
        if (::poll(&p, 1, 5000) != 1)
            return nullptr;
        auto ev = event(0);
        return kernel->receive(*ev) ? std::move(ev) : nullptr;
    }
    std::vector<uint8_t> nextInput() {
        auto ev = next();
        if (!ev || ev->type != UHID_INPUT2)
            return {};
        return {ev->u.input2.data, ev->u.input2.data + ev->u.input2.size};
    }

    std::unique_ptr<UhidLink> daemonLink, kernel;
    std::unique_ptr<VhidevDevice> device;
    int stopFd = -1;
    std::thread server;
    bool served = false;
};

} // namespace

TEST_F(KernelSide, CreatesTheDeviceWithOurIdsAndDescriptor) {
    ASSERT_TRUE(device->create());
    auto ev = next();
    ASSERT_TRUE(ev);
    ASSERT_EQ(ev->type, UHID_CREATE2);
    const auto& c = ev->u.create2;
    EXPECT_EQ(c.bus, 0x06u); // BUS_VIRTUAL, the bus the udev rule and the installer look on
    EXPECT_EQ(c.vendor, 0xDEEDu);
    EXPECT_EQ(c.product, 0xFEEDu);
    const auto rd = reportDescriptor();
    ASSERT_EQ(c.rd_size, rd.size());
    EXPECT_EQ(std::memcmp(c.rd_data, rd.data(), rd.size()), 0);
    EXPECT_STRNE(reinterpret_cast<const char*>(c.name), "");
}

TEST_F(KernelSide, TranslatesBlocksAndRemovesTheDeviceOnStop) {
    startServing();
    // A then B down, as the program's keyboard report carries them.
    ASSERT_TRUE(kernel->send(*outputEvent(block({0x05, 0x01, 0x00, 0x30}))));
    auto keys = nextInput();
    ASSERT_EQ(keys.size(), 34u);
    EXPECT_EQ(keys[0], 1);
    EXPECT_EQ(keys[2], 0x30);

    // Blocks that name no report type nothing; the next good one still comes through.
    ASSERT_TRUE(kernel->send(*outputEvent(block({0x05, 0x09, 0xFF}))));
    ASSERT_TRUE(kernel->send(*outputEvent(block({0x07, 0x01, 0xFF}))));
    auto feature = outputEvent(block({0x05, 0x01, 0x00, 0xFF}));
    feature->u.output.rtype = UHID_FEATURE_REPORT;
    ASSERT_TRUE(kernel->send(*feature));
    ASSERT_TRUE(kernel->send(*outputEvent(block({0x05, 0x03, 0xE9, 0x00}))));
    EXPECT_EQ(nextInput(), (std::vector<uint8_t>{3, 0xE9, 0x00}));

    // Events that need no answer are taken quietly.
    ASSERT_TRUE(kernel->send(*event(UHID_OPEN)));
    ASSERT_TRUE(kernel->send(*outputEvent(block({0x05, 0x04, 0x82, 0x00}))));
    EXPECT_EQ(nextInput(), (std::vector<uint8_t>{4, 0x82, 0x00}));

    // Reading a report back is refused at once so the reader does not wait.
    auto get = event(UHID_GET_REPORT);
    get->u.get_report.id = 77;
    get->u.get_report.rnum = 1;
    get->u.get_report.rtype = UHID_INPUT_REPORT;
    ASSERT_TRUE(kernel->send(*get));
    auto reply = next();
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->type, UHID_GET_REPORT_REPLY);
    EXPECT_EQ(reply->u.get_report_reply.id, 77u);
    EXPECT_NE(reply->u.get_report_reply.err, 0);

    // The set-report path carries blocks too: the input first, then the answer.
    auto set = event(UHID_SET_REPORT);
    set->u.set_report.id = 78;
    set->u.set_report.rnum = 5;
    set->u.set_report.rtype = UHID_OUTPUT_REPORT;
    const auto mouse = block({0x05, 0x02, 0x01, 0x30, 0x00, 0x00});
    std::memcpy(set->u.set_report.data, mouse.data(), mouse.size());
    set->u.set_report.size = 64;
    ASSERT_TRUE(kernel->send(*set));
    EXPECT_EQ(nextInput(), (std::vector<uint8_t>{2, 0x01, 0x30, 0x00, 0x00}));
    reply = next();
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->type, UHID_SET_REPORT_REPLY);
    EXPECT_EQ(reply->u.set_report_reply.id, 78u);
    EXPECT_EQ(reply->u.set_report_reply.err, 0);

    stop();
    EXPECT_TRUE(served);
    ASSERT_TRUE(device->destroy());
    auto gone = next();
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->type, UHID_DESTROY);
}

TEST_F(KernelSide, ServingEndsWhenTheLinkCloses) {
    startServing();
    kernel.reset(); // the other end goes away
    server.join();
    EXPECT_FALSE(served);
}
