// Every test of this program takes its named locks in a private folder of its own, so that test
// runs of other checkouts never wait on each other.
#include "hid/NamedMutex.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

class PrivateLockFolder : public ::testing::Environment {
public:
    void SetUp() override {
        char pattern[] = "/tmp/keylume-hid-tests-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = std::filesystem::path(pattern) / "locks";
        keylume::NamedMutex::setFolder(folder_);
    }
    void TearDown() override {
        keylume::NamedMutex::setFolder({});
        std::error_code ec;
        std::filesystem::remove_all(folder_.parent_path(), ec);
    }

private:
    std::filesystem::path folder_;
};

[[maybe_unused]] auto* const gLockFolder =
    ::testing::AddGlobalTestEnvironment(new PrivateLockFolder);

} // namespace
