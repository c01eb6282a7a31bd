// The task runtime: the task threads every page command runs on (the one
// place that decides a thread is the bridge's dispatcher), and a pool for the
// jobs a task runs side by side and then collects. The runtime's
// descriptions of a failed job are made here.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <string>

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
  // See forget_pool_threads.
  void forget_threads();

 private:
  struct State;
  State* state_;  // shared with the threads and never freed: they may outlive main
};

ThreadPool& task_pool();
ThreadPool& blocking_pool();

// In a process forked from one whose pools had threads (a test's child):
// those threads did not come along, so each pool forgets them, and what it
// held, and starts threads of its own.
void forget_pool_threads();

// Process-wide job numbers, from 1.
uint64_t next_job_id();

// "task {} panicked with message {}" (quoted), or "task {} panicked".
std::string panic_text(uint64_t job, const std::exception_ptr& fault);
std::string cancelled_text(uint64_t job);

// Starts `job` on the blocking pool without waiting: the future gives its
// value or rethrows its fault. With no thread to be had, the caller runs it.
template <class T>
std::future<T> start_blocking(std::function<T()> job) {
  auto task = std::make_shared<std::packaged_task<T()>>(std::move(job));
  auto future = task->get_future();
  if (!blocking_pool().spawn([task] { (*task)(); })) (*task)();
  return future;
}

}  // namespace tessary
