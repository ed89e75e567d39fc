// Profile switching, in a settings folder under $KEYLUME_BENCH_FOLDER (default: the temporary
// folder; point it at a real disk to see the flushes' cost):
// - ProfileSwitch: ProfileStore::use between two profiles whose four files are the factory ones,
//   each switch storing the active set and putting the other in place (a dozen atomic writes,
//   each flushed with its folder);
// - AutoSwitchFocusToSwitched: a focus change reported by the watcher's thread until the
//   automatic switch has finished on the owner thread (the queue, the rules' stat, the choice,
//   the switch on its worker, the result posted back);
// - ChooseProfile: the choice alone, over 256 rules with the match last.

#include "app/AutoProfileSwitch.h"
#include "app/ProfileRules.h"
#include "app/ProfileStore.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <unistd.h>

using namespace keylume;
namespace fs = std::filesystem;

namespace {

struct Folder {
    fs::path path;
    Folder() {
        const char* base = std::getenv("KEYLUME_BENCH_FOLDER");
        std::string pattern =
            ((base ? fs::path(base) : fs::temp_directory_path()) / "keylume-bench-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
        for (const auto& file : ProfileStore::fileNames())
            std::ofstream(path / file) << ProfileStore::factoryText(file);
    }
    ~Folder() { fs::remove_all(path); }
};

void ProfileSwitch(benchmark::State& state) {
    Folder folder;
    ProfileStore store(folder.path);
    store.save("a");
    store.save("b");
    bool toA = true;
    for (auto _ : state) {
        if (!store.use(toA ? "a" : "b"))
            state.SkipWithError("switch failed");
        toA = !toA;
    }
}
BENCHMARK(ProfileSwitch)->Unit(benchmark::kMillisecond)->UseRealTime();

class BenchWatcher : public platform::FocusWatcher {
public:
    bool start(Handler handler) override {
        handler_ = std::move(handler);
        return true;
    }
    void stop() override { handler_ = nullptr; }
    std::string why() const override { return {}; }
    void fire(const std::string& className) { handler_({className, className}); }

private:
    Handler handler_;
};

// The owner thread: runs posted work as it comes.
class Owner {
public:
    AutoProfileSwitch::Poster poster() {
        return [this](std::function<void()> work) {
            std::lock_guard lock(mutex_);
            work_.push_back(std::move(work));
            posted_.notify_all();
        };
    }
    void runUntil(const std::function<bool()>& done) {
        while (!done()) {
            std::function<void()> work;
            {
                std::unique_lock lock(mutex_);
                posted_.wait(lock, [this] { return !work_.empty(); });
                work = std::move(work_.front());
                work_.pop_front();
            }
            work();
        }
    }

private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> work_;
};

void AutoSwitchFocusToSwitched(benchmark::State& state) {
    Folder folder;
    ProfileStore store(folder.path);
    store.save("Games");
    ProfileRules rules;
    rules.enabled = true;
    rules.rules = {{"Steam", "Games"}};
    store.saveRules(rules);
    BenchWatcher watcher;
    Owner owner;
    int switches = 0;
    AutoProfileSwitch::Hooks hooks;
    hooks.switched = [&](const std::string&, const ProfileStore::Result&) { ++switches; };
    AutoProfileSwitch autoSwitch(store, watcher, owner.poster(), std::move(hooks));
    autoSwitch.start();
    bool toGame = true;
    for (auto _ : state) {
        const int before = switches;
        watcher.fire(toGame ? "Steam" : "xterm");
        owner.runUntil([&] { return switches > before; });
        toGame = !toGame;
    }
}
BENCHMARK(AutoSwitchFocusToSwitched)->Unit(benchmark::kMillisecond)->UseRealTime();

void ChooseProfile(benchmark::State& state) {
    ProfileRules rules;
    rules.enabled = true;
    for (size_t i = 0; i + 1 < kMaxProfileRules; ++i)
        rules.rules.push_back({"class" + std::to_string(i), "p"});
    rules.rules.push_back({"Steam", "Games"});
    const std::vector<std::string> profiles{"default", "p", "Games"};
    const platform::FocusedWindow window{"steam", "Steam"};
    for (auto _ : state)
        benchmark::DoNotOptimize(chooseProfile(rules, window, profiles));
}
BENCHMARK(ChooseProfile);

} // namespace

BENCHMARK_MAIN();
