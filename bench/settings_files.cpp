// The settings files at their largest: a macro library of 1,000 groups of 100 steps (macro.xml,
// about 6 MB) and a binding table of 256 bindings of 1,000 steps (record.xml, about 15 MB).
// - MacroLibraryLoad, BindingTableLoad: load times, beside the bare parse-and-convert of the same
//   file (support/BigSettings.h: parsed, every step's attributes into a plain list);
// - MacroLibrarySave, BindingTableSave: a save beside an atomic write of the same bytes (temporary
//   file, fsync, rename, folder fsync), one after the other in each iteration; wall time, and the
//   thread's processor time for each;
// - BindingTableReplaceOne: one binding change of the full table (the list published for the
//   dispatch thread) beside its floor: the table's list of shared pointers copied with the one
//   entry replaced, and that list published under a lock;
// - StartupRss: the resident memory of a fresh process after the start-up load of both files,
//   beside a fresh process that holds the same settings built in memory (the ratio's baseline)
//   and one that only parses both files and keeps the documents.
// - SettingsWatchIdle: voluntary context switches per second of every thread but the measuring
//   one while the settings folder is watched and nothing changes (the target is 0);
// - SettingsWatchReload: another program's save of record.xml (one binding added) until the
//   watching front end has read it in, through inotify and the owner thread's queue.

#include "app/LoadSettings.h"
#include "app/SettingsRegistry.h"
#include "app/SettingsWatch.h"
#include "binding/BindingTable.h"
#include "binding/MacroLibrary.h"
#include "config/XmlFile.h"
#include "keyboard/LightingProfile.h"
#include "keyboard/SideLightProfile.h"
#include "platform/linux/InotifyFolderWatcher.h"
#include "support/BigSettings.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace keylume;
using keylume::bench::bigBinding;
using keylume::bench::fillLibrary;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct Folder {
    fs::path path;
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "keylume-bench-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~Folder() { fs::remove_all(path); }
};

double percentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

// Times one call, in ms.
template <class F> double timed(F&& f) {
    const auto begin = Clock::now();
    f();
    return std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
}

// This thread's processor time so far, in ms: on a shared machine the wall time of a call also
// counts the time that other processes held the processors.
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

void reportRatio(benchmark::State& state, const char* unit, const std::vector<double>& samples,
                 const std::vector<double>& baseline) {
    const double project = percentile(samples, 0.5);
    const double base = percentile(baseline, 0.5);
    state.counters[std::string("p50_") + unit] = project;
    state.counters[std::string("base_p50_") + unit] = base;
    state.counters["ratio"] = base > 0 ? project / base : 0;
}

// macro.xml and record.xml at their largest, written once in one folder for all benchmarks.
const Folder& bigFiles() {
    static Folder dir;
    static const bool written = bench::writeBigSettings(dir.path);
    if (!written)
        std::abort();
    return dir;
}

fs::path bigMacroFile() {
    return bigFiles().path / MacroLibrary::kFileName;
}

fs::path bigRecordFile() {
    return bigFiles().path / BindingTable::kFileName;
}

// A load beside its floor, the bare parse-and-convert of the same file, in turn.
template <class Load, class Floor>
void loadBesideBareParse(benchmark::State& state, const fs::path& file, Load load, Floor floor) {
    std::vector<double> loads, floors;
    std::vector<bench::BareStep> steps;
    for (auto _ : state) {
        loads.push_back(timed([&] {
            if (!load())
                state.SkipWithError("load failed");
        }));
        steps.clear();
        floors.push_back(timed([&] {
            if (!floor(file, steps))
                state.SkipWithError("parse failed");
        }));
    }
    reportRatio(state, "ms", loads, floors);
    state.counters["bytes"] = static_cast<double>(fs::file_size(file));
}

void MacroLibraryLoad(benchmark::State& state) {
    const fs::path file = bigMacroFile();
    loadBesideBareParse(
        state, file,
        [&] {
            MacroLibrary lib;
            return lib.load(file) && lib.groupCount() == 1000 && lib.group(999)->stepCount() == 100;
        },
        bench::bareParseMacro);
}
BENCHMARK(MacroLibraryLoad)->Iterations(10)->Unit(benchmark::kMillisecond);

// A save of `object` (moved to a fresh folder) and an atomic write of the same bytes, in turn.
template <class T> void saveBesideWrite(benchmark::State& state, const fs::path& file) {
    Folder dir;
    T object;
    object.load(file);
    object.load(dir.path / T::kFileName); // keeps the contents, moves the path
    const std::string bytes = object.toXml();
    const fs::path plain = dir.path / "plain.xml";
    std::vector<double> saves, writes, saveCpu, writeCpu;
    for (auto _ : state) {
        double cpu = threadCpuMs();
        saves.push_back(timed([&] {
            if (!object.save())
                state.SkipWithError("save failed");
        }));
        saveCpu.push_back(threadCpuMs() - cpu);
        cpu = threadCpuMs();
        writes.push_back(timed([&] {
            if (!writeFileAtomically(plain, bytes))
                state.SkipWithError("write failed");
        }));
        writeCpu.push_back(threadCpuMs() - cpu);
    }
    reportRatio(state, "ms", saves, writes);
    state.counters["cpu_p50_ms"] = percentile(saveCpu, 0.5);
    state.counters["base_cpu_p50_ms"] = percentile(writeCpu, 0.5);
    state.counters["bytes"] = static_cast<double>(bytes.size());
}

void MacroLibrarySave(benchmark::State& state) {
    saveBesideWrite<MacroLibrary>(state, bigMacroFile());
}
BENCHMARK(MacroLibrarySave)->Iterations(30)->Unit(benchmark::kMillisecond);

void BindingTableLoad(benchmark::State& state) {
    const fs::path file = bigRecordFile();
    loadBesideBareParse(
        state, file,
        [&] {
            BindingTable table;
            return table.load(file) && table.size() == 256 &&
                   table.bindings()[255].stepCount() == 1000;
        },
        bench::bareParseRecord);
}
BENCHMARK(BindingTableLoad)->Iterations(10)->Unit(benchmark::kMillisecond);

void BindingTableSave(benchmark::State& state) {
    saveBesideWrite<BindingTable>(state, bigRecordFile());
}
BENCHMARK(BindingTableSave)->Iterations(20)->Unit(benchmark::kMillisecond);

// What any change of the table must do at the least, bare: the list of shared pointers copied
// with the one entry replaced, the new list made shared and published under a lock, the old one
// let go outside it (with the binding it alone still held).
class PublishedList {
public:
    explicit PublishedList(BindingTable::Snapshot list) : published_(std::move(list)) {}
    void replace(size_t index, KeyBinding binding) {
        std::vector<BindingList::Entry> next = published_->entries();
        next[index] = std::make_shared<const KeyBinding>(std::move(binding));
        auto list = std::make_shared<const BindingList>(std::move(next));
        BindingTable::Snapshot old;
        {
            std::lock_guard lock(mutex_);
            old = std::exchange(published_, std::move(list));
        }
    }

private:
    std::mutex mutex_;
    BindingTable::Snapshot published_;
};

// Replacing one binding of the full table in memory (no file written), which publishes the new
// list, beside the floor above on a list of its own of the same bindings. Both replace the same
// key each time with a fresh copy of the same binding (copied outside the timing), so both also
// free the copy they replace.
void BindingTableReplaceOne(benchmark::State& state) {
    BindingTable table;
    table.load(bigRecordFile());
    std::optional<PublishedList> bare;
    {
        BindingTable other; // dropped at once: the floor's list is the only owner of its bindings
        other.load(bigRecordFile());
        bare.emplace(other.snapshot());
    }
    const KeyBinding replacement = bigBinding(0x00070080);
    const size_t index = [&] {
        const auto list = table.snapshot();
        const auto& entries = list->entries();
        return size_t(std::find_if(entries.begin(), entries.end(),
                                   [](const auto& e) { return e->code == 0x00070080; }) -
                      entries.begin());
    }();
    std::vector<double> changes, floors;
    for (auto _ : state) {
        KeyBinding copy = replacement;
        changes.push_back(timed([&] { table.set(std::move(copy)); }));
        copy = replacement;
        floors.push_back(timed([&] { bare->replace(index, std::move(copy)); }));
    }
    for (auto* samples : {&changes, &floors})
        for (double& ms : *samples)
            ms *= 1000;
    reportRatio(state, "us", changes, floors);
}
BENCHMARK(BindingTableReplaceOne)->Iterations(2000)->Unit(benchmark::kMicrosecond);

// --- Resident memory, each figure from a process of its own ---

// The process's resident memory now, in MB.
double residentMb() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Run as "<program> --rss-child MODE <folder>": prints the resident memory after
// - startup: the start-up load of the folder's settings files;
// - data: the same library and table built in memory, no file read (what the settings need);
// - parse: parsing macro.xml and record.xml and keeping both documents.
int rssChild(const std::string& mode, const fs::path& folder) {
    if (mode == "startup") {
        SettingsRegistry registry;
        loadSettingsFiles(registry, folder);
        if (registry.get<BindingTable>().size() != 256 ||
            registry.get<MacroLibrary>().groupCount() != 1000)
            return 1;
        std::printf("%f\n", residentMb());
        return 0;
    }
    if (mode == "data") {
        MacroLibrary lib;
        fillLibrary(lib);
        BindingTable table;
        for (uint32_t k = 0; k < 256; ++k)
            table.set(bigBinding(0x00070000 + k)); // no path: nothing saved
        ::malloc_trim(0);                          // only the data, not what building it left free
        std::printf("%f\n", residentMb());
        return 0;
    }
    pugi::xml_document macro, record;
    if (!loadXmlFile(macro, folder / MacroLibrary::kFileName) ||
        !loadXmlFile(record, folder / BindingTable::kFileName))
        return 1;
    std::printf("%f\n", residentMb());
    return 0;
}

// Runs this program as an RSS child; the figure it prints, or -1.
double childResidentMb(const char* mode, const fs::path& folder) {
    int out[2];
    if (::pipe(out) != 0)
        return -1;
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        ::execl(self.c_str(), self.c_str(), "--rss-child", mode, folder.c_str(), nullptr);
        ::_exit(127);
    }
    ::close(out[1]);
    char text[64] = {};
    size_t got = 0;
    ssize_t n;
    while (got < sizeof text - 1 && (n = ::read(out[0], text + got, sizeof text - 1 - got)) > 0)
        got += size_t(n);
    ::close(out[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return -1;
    return std::atof(text);
}

void StartupRss(benchmark::State& state) {
    // A folder of its own: the start-up load writes the two lighting files.
    Folder dir;
    fs::copy_file(bigMacroFile(), dir.path / MacroLibrary::kFileName);
    fs::copy_file(bigRecordFile(), dir.path / BindingTable::kFileName);
    std::vector<double> startup, data, parse;
    for (auto _ : state) {
        startup.push_back(childResidentMb("startup", dir.path));
        data.push_back(childResidentMb("data", dir.path));
        parse.push_back(childResidentMb("parse", dir.path));
    }
    for (const auto* figures : {&startup, &data, &parse}) {
        if (*std::min_element(figures->begin(), figures->end()) <= 0)
            state.SkipWithError("child failed");
    }
    reportRatio(state, "MB", startup, data);
    state.counters["parse_p50_MB"] = percentile(parse, 0.5);
    state.counters["parse_ratio"] = percentile(startup, 0.5) / percentile(parse, 0.5);
}
BENCHMARK(StartupRss)->Iterations(3)->Unit(benchmark::kMillisecond);

// A front end's owner thread: posted work waits here until run.
class OwnerQueue {
public:
    SettingsWatch::Poster poster() {
        return [this](std::function<void()> work) {
            {
                std::lock_guard lock(mutex_);
                work_.push_back(std::move(work));
            }
            wake_.notify_one();
        };
    }
    // Runs posted work until done() holds.
    void runUntil(const std::function<bool()>& done) {
        while (!done()) {
            std::function<void()> work;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return !work_.empty(); });
                work = std::move(work_.front());
                work_.pop_front();
            }
            work();
        }
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> work_;
};

struct WatchedFolder {
    Folder folder;
    SettingsRegistry registry;
    platform::InotifyFolderWatcher watcher;
    OwnerQueue owner;
    long reloads = 0;
    std::unique_ptr<SettingsWatch> watch;

    WatchedFolder() {
        loadSettingsFiles(registry, folder.path);
        SettingsWatch::Hooks hooks;
        hooks.reloaded = [this](SettingsWatch::File) { ++reloads; };
        watch = std::make_unique<SettingsWatch>(watcher, registry, owner.poster(), hooks);
        watch->start();
    }
};

long voluntarySwitches(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_nvcsw;
}

void SettingsWatchIdle(benchmark::State& state) {
    WatchedFolder watched;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    double perSecond = 0;
    for (auto _ : state) {
        const long process = voluntarySwitches(RUSAGE_SELF);
        const long self = voluntarySwitches(RUSAGE_THREAD);
        const auto begin = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
        const long others =
            (voluntarySwitches(RUSAGE_SELF) - process) - (voluntarySwitches(RUSAGE_THREAD) - self);
        perSecond = double(others) / seconds;
    }
    state.counters["idle_switches_per_s"] = perSecond;
}
BENCHMARK(SettingsWatchIdle)->Iterations(1)->Unit(benchmark::kMillisecond);

void SettingsWatchReload(benchmark::State& state) {
    WatchedFolder watched;
    BindingTable other;
    other.load(watched.folder.path / BindingTable::kFileName);
    std::vector<double> micros;
    uint32_t code = 0x70004;
    for (auto _ : state) {
        KeyBinding binding;
        binding.code = code++;
        const long before = watched.reloads;
        const auto begin = Clock::now();
        other.set(binding); // a new code: saved at once
        watched.owner.runUntil([&] { return watched.reloads > before; });
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - begin).count());
    }
    std::sort(micros.begin(), micros.end());
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[micros.size() * 99 / 100];
}
BENCHMARK(SettingsWatchReload)->Iterations(200)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--rss-child") == 0)
        return rssChild(argv[2], argv[3]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
