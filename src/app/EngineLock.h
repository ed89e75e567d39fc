#pragma once
// One key binding engine per user: the window program and `keylumectl run` both withhold the
// keyboard's bound keys and type through the one virtual keyboard, so two engines at once would
// play every binding twice. Each front end claims this lock before it touches the virtual
// keyboard; the holder writes its name and process id into the lock file, so the second one can
// say which program runs the bindings.

#include "app/Folders.h"
#include "app/InstanceLock.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace keylume {

// The user's private runtime folder: $XDG_RUNTIME_DIR when it is an absolute path to a folder
// of this user, else /tmp/keylume-<uid>, made 0700 when missing. nullopt when neither can be
// used safely (someone else's folder, open to others, a link).
std::optional<std::filesystem::path>
userRuntimeFolder(const EnvironmentLookup& environment = processEnvironment);

class EngineLock {
public:
    static constexpr std::string_view kName = "keylume-engine";

    // program: what the holder calls itself ("keylume", "keylumectl run"). True when this process
    // now runs the bindings, or when no lock file can be made at all (the lock then cannot
    // protect anything, and refusing would only lock the user out of the program).
    bool claim(const std::filesystem::path& folder, std::string_view program);

    // After a refused claim: "keylumectl run (process 1234)", or "another program" when the
    // holder left no readable note.
    const std::string& holder() const { return holder_; }

private:
    InstanceLock lock_;
    std::string holder_;
};

// The lock in the user's runtime folder, as both front ends claim it.
bool claimEngine(EngineLock& lock, std::string_view program,
                 const EnvironmentLookup& environment = processEnvironment);

} // namespace keylume
