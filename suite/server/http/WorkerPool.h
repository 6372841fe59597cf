#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Threads that run jobs in the order they come.
class WorkerPool
{
public:
    explicit WorkerPool(int threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void Push(std::function<void()> job);
    // No job waits for a worker.
    bool QueueEmpty() const;
    // Lets the running jobs end, drops those that wait, and joins the threads.
    void Stop();

private:
    void run();

    mutable std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<std::function<void()>> m_jobs;
    std::atomic<size_t> m_waiting{0};  // m_jobs.size(), read without the lock
    bool m_stop = false;
    std::vector<std::thread> m_threads;
};
