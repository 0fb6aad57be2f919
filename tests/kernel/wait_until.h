// Polls a condition that another thread makes true, with a generous bound so
// that a hang shows up as a failure instead of a stuck test.
#pragma once

#include <chrono>
#include <thread>

template <typename Pred> bool waitUntil(Pred pred, std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
