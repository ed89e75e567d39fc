// One settings folder shared by several programs: every writer changes a file on what it holds
// now, under the folder's lock, and a front end that stays open follows what others write.

#include "PostedWork.h"
#include "app/LoadSettings.h"
#include "app/SettingsRegistry.h"
#include "app/SettingsSaver.h"
#include "app/SettingsWatch.h"
#include "binding/BindingTable.h"
#include "binding/MacroLibrary.h"
#include "config/SettingsFile.h"
#include "keyboard/LightingProfile.h"
#include "keyboard/SideLightProfile.h"
#include "platform/linux/InotifyFolderWatcher.h"
#include "support/SettingsFileFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

using namespace keylume;
using keylume::test::readFile;
using keylume::test::TempFolder;
using keylume::test::writeFile;
using keylume::test_support::PostedWork;
namespace fs = std::filesystem;

namespace {

KeyBinding bindingOf(uint32_t code) {
    KeyBinding binding;
    binding.code = code;
    binding.play = PlayMode::Direct;
    binding.type = BindingKind::SingleKey;
    binding.addStep(0x70029, 1, 0, "Esc");
    return binding;
}

std::vector<uint32_t> codesIn(const fs::path& path) {
    BindingTable table;
    table.load(path);
    std::vector<uint32_t> codes;
    for (const auto& binding : table.bindings())
        codes.push_back(binding.code);
    return codes;
}

} // namespace

// Two writers that read record.xml before either wrote: the later one keeps the earlier one's
// binding, and learns that it took it in. A change that changes nothing writes nothing.
TEST(SharedSettings, AChangeIsMadeOnTheFileAsItIsNow) {
    TempFolder dir;
    const fs::path path = dir / "record.xml";
    BindingTable window, other;
    window.load(path);
    other.load(path);

    other.set(bindingOf(0x70039));
    const auto result = changeSettingsFile(window, [&] {
        window.set(bindingOf(0x70004));
        return true;
    });
    EXPECT_TRUE(result.saved);
    EXPECT_TRUE(result.reloaded);
    EXPECT_EQ(codesIn(path), (std::vector<uint32_t>{0x70039, 0x70004}));
    EXPECT_EQ(window.size(), 2u);

    const std::string before = readFile(path);
    const auto nothing = changeSettingsFile(window, [&] { return window.remove(0x70005); });
    EXPECT_FALSE(nothing.changed);
    EXPECT_FALSE(nothing.saved);
    EXPECT_FALSE(nothing.reloaded);
    EXPECT_EQ(readFile(path), before);
}

// A file another program left unreadable is left alone by a change (which stays in memory), for
// every kind of settings file, the lighting ones included (a load would replace theirs); once it
// reads again, the next change is saved on it.
TEST(SharedSettings, AFileThatIsNotXmlIsLeftAloneUntilItReadsAgain) {
    TempFolder dir;
    BindingTable table;
    MacroLibrary library;
    LightingProfile main;
    SideLightProfile side;
    table.load(dir / "record.xml");
    library.load(dir / "macro.xml");
    main.load(dir / "ledeffect.xml");
    side.load(dir / "sidemodel.xml");
    const std::vector<std::pair<SettingsFile*, std::function<void()>>> files = {
        {&table, [&] { table.set(bindingOf(0x70004)); }},
        {&library, [&] { library.repeat = 7; }},
        {&main, [&] { main.setSelected(3); }},
        {&side, [&] { side.setSelected(5); }},
    };
    for (const auto& [file, edit] : files) {
        SCOPED_TRACE(file->path().string());
        const std::string garbage = "half an edit <effect";
        writeFile(file->path(), garbage);
        const std::string memory = file->toXml();
        const auto result = changeSettingsFile(*file, [&] {
            edit();
            return true;
        });
        EXPECT_EQ(result.found, XmlFileState::NotXml);
        EXPECT_FALSE(result.saved);
        EXPECT_FALSE(result.reloaded);
        EXPECT_TRUE(file->fileUnreadable());
        EXPECT_EQ(readFile(file->path()), garbage);
        EXPECT_NE(file->toXml(), memory); // the change is in memory

        writeFile(file->path(), memory);
        EXPECT_TRUE(changeSettingsFile(*file, [&] {
                        edit();
                        return true;
                    }).saved);
        EXPECT_FALSE(file->fileUnreadable());
        EXPECT_EQ(readFile(file->path()), file->toXml());
    }
}

// Writers on several threads, each with its own table as separate programs have: no binding is
// lost.
TEST(SharedSettings, ParallelWritersLoseNoChange) {
    TempFolder dir;
    const fs::path path = dir / "record.xml";
    std::vector<std::thread> writers;
    for (uint32_t t = 0; t < 8; ++t)
        writers.emplace_back([&, t] {
            BindingTable table;
            table.load(path);
            for (uint32_t i = 0; i < 10; ++i)
                changeSettingsFile(table, [&] {
                    table.set(bindingOf(0x70000 + t * 10 + i));
                    return true;
                });
        });
    for (auto& writer : writers)
        writer.join();
    EXPECT_EQ(codesIn(path).size(), 80u);
}

// The window's lighting saves, made on the saver's thread: each is applied to the file as it is
// when its turn comes, so another program's change to another effect stays; a missing file gets
// the writer's own values, one that is not XML is left alone. The front end hears of each file
// whose writes are done.
TEST(SharedSettings, TheSaverMakesItsChangesOnTheFileAsItIs) {
    TempFolder dir;
    const fs::path path = dir / "ledeffect.xml";
    LightingProfile window;
    window.load(path); // factory values, written

    LightingProfile other;
    other.load(path);
    other.setRecord(7, EffectRecord{2, 1, 1, 0});
    ASSERT_TRUE(other.select(7));

    std::mutex mutex;
    std::vector<fs::path> written;
    SettingsSaver saver([&](const fs::path& p) {
        std::lock_guard lock(mutex);
        written.push_back(p);
    });
    window.setRecord(3, EffectRecord{1, 2, 0, 0});
    for (int step = 0; step < 20; ++step) // a dragged slider: one write or a few
        saver.change<LightingProfile>(path, window.toXml(), [](LightingProfile& file) {
            file.setRecord(3, EffectRecord{1, 2, 0, 0});
        });
    ASSERT_TRUE(saver.flush(std::chrono::seconds(10)));
    EXPECT_FALSE(saver.pending(path));
    LightingProfile reread;
    reread.load(path);
    EXPECT_EQ(reread.record(3), (EffectRecord{1, 2, 0, 0}));
    EXPECT_EQ(reread.record(7), (EffectRecord{2, 1, 1, 0}));
    EXPECT_EQ(reread.selected(), 7);
    {
        std::lock_guard lock(mutex);
        ASSERT_FALSE(written.empty());
        EXPECT_EQ(written.back(), path);
    }

    fs::remove(path);
    saver.change<LightingProfile>(path, window.toXml(), [](LightingProfile&) {});
    ASSERT_TRUE(saver.flush(std::chrono::seconds(10)));
    EXPECT_EQ(readFile(path), window.toXml());

    writeFile(path, "not xml");
    const size_t failed = saver.failedCount();
    saver.change<LightingProfile>(path, window.toXml(),
                                  [](LightingProfile& file) { file.setSelected(2); });
    ASSERT_TRUE(saver.flush(std::chrono::seconds(10)));
    EXPECT_EQ(saver.failedCount(), failed + 1);
    EXPECT_EQ(readFile(path), "not xml");
}

namespace {

// A front end's registry on a folder, watched through inotify, its hooks recorded.
struct WatchedFolder {
    TempFolder dir;
    SettingsRegistry registry;
    platform::InotifyFolderWatcher watcher;
    PostedWork owner;
    std::vector<SettingsWatch::File> reloaded;
    int keptChanges = 0;
    std::string pendingWrites; // the file name whose own writes wait
    std::unique_ptr<SettingsWatch> watch;

    void start(const fs::path& folder) {
        load(folder);
        watchLoaded();
    }
    void load(const fs::path& folder) {
        registry.get<BindingTable>().load(folder / "record.xml");
        registry.get<MacroLibrary>().load(folder / "macro.xml");
        registry.get<SideLightProfile>().load(folder / "sidemodel.xml");
        registry.get<LightingProfile>().load(folder / "ledeffect.xml");
    }
    void watchLoaded() {
        SettingsWatch::Hooks hooks;
        hooks.reloaded = [this](SettingsWatch::File file) { reloaded.push_back(file); };
        hooks.keptFilesChanged = [this] { ++keptChanges; };
        hooks.writesPending = [this](const fs::path& p) { return p.filename() == pendingWrites; };
        watch = std::make_unique<SettingsWatch>(watcher, registry, owner.poster(), hooks);
        ASSERT_TRUE(watch->start());
    }
    bool waitFor(SettingsWatch::File file) {
        return owner.runUntil(
            [&] { return std::find(reloaded.begin(), reloaded.end(), file) != reloaded.end(); });
    }
    // Another program's change of the side light, whose reload marks the point up to which
    // every earlier change was looked at (inotify keeps their order).
    void sideLightChangedElsewhere(int level) {
        SideLightProfile other;
        other.load(dir / "sidemodel.xml");
        other.setRecord(0, SideRecord{uint8_t(level << 4), 0});
        ASSERT_TRUE(other.save());
        ASSERT_TRUE(waitFor(SettingsWatch::File::SideLight));
    }
};

} // namespace

// Another program's binding is read in and reported; the front end's own save is not (no echo).
TEST(SharedSettings, TheWatchReadsInOtherProgramsChangesButNotItsOwn) {
    WatchedFolder f;
    f.start(f.dir.path);
    BindingTable other;
    other.load(f.dir / "record.xml");
    other.set(bindingOf(0x70039));
    ASSERT_TRUE(f.waitFor(SettingsWatch::File::Bindings));
    EXPECT_TRUE(f.registry.get<BindingTable>().find(0x70039));

    f.reloaded.clear();
    auto& own = f.registry.get<BindingTable>();
    changeSettingsFile(own, [&] {
        own.set(bindingOf(0x70004));
        return true;
    });
    f.sideLightChangedElsewhere(2);
    EXPECT_EQ(f.reloaded, std::vector<SettingsWatch::File>{SettingsWatch::File::SideLight});
    EXPECT_EQ(f.registry.get<SideLightProfile>().record(0)->level(), 2);

    // While the front end's own writes of a file wait, it is not looked at; check() does.
    f.pendingWrites = "ledeffect.xml";
    f.reloaded.clear();
    LightingProfile main;
    main.load(f.dir / "ledeffect.xml");
    ASSERT_TRUE(main.select(9));
    f.sideLightChangedElsewhere(3);
    EXPECT_EQ(f.registry.get<LightingProfile>().selected(), LightingProfile::kNoEffect);
    f.pendingWrites.clear();
    f.watch->check(SettingsWatch::File::MainLight);
    EXPECT_EQ(f.registry.get<LightingProfile>().selected(), 9);
}

// At start-up the front end loads the folder, then watches it: another program's save in between
// is read in when the watch starts, though the load noted what each file was.
TEST(SharedSettings, AChangeBetweenTheLoadAndTheWatchIsReadIn) {
    WatchedFolder f;
    loadSettingsFiles(f.registry, f.dir.path);
    BindingTable other;
    other.load(f.dir / "record.xml");
    other.set(bindingOf(0x70039));
    f.watchLoaded();
    EXPECT_EQ(f.reloaded, std::vector<SettingsWatch::File>{SettingsWatch::File::Bindings});
    EXPECT_TRUE(f.registry.get<BindingTable>().find(0x70039));
}

// A file made unreadable by another program is left alone and named; when it reads again it is
// taken in. Its permissions are a change too (root reads anything, so not-XML stands in here).
TEST(SharedSettings, TheWatchLeavesABrokenFileAloneAndRecovers) {
    WatchedFolder f;
    f.start(f.dir.path);
    BindingTable other;
    other.load(f.dir / "record.xml");
    other.set(bindingOf(0x70039));
    ASSERT_TRUE(f.waitFor(SettingsWatch::File::Bindings));
    const std::string good = readFile(f.dir / "record.xml");

    writeFile(f.dir / "record.xml", "<record code=");
    ASSERT_TRUE(f.owner.runUntil([&] { return f.keptChanges == 1; }));
    auto& table = f.registry.get<BindingTable>();
    EXPECT_TRUE(table.fileUnreadable());
    EXPECT_TRUE(table.find(0x70039)); // what the engine plays stays
    EXPECT_FALSE(table.save());

    f.reloaded.clear();
    writeFile(f.dir / "record.xml", good + "<record code=\"70004\" />\n");
    ASSERT_TRUE(f.owner.runUntil([&] { return f.keptChanges == 2; }));
    EXPECT_FALSE(table.fileUnreadable());
    EXPECT_TRUE(table.find(0x70004));
    EXPECT_EQ(f.reloaded, std::vector<SettingsWatch::File>{SettingsWatch::File::Bindings});
}

// A settings file that links into another folder (a dotfile manager's): a change written through
// the link is seen, and the link stays a link.
TEST(SharedSettings, TheWatchFollowsALinkedFile) {
    WatchedFolder f;
    const fs::path dotfiles = f.dir / "dotfiles";
    const fs::path settings = f.dir / "settings";
    fs::create_directories(dotfiles);
    fs::create_directories(settings);
    writeFile(dotfiles / "record.xml", "<?xml version=\"1.0\"?>\n");
    fs::create_symlink("../dotfiles/record.xml", settings / "record.xml");
    f.start(settings);

    BindingTable other;
    other.load(settings / "record.xml");
    other.set(bindingOf(0x70039));
    ASSERT_TRUE(f.waitFor(SettingsWatch::File::Bindings));
    EXPECT_TRUE(f.registry.get<BindingTable>().find(0x70039));
    EXPECT_TRUE(fs::is_symlink(settings / "record.xml"));
    EXPECT_EQ(codesIn(dotfiles / "record.xml"), std::vector<uint32_t>{0x70039});
}
