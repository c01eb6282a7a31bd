// The task runtime: worker threads for task commands and a pool of blocking
// threads for their file, process and registry work. Faults inside a job are
// caught and turned into the runtime's description of the failed job.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <optional>
#include <string>

#include "core/result.hpp"

namespace tessary {

// Threads are started on demand and kept for reuse, so a job that waits
// (for a child process, say) never keeps another from starting.
class ThreadPool {
 public:
  ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;
  // False when no thread could be started for the job.
  bool spawn(std::function<void()> job);

 private:
  struct State;
  State* state_;  // shared with the threads and never freed: they may outlive main
};

ThreadPool& task_pool();
ThreadPool& blocking_pool();

// Process-wide job numbers, from 1.
uint64_t next_job_id();

// "task {} panicked with message {}" (quoted), or "task {} panicked".
std::string panic_text(uint64_t job, const std::exception_ptr& fault);
std::string cancelled_text(uint64_t job);

// What a blocking job ended with: its own result, or the description of the
// fault that ended it.
template <class T>
struct BlockingOutcome {
  std::optional<Result<T>> result;
  std::string fault;

  bool failed() const { return !result.has_value(); }
  // The job's result, with a fault as its error text.
  Result<T> flatten() && {
    if (result) return std::move(*result);
    return err(std::move(fault));
  }
};

// Starts `job` on the blocking pool without waiting: the future gives its
// value or rethrows its fault. With no thread to be had, the caller runs it.
template <class T>
std::future<T> start_blocking(std::function<T()> job) {
  auto task = std::make_shared<std::packaged_task<T()>>(std::move(job));
  auto future = task->get_future();
  if (!blocking_pool().spawn([task] { (*task)(); })) (*task)();
  return future;
}

// Runs `job` on the blocking pool and waits for it on the calling thread.
template <class T>
BlockingOutcome<T> run_blocking(std::function<Result<T>()> job) {
  uint64_t id = next_job_id();
  auto done = std::make_shared<std::promise<BlockingOutcome<T>>>();
  auto future = done->get_future();
  bool started = blocking_pool().spawn([id, done, job = std::move(job)]() mutable {
    BlockingOutcome<T> outcome;
    try {
      outcome.result.emplace(job());
    } catch (...) {
      outcome.fault = panic_text(id, std::current_exception());
    }
    done->set_value(std::move(outcome));
  });
  if (!started) {
    BlockingOutcome<T> outcome;
    outcome.fault = cancelled_text(id);
    return outcome;
  }
  return future.get();
}

}  // namespace tessary
