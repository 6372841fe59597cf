#include "suite/server/http/LoopBudget.h"

bool LoopBudget::TryTake(uint64_t bytes)
{
    uint64_t used = m_used.load(std::memory_order_relaxed);
    do {
        if (bytes > m_limit || used > m_limit - bytes)
            return false;
    } while (!m_used.compare_exchange_weak(used, used + bytes, std::memory_order_relaxed));
    return true;
}

void LoopBudget::Give(uint64_t bytes)
{
    if (bytes == 0)
        return;
    m_used.fetch_sub(bytes, std::memory_order_relaxed);
    m_returns.fetch_add(1, std::memory_order_release);
}
