// A scoped spin lock over one of the managers' lock counters (the
// `volatile LONG` members of QelNet.h), held for a few stores at a time.
#pragma once

#include <windows.h>

namespace qel_net {

class CounterLock {
public:
    explicit CounterLock(volatile LONG* counter) : counter_(counter) {
        while (InterlockedIncrement(counter_) > 1) {
            InterlockedDecrement(counter_);
            SwitchToThread();
        }
    }
    ~CounterLock() { InterlockedDecrement(counter_); }
    CounterLock(const CounterLock&) = delete;
    CounterLock& operator=(const CounterLock&) = delete;

private:
    volatile LONG* counter_;
};

}  // namespace qel_net
