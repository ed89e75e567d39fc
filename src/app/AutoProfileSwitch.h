#pragma once
// Automatic profile switching: follows the focused window through a FocusWatcher and makes the
// profile that the rules (profiles/rules.xml, see ProfileRules) choose for it the active one.
// The switch is the profile store's own (ProfileStore::use), so the front ends take it through
// their change watch as they take a switch by hand: the keys are marked again, the engine gets
// the new table (a key held across it is released as pressed), a playing macro stops.
//
// Threads. The watcher's handler runs on the watcher's thread and only hands the window over:
// it keeps the latest one and posts one evaluation to the owner thread (the window's) while
// none waits, so a quick run of focus changes is judged once, on the last. On the owner thread
// the rules are read again when rules.xml changed (one stat per focus change; the file is tiny),
// chooseProfile picks the target, and when it differs from the active profile beforeSwitch runs
// there (the window's waiting saves reach the active files, as before a switch by hand), then
// ProfileStore::use runs on the switch's own worker thread: it writes and flushes a dozen small
// files, which on a real disk takes longer than a frame, and the window must not freeze. The
// result comes back to the owner thread (switched); a focus change meanwhile is judged after it.
// The window is not being edited while this runs (our own window keeps the profile), and its
// later saves take the settings folder's lock, which the switch holds while it works.
//
// Nothing runs while nothing changes: the watcher is event-driven and the worker waits on a
// condition variable.
//
// Construct, start, rulesChanged and destroy on the owner thread; the hooks run there.

#include "app/ProfileRules.h"
#include "app/ProfileStore.h"
#include "platform/FocusWatcher.h"

#include <condition_variable>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace keylume {

class AutoProfileSwitch {
public:
    using Poster = std::function<void(std::function<void()>)>;

    struct Hooks {
        // Before each switch, on the owner thread: the front end's waiting saves are written.
        std::function<void()> beforeSwitch;
        // After each switch tried: the target and the store's result (its error for the user).
        std::function<void(const std::string& target, const ProfileStore::Result&)> switched;
    };

    // The store's settings folder is the one whose rules are followed. post runs work on the
    // owner thread, in order.
    AutoProfileSwitch(ProfileStore& store, platform::FocusWatcher& watcher, Poster post,
                      Hooks hooks);
    // Stops the watcher and waits for a switch under way; evaluations posted meanwhile do
    // nothing.
    ~AutoProfileSwitch();
    AutoProfileSwitch(const AutoProfileSwitch&) = delete;
    AutoProfileSwitch& operator=(const AutoProfileSwitch&) = delete;

    // Reads the rules and starts following the focus. The watcher runs whether the rules are
    // on or off (it costs nothing while the focus stays), so rules turned on by hand in the
    // file take effect at the next focus change. False, with why(), where the desktop gives no
    // focus changes.
    bool start();
    bool available() const { return available_; }
    // Why the focus is not followed: it could not start, or following ended since (the
    // desktop's compositor quit); empty while it is followed.
    std::string why() const { return available_ ? watcher_.why() : why_; }

    // The rules as last read (the editor's starting point).
    const ParsedProfileRules& rules() const { return rules_; }
    // The rules file was written by this program: read it now.
    void rulesChanged();

    // The focused window as last judged; empty names before the first.
    const platform::FocusedWindow& focused() const { return focused_; }
    // The class of the last other application that had the focus (the editor's suggestion for
    // a new rule); empty before the first.
    const std::string& lastApplication() const { return lastApplication_; }

private:
    struct Shared;

    void evaluate();
    void reloadRulesWhenChanged();
    void switchTo(const std::string& target);
    void finished(const std::string& target, const ProfileStore::Result& result);
    void work();

    ProfileStore& store_;
    platform::FocusWatcher& watcher_;
    Poster post_;
    Hooks hooks_;
    std::shared_ptr<Shared> shared_; // what the watcher's and the worker's threads reach
    ParsedProfileRules rules_;
    struct Stamp {
        bool present = false;
        ::timespec modified{};
        unsigned long long inode = 0, size = 0;
        bool operator==(const Stamp& other) const;
    };
    Stamp stamp_;
    platform::FocusedWindow focused_;
    std::string lastApplication_;
    bool available_ = false;
    std::string why_;
    bool switching_ = false; // a use() is on the worker; evaluate again when it ends
    bool judgeAgain_ = false;

    std::thread worker_;
    std::mutex workMutex_;
    std::condition_variable workReady_;
    std::optional<std::string> job_;
    bool quit_ = false;

    Stamp stampOfRules() const;
};

} // namespace keylume
