#include "suite/server/http/WorkerPool.h"

#include "suite/server/http/ByteChannel.h"

WorkerPool::WorkerPool(int threads)
{
    m_threads.reserve(size_t(threads));
    for (int k = 0; k < threads; ++k)
        m_threads.emplace_back([this] { run(); });
}

WorkerPool::~WorkerPool()
{
    Stop();
}

void WorkerPool::Push(std::function<void()> job)
{
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
        m_waiting = m_jobs.size();
    }
    m_ready.notify_one();
}

bool WorkerPool::QueueEmpty() const
{
    return m_waiting.load(std::memory_order_relaxed) == 0;
}

void WorkerPool::Stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        m_jobs.clear();
        m_waiting = 0;
    }
    m_ready.notify_all();
    for (std::thread& t : m_threads)
        if (t.joinable())
            t.join();
}

void WorkerPool::run()
{
    BlockBrokenPipe();
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            m_ready.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
            if (m_stop)
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
            m_waiting = m_jobs.size();
        }
        job();
    }
}
