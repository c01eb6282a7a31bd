/*
 * Runs jobs on pools of detached threads that start on demand and wait for work when idle. Each
 * pool's threads share one heap State that is never freed. spawn queues a job and either wakes an
 * idle thread or starts a new one, so a queued job never waits for a busy thread. The job numbers
 * and fault texts serve callers that report a job's failure.
 */
#include "core/runtime.hpp"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/text.hpp"

namespace tessary {

struct ThreadPool::State {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::function<void()>> queue;
  size_t idle = 0;
};

ThreadPool::ThreadPool() : state_(new State) {}

bool ThreadPool::spawn(std::function<void()> job) {
  State* s = state_;
  std::unique_lock lock(s->mutex);
  s->queue.push_back(std::move(job));
  // Each queued job needs a thread of its own: an idle one, or a new one.
  if (s->queue.size() <= s->idle) {
    s->wake.notify_one();
    return true;
  }
  try {
    std::thread([s] {
      std::unique_lock lock(s->mutex);
      for (;;) {
        while (s->queue.empty()) {
          ++s->idle;
          s->wake.wait(lock);
          --s->idle;
        }
        auto next = std::move(s->queue.front());
        s->queue.pop_front();
        lock.unlock();
        next();
        // The finished job is destroyed before the lock is retaken, so whatever it captured is
        // released outside the mutex.
        next = nullptr;
        lock.lock();
      }
    }).detach();
  } catch (const std::system_error&) {
    // The job just pushed is taken back, and false tells the caller to run it itself.
    s->queue.pop_back();
    return false;
  }
  return true;
}

// The old state stays: a thread that is gone may have held its mutex.
void ThreadPool::forget_threads() { state_ = new State; }

ThreadPool& task_pool() {
  static ThreadPool* pool = new ThreadPool;
  return *pool;
}

ThreadPool& blocking_pool() {
  static ThreadPool* pool = new ThreadPool;
  return *pool;
}

void forget_pool_threads() {
  task_pool().forget_threads();
  blocking_pool().forget_threads();
}

uint64_t next_job_id() {
  static std::atomic<uint64_t> counter{0};
  return ++counter;
}

std::string panic_text(uint64_t job, const std::exception_ptr& fault) {
  try {
    std::rethrow_exception(fault);
  } catch (const std::exception& e) {
    return fill("task {} panicked with message {}", {std::to_string(job), debug_quote(e.what())});
  } catch (...) {
  }
  return fill("task {} panicked", {std::to_string(job)});
}

std::string cancelled_text(uint64_t job) { return fill("task {} was cancelled", {std::to_string(job)}); }

}  // namespace tessary
