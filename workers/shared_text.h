// Short texts that the window thread writes and a worker copies without a
// lock (CurrentLetter, SelectedAbbreviation). The semaphore post that follows
// every write orders it before the worker's copy; a copy may still overlap a
// later write, which then posts again and is read whole on the next pass. The
// bytes are therefore moved as relaxed atomics: a torn copy is a value the
// protocol already copes with, while a plain concurrent read would be
// undefined behaviour. Writers and readers must both go through these.
#pragma once

#include <atomic>
#include <cstddef>

// Copies src with its NUL into dst, at most size - 1 characters and a NUL.
inline void StoreSharedText(char* dst, const char* src, std::size_t size)
{
    if (size == 0)
        return;
    std::size_t i = 0;
    for (; i + 1 < size && src[i] != '\0'; ++i)
        std::atomic_ref<char>(dst[i]).store(src[i], std::memory_order_relaxed);
    std::atomic_ref<char>(dst[i]).store('\0', std::memory_order_relaxed);
}

// Copies the shared text src into the private buffer dst, at most size - 1
// characters and a NUL, so that a copy overlapping a write stays in bounds.
inline void LoadSharedText(char* dst, char* src, std::size_t size)
{
    if (size == 0)
        return;
    std::size_t i = 0;
    for (; i + 1 < size; ++i) {
        dst[i] = std::atomic_ref<char>(src[i]).load(std::memory_order_relaxed);
        if (dst[i] == '\0')
            return;
    }
    dst[i] = '\0';
}
