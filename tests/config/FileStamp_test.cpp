#include "config/FileStamp.h"
#include "config/XmlFile.h"
#include "support/SettingsFileFixture.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <functional>

using namespace keylume;
namespace fs = std::filesystem;

namespace {

std::int64_t nowNs() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return std::int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// As if the stamps were taken a minute after the files were last touched.
FileStamp later(const fs::path& path) {
    return FileStamp::of(path, nowNs() + 60'000'000'000);
}

// Returns once the file system's clock has stepped past path's last change, so that a change
// made now gets other times (they move in steps of a tick; a few milliseconds at most).
void pastTheTimeStepOf(const fs::path& path) {
    const fs::path probe = path.string() + ".probe";
    const FileStamp of = later(path);
    for (;;) {
        test::writeFile(probe, "");
        if (later(probe).changedNs > of.changedNs)
            break;
    }
    fs::remove(probe);
}

} // namespace

// Every way another program changes a settings file makes its stamp differ; nothing else does.
TEST(FileStamp, DiffersAfterEveryKindOfChange) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> change;
        bool same;
    };
    const Case cases[] = {
        {"nothing", [](const fs::path&) {}, true},
        {"read", [](const fs::path& p) { test::readFile(p); }, true},
        {"saved with the same bytes",
         [](const fs::path& p) { ASSERT_TRUE(writeFileAtomically(p, "<record />\n")); }, false},
        {"edited in place, same size",
         [](const fs::path& p) { test::writeFile(p, "<recorx />\n"); }, false},
        {"permissions", [](const fs::path& p) { fs::permissions(p, fs::perms::owner_read); },
         false},
        {"removed", [](const fs::path& p) { fs::remove(p); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempFolder dir;
        const fs::path path = dir / "record.xml";
        test::writeFile(path, "<record />\n");
        const FileStamp before = later(path);
        ASSERT_TRUE(before.exists);
        pastTheTimeStepOf(path);
        c.change(path);
        EXPECT_EQ(before.sameAs(later(path)), c.same);
    }
}

TEST(FileStamp, MissingMatchesMissingAndAFreshStampNothing) {
    test::TempFolder dir;
    const fs::path path = dir / "record.xml";
    EXPECT_TRUE(later(path).sameAs(later(path)));

    // Changed just now: a change in the same step of the file system's clock would not show.
    test::writeFile(path, "<record />\n");
    const FileStamp fresh = FileStamp::of(path);
    EXPECT_FALSE(fresh.settled);
    EXPECT_FALSE(fresh.sameAs(FileStamp::of(path)));
    EXPECT_FALSE(later(path).sameAs(fresh));
    EXPECT_FALSE(later(path).sameAs(later(dir / "other.xml")));
}
