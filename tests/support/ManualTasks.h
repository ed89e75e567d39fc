#pragma once
// A task thread that runs nothing by itself: the test runs the posted tasks when it likes, as the
// timer would once their period has passed (or never, where the start-up resend is not the
// test's business).

#include "binding/BaseRunable.h"
#include "binding/IRunableThread.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace keylume::test {

class ManualTasks : public IRunableThread {
public:
    void lock() override {}
    void unlock() override {}
    int post(std::unique_ptr<BaseRunable> task, bool) override {
        posted.push_back(std::move(task));
        return 0;
    }
    bool waitFor(std::uint32_t) override { return true; }
    bool waitUntil(std::chrono::steady_clock::time_point) override { return true; }
    bool isStopping() const override { return true; }
    void setUserData(void*, std::int32_t) override {}
    void* userPointer() const override { return nullptr; }
    std::int32_t userValue() const override { return 0; }

    void runDue() {
        for (auto& task : posted)
            task->clone()->run(task->first, task->second, nullptr, 0);
    }
    std::vector<std::unique_ptr<BaseRunable>> posted;
};

} // namespace keylume::test
