#include "platform/linux/TimedWriter.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

using namespace keylume::platform;
using namespace std::chrono_literals;

namespace {

// A pipe whose buffer is full, so that the next write blocks until the reader drains it.
struct FullPipe {
    int fds[2] = {-1, -1};
    size_t filled = 0;
    FullPipe() {
        EXPECT_EQ(pipe(fds), 0);
        fcntl(fds[1], F_SETFL, O_NONBLOCK);
        char byte = 0;
        while (::write(fds[1], &byte, 1) == 1)
            ++filled;
        fcntl(fds[1], F_SETFL, 0);
    }
    // Reads back exactly what filled the pipe, so later writes stay in it.
    void drain() {
        char block[4096];
        for (size_t left = filled; left > 0;) {
            ssize_t n = ::read(fds[0], block, std::min(left, sizeof block));
            ASSERT_GT(n, 0);
            left -= static_cast<size_t>(n);
        }
    }
    ~FullPipe() {
        close(fds[0]);
        close(fds[1]);
    }
};

const uint8_t kReport[8] = {0x07, 0xF0, 0xAA};

} // namespace

TEST(TimedWriter, BlockedWriteTimesOutAndTheNextOneWaitsForIt) {
    FullPipe pipe;
    {
        TimedWriter writer(pipe.fds[1]);
        auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(writer.write(kReport, 8, 200ms), 0u);
        EXPECT_GE(std::chrono::steady_clock::now() - started, 200ms);
        // Still blocked: the next write gives up within its own time-out without starting.
        EXPECT_EQ(writer.write(kReport, 8, 100ms), 0u);

        pipe.drain(); // the pending write ends now
        EXPECT_EQ(writer.write(kReport, 8, 5s), 8u);
    }
    // Exactly two reports went through: the first one (late) and the last one.
    char got[32];
    fcntl(pipe.fds[0], F_SETFL, O_NONBLOCK);
    EXPECT_EQ(::read(pipe.fds[0], got, sizeof got), 16);
}

TEST(TimedWriter, FailedWriteGivesZero) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]); // writing to a pipe without reader fails (SIGPIPE ignored below)
    signal(SIGPIPE, SIG_IGN);
    TimedWriter writer(fds[1]);
    EXPECT_EQ(writer.write(kReport, 8, 1s), 0u);
    close(fds[1]);
}
