#pragma once
// ThreadRunable<T>: a task that calls a member function of T on one object with the task's
// arguments. It remembers the RunableThread it is meant for; a clone does not (the clone is what
// the thread runs, and it needs no way back).

#include "binding/BaseRunable.h"

namespace keylume {

template <class T> class ThreadRunable final : public BaseRunable {
public:
    using Member = int (T::*)(std::int32_t first, std::int32_t second, const std::uint8_t* buffer,
                              std::int32_t length);

    ThreadRunable(RunableThread* thread, T* object, Member member)
        : thread_(thread), object_(object), member_(member) {}

    bool isValid() const override { return object_ != nullptr && member_ != nullptr; }

    std::unique_ptr<BaseRunable> clone() const override {
        return std::unique_ptr<BaseRunable>(new ThreadRunable(*this));
    }

    int run(std::int32_t first, std::int32_t second, const std::uint8_t* buffer,
            std::int32_t length) override {
        if (!isValid())
            return 0;
        return (object_->*member_)(first, second, buffer, length);
    }

    RunableThread* thread() const { return thread_; }
    T* object() const { return object_; }

private:
    ThreadRunable(const ThreadRunable& other)
        : BaseRunable(other), thread_(nullptr), object_(other.object_), member_(other.member_) {}

    RunableThread* thread_;
    T* object_;
    Member member_;
};

} // namespace keylume
