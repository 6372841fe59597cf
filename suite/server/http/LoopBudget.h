#pragma once

#include <atomic>
#include <cstdint>

// The bytes that the connections of a server hold for bodies being received and replies
// waiting to leave, counted against one limit that all of them share. Thread-safe.
class LoopBudget
{
public:
    explicit LoopBudget(uint64_t limit) : m_limit(limit) {}
    LoopBudget(const LoopBudget&) = delete;
    LoopBudget& operator=(const LoopBudget&) = delete;

    uint64_t Limit() const { return m_limit; }
    uint64_t Used() const { return m_used.load(std::memory_order_relaxed); }
    // More is held than the limit allows (replies made while there was room).
    bool Over() const { return Used() > m_limit; }
    // Counts bytes when they fit within the limit.
    bool TryTake(uint64_t bytes);
    // Counts bytes whether or not they fit: memory already in use.
    void Take(uint64_t bytes) { m_used.fetch_add(bytes, std::memory_order_relaxed); }
    void Give(uint64_t bytes);
    // Grows each time bytes are given back: a change means that room may have come.
    uint64_t Returns() const { return m_returns.load(std::memory_order_acquire); }

private:
    const uint64_t m_limit;
    std::atomic<uint64_t> m_used{0};
    std::atomic<uint64_t> m_returns{0};
};
