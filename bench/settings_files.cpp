// Load and save times of large settings files: a macro library of 1,000 groups of 100 steps and a
// binding table of 256 bindings of 1,000 steps, plus the cost of one change to that table (every
// change publishes a new copy for the dispatch thread).

#include "binding/BindingTable.h"
#include "binding/MacroLibrary.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

using namespace keylume;
namespace fs = std::filesystem;

namespace {

struct Folder {
    fs::path path;
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "keylume-bench-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~Folder() { fs::remove_all(path); }
};

// Filled before the first load, so the saves of addGroup and set have no path and return at once.
void fillLibrary(MacroLibrary& lib) {
    for (int g = 0; g < 1000; ++g) {
        MacroGroup& group = lib.addGroup();
        for (uint32_t s = 0; s < 100; ++s)
            group.addStep(0x00070004 + s % 26, s % 2, 10 + s, "Key " + std::to_string(s % 26));
    }
}

KeyBinding bigBinding(uint32_t code) {
    KeyBinding b;
    b.code = code;
    b.play = PlayMode::Count;
    b.type = BindingKind::Macro;
    b.repeat = 3;
    b.name = "Key " + std::to_string(code);
    b.group = "Group " + std::to_string(code);
    for (uint32_t s = 0; s < 1000; ++s)
        b.addStep(0x00070004 + s % 26, s % 2, 10 + s, "Key " + std::to_string(s % 26));
    return b;
}

void MacroLibraryLoad(benchmark::State& state) {
    Folder dir;
    {
        MacroLibrary lib;
        fillLibrary(lib);
        lib.load(dir.path / "macro.xml"); // no file yet: sets the path and keeps the groups
        if (!lib.save())
            state.SkipWithError("save failed");
    }
    for (auto _ : state) {
        MacroLibrary lib;
        if (!lib.load(dir.path / "macro.xml") || lib.groupCount() != 1000 ||
            lib.group(999)->stepCount() != 100)
            state.SkipWithError("load failed");
    }
    state.counters["bytes"] = static_cast<double>(fs::file_size(dir.path / "macro.xml"));
}
BENCHMARK(MacroLibraryLoad)->Unit(benchmark::kMillisecond);

void MacroLibrarySave(benchmark::State& state) {
    Folder dir;
    MacroLibrary lib;
    fillLibrary(lib);
    lib.load(dir.path / "macro.xml");
    for (auto _ : state) {
        if (!lib.save())
            state.SkipWithError("save failed");
    }
}
BENCHMARK(MacroLibrarySave)->Unit(benchmark::kMillisecond);

// record.xml with 256 bindings of 1,000 steps, written once for all table benchmarks.
const fs::path& bigRecordFile() {
    static Folder dir;
    static const fs::path file = [] {
        fs::path f = dir.path / "record.xml";
        BindingTable table;
        table.load(f); // no file yet: only sets the path
        // Replacing a placeholder keeps set() from saving after every binding.
        for (uint32_t k = 0; k < 256; ++k) {
            KeyBinding placeholder;
            placeholder.code = 0x00070000 + k;
            table.set(placeholder);
        }
        for (uint32_t k = 0; k < 256; ++k)
            table.set(bigBinding(0x00070000 + k));
        if (!table.save())
            f.clear();
        return f;
    }();
    return file;
}

void BindingTableLoad(benchmark::State& state) {
    const fs::path& file = bigRecordFile();
    for (auto _ : state) {
        BindingTable table;
        if (!table.load(file) || table.size() != 256 || table.bindings()[255].stepCount() != 1000)
            state.SkipWithError("load failed");
    }
    state.counters["bytes"] = static_cast<double>(fs::file_size(file));
}
BENCHMARK(BindingTableLoad)->Unit(benchmark::kMillisecond);

void BindingTableSave(benchmark::State& state) {
    Folder dir;
    BindingTable table;
    table.load(bigRecordFile());
    table.load(dir.path / "record.xml"); // keeps the bindings, moves the path
    for (auto _ : state) {
        if (!table.save())
            state.SkipWithError("save failed");
    }
}
BENCHMARK(BindingTableSave)->Unit(benchmark::kMillisecond);

// Replacing one binding of the full table in memory (no file written): the copy that is published.
void BindingTableReplaceOne(benchmark::State& state) {
    BindingTable table;
    table.load(bigRecordFile());
    KeyBinding replacement = bigBinding(0x00070080);
    for (auto _ : state)
        table.set(replacement);
}
BENCHMARK(BindingTableReplaceOne)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
