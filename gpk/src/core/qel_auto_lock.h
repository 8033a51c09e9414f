// A scoped spin lock over a counter, for a few stores at a time.
#pragma once

#include <windows.h>

class qel_auto_lock {
public:
    explicit qel_auto_lock(volatile LONG* counter) : counter_(counter) {
        while (InterlockedIncrement(counter_) > 1) {
            InterlockedDecrement(counter_);
            SwitchToThread();
        }
    }
    virtual ~qel_auto_lock() {
        InterlockedDecrement(counter_);
        counter_ = nullptr;
    }
    qel_auto_lock(const qel_auto_lock&) = delete;
    qel_auto_lock& operator=(const qel_auto_lock&) = delete;

private:
    volatile LONG* counter_;
};
