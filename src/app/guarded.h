#pragma once
// One value behind its own mutex. The easy path is copy() and set(): lock,
// copy or replace, release. lock() gives a short-lived handle for the few
// places that read and write under one lock.
#include "app/lock_checks.h"

#include <mutex>
#include <utility>

namespace trellin::app {

template <class T>
class Guarded {
public:
    class Locked {
    public:
        Locked(Locked&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)) {}
        Locked& operator=(Locked&&) = delete;
        ~Locked() { release(); }

        T& operator*() const { return owner_->value_; }
        T* operator->() const { return &owner_->value_; }

        void release() {
            if (!owner_) return;
            owner_->mutex_.unlock();
            locks::released(owner_->rank_);
            owner_ = nullptr;
        }

    private:
        friend class Guarded;
        explicit Locked(Guarded& owner) : owner_(&owner) {}
        Guarded* owner_;
    };

    explicit Guarded(LockRank rank, T initial = T{}) : rank_(rank), value_(std::move(initial)) {}
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    [[nodiscard]] Locked lock() {
        locks::acquiring(rank_);
        mutex_.lock();
        return Locked(*this);
    }

    T copy() {
        auto held = lock();
        return *held;
    }

    void set(T value) {
        auto held = lock();
        *held = std::move(value);
    }

    // Runs f on the value under the lock and returns what f returns.
    template <class F>
    decltype(auto) with(F&& f) {
        auto held = lock();
        return std::forward<F>(f)(*held);
    }

    LockRank rank() const { return rank_; }

private:
    const LockRank rank_;
    std::mutex mutex_;
    T value_;
};

}  // namespace trellin::app
