// The analysis threads of the batch pipeline, for platforms with threads.

#include "BatchWorkers.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <thread>

namespace app {

namespace {

class ThreadWorkers final : public BatchWorkers {
public:
    ThreadWorkers(const Layout& layout, const OutputForm& form, unsigned threads) : layout_(layout), form_(form)
    {
        for (unsigned i = 0; i < threads; ++i)
            workers_.emplace_back([this] { Work(); });
    }
    ~ThreadWorkers() override { Stop(); }

    void Stop() override
    {
        {
            std::lock_guard lock(mutex_);
            // Set under the mutex, so that a worker cannot miss the change between testing its
            // condition and going to sleep.
            closing_ = true;
        }
        workAvailable_.notify_all();
        // The joinable test lets the destructor call Stop again after an explicit call.
        for (auto& w : workers_)
            if (w.joinable())
                w.join();
    }

    void Push(std::unique_ptr<Chunk> chunk) override
    {
        {
            std::lock_guard lock(mutex_);
            todo_.push_back(std::move(chunk));
        }
        workAvailable_.notify_one();
    }

    std::unique_ptr<Chunk> TakeFinished(std::uint64_t sequence) override
    {
        std::unique_lock lock(mutex_);
        // A failure ends the wait as well, because the chunk asked for may be the one that never
        // reaches done_.
        chunkDone_.wait(lock, [&] { return failure_ || done_.count(sequence) != 0; });
        if (failure_)
            std::rethrow_exception(failure_);
        auto it = done_.find(sequence);
        auto chunk = std::move(it->second);
        done_.erase(it);
        return chunk;
    }

private:
    void Work()
    {
        for (;;) {
            std::unique_ptr<Chunk> chunk;
            {
                std::unique_lock lock(mutex_);
                workAvailable_.wait(lock, [&] { return closing_ || !todo_.empty(); });
                // Closing alone does not end a thread: it leaves only once the queue is empty, so
                // chunks already pushed are still analysed.
                if (todo_.empty())
                    return;
                chunk = std::move(todo_.front());
                todo_.pop_front();
            }
            try {
                // The analysis runs without the lock; only storing the result needs it.
                AnalyseChunk(*chunk, layout_, form_);
                std::lock_guard lock(mutex_);
                done_[chunk->sequence] = std::move(chunk);
            } catch (...) {
                std::lock_guard lock(mutex_);
                // Only the first failure is kept. The thread carries on with the next chunk.
                if (!failure_)
                    failure_ = std::current_exception();
            }
            chunkDone_.notify_all();
        }
    }

    // Layout and form are copies, so the threads do not depend on the caller's objects for these
    // two.
    const Layout layout_;
    const OutputForm form_;
    std::mutex mutex_;
    std::condition_variable workAvailable_;
    std::condition_variable chunkDone_;
    std::deque<std::unique_ptr<Chunk>> todo_;
    std::map<std::uint64_t, std::unique_ptr<Chunk>> done_;
    bool closing_ = false;
    std::exception_ptr failure_;
    std::vector<std::thread> workers_;
};

} // namespace

// hardware_concurrency may return 0 when the number is unknown.
unsigned AvailableWorkers() { return std::max(std::thread::hardware_concurrency(), 1u); }

std::unique_ptr<BatchWorkers> StartWorkers(const Layout& layout, const OutputForm& form, unsigned threads)
{
    return std::make_unique<ThreadWorkers>(layout, form, threads);
}

} // namespace app
