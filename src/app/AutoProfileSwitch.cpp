/*
 * Takes focus changes from the watcher's thread, judges them on the owner thread through post_,
 * and runs the profile switch on a dedicated worker thread. Shared holds the only state that the
 * watcher's callback and the posted closures reach: it folds a burst of focus events into one
 * pending evaluation and, through alive, makes closures that run after destruction do nothing. An
 * evaluation that arrives while a switch runs sets judgeAgain_ and is repeated from finished, so
 * at most one use() is queued or running at a time. The rules file is read again only when its
 * stat stamp changes.
 */
#include "app/AutoProfileSwitch.h"

#include <sys/stat.h>

namespace keylume {

struct AutoProfileSwitch::Shared {
    std::mutex mutex;
    std::optional<platform::FocusedWindow> latest; // not judged yet
    bool posted = false;                           // an evaluation waits on the owner thread
    bool alive = true;                             // owner-thread only
};

// Any difference in presence, modification time, inode or size counts as a change; the inode
// catches a file replaced by rename within one timestamp tick.
bool AutoProfileSwitch::Stamp::operator==(const Stamp& other) const {
    return present == other.present && modified.tv_sec == other.modified.tv_sec &&
           modified.tv_nsec == other.modified.tv_nsec && inode == other.inode && size == other.size;
}

AutoProfileSwitch::AutoProfileSwitch(ProfileStore& store, platform::FocusWatcher& watcher,
                                     Poster post, Hooks hooks)
    : store_(store), watcher_(watcher), post_(std::move(post)), hooks_(std::move(hooks)),
      shared_(std::make_shared<Shared>()) {
    // The worker exists from construction and sleeps on workReady_ until a job or quit arrives.
    worker_ = std::thread([this] { work(); });
}

AutoProfileSwitch::~AutoProfileSwitch() {
    // Stopping the watcher first ends new posts from its thread, and alive set to false then turns
    // evaluations already posted into no-ops.
    watcher_.stop();
    shared_->alive = false;
    {
        std::lock_guard lock(workMutex_);
        quit_ = true;
    }
    workReady_.notify_all();
    // join waits for a use() under way; the result closure it posts afterwards finds alive false.
    worker_.join();
}

AutoProfileSwitch::Stamp AutoProfileSwitch::stampOfRules() const {
    Stamp stamp;
    struct ::stat status {};
    // A missing or unreadable rules file gives a stamp with present false, so the file appearing
    // later counts as a change.
    if (::stat(store_.rulesPath().c_str(), &status) != 0)
        return stamp;
    stamp.present = true;
    stamp.modified = status.st_mtim;
    stamp.inode = status.st_ino;
    stamp.size = static_cast<unsigned long long>(status.st_size);
    return stamp;
}

bool AutoProfileSwitch::start() {
    rulesChanged();
    // Held weakly so that the watcher's callback does not keep Shared alive; when it can no longer
    // lock, the window is dropped.
    std::weak_ptr<Shared> weak = shared_;
    available_ = watcher_.start([this, weak](const platform::FocusedWindow& window) {
        auto shared = weak.lock();
        if (!shared)
            return;
        {
            std::lock_guard lock(shared->mutex);
            shared->latest = window;
            if (shared->posted)
                return; // the waiting evaluation takes this window
            // Only the first event of a burst posts. Three focus changes before the owner thread
            // runs give one evaluation, of the third window.
            shared->posted = true;
        }
        post_([this, shared] {
            if (!shared->alive)
                return;
            platform::FocusedWindow window;
            {
                std::lock_guard lock(shared->mutex);
                // posted is cleared under the lock before the window is taken, so an event
                // arriving after this point posts a fresh evaluation.
                shared->posted = false;
                if (!shared->latest)
                    return;
                window = std::move(*shared->latest);
                shared->latest.reset();
            }
            focused_ = std::move(window);
            // The class name is preferred, with the instance used when the class is empty.
            // Nameless windows and this program's own window leave lastApplication_ alone, but the
            // evaluation still runs.
            const std::string& name =
                focused_.className.empty() ? focused_.instance : focused_.className;
            if (!name.empty() && !isOwnWindow(focused_))
                lastApplication_ = name;
            evaluate();
        });
    });
    why_ = available_ ? std::string() : watcher_.why();
    return available_;
}

void AutoProfileSwitch::rulesChanged() {
    stamp_ = stampOfRules();
    rules_ = store_.readRules();
}

void AutoProfileSwitch::reloadRulesWhenChanged() {
    if (!(stampOfRules() == stamp_))
        rulesChanged();
}

void AutoProfileSwitch::evaluate() {
    // While a use() runs, the focus is only noted; finished evaluates the newest focused_ once the
    // switch returns.
    if (switching_) {
        judgeAgain_ = true;
        return;
    }
    reloadRulesWhenChanged();
    if (!rules_.rules.enabled)
        return;
    std::vector<std::string> names;
    for (const auto& entry : store_.list())
        names.push_back(entry.name);
    const auto target = chooseProfile(rules_.rules, focused_, names);
    if (!target || *target == store_.active())
        return;
    switchTo(*target);
}

void AutoProfileSwitch::switchTo(const std::string& target) {
    // The hook runs before the job is queued, so waiting saves are written on the owner thread
    // before the worker touches the profile files.
    if (hooks_.beforeSwitch)
        hooks_.beforeSwitch();
    switching_ = true;
    {
        std::lock_guard lock(workMutex_);
        job_ = target;
    }
    workReady_.notify_all();
}

void AutoProfileSwitch::work() {
    for (;;) {
        std::string target;
        {
            std::unique_lock lock(workMutex_);
            // The predicate guards against spurious wakeups, and quit wins over a pending job,
            // which is then dropped.
            workReady_.wait(lock, [this] { return quit_ || job_; });
            if (quit_)
                return;
            target = std::move(*job_);
            job_.reset();
        }
        // Runs without workMutex_ held, so the destructor can set quit_ meanwhile; the worker sees
        // it once this use() returns.
        ProfileStore::Result result = store_.use(target);
        // shared_ is captured by value, so Shared outlives this object until the closure has run
        // and checked alive.
        post_([this, shared = shared_, target, result] {
            if (shared->alive)
                finished(target, result);
        });
    }
}

void AutoProfileSwitch::finished(const std::string& target, const ProfileStore::Result& result) {
    // Cleared first so that the re-evaluation below actually runs instead of being deferred again.
    switching_ = false;
    if (hooks_.switched)
        hooks_.switched(target, result);
    if (judgeAgain_) {
        judgeAgain_ = false;
        evaluate();
    }
}

} // namespace keylume
