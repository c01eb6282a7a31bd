// A window toolkit's host for the shell's portable code, without a window:
// it records the shell commands' effects and keeps the jobs sent to the
// window's thread until the test runs them, on its own thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "shell/shell_host.hpp"

namespace tessary::testing {

struct FakeHost : ShellHost {
  std::vector<std::string> titles;
  std::vector<std::string> opened;
  std::vector<std::string> languages;
  bool fail_open = false;
  void set_title(const std::string& title) override { titles.push_back(title); }
  void set_language(const std::string& language) override { languages.push_back(language); }
  Result<void> open_url(const std::string& url) override {
    opened.push_back(url);
    if (fail_open) return err("Could not open the address: no handler");
    return Ok{};
  }
  void run_on_window_thread(std::function<void()> job) override {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    posted_.notify_all();
  }

  // Waits at most `limit` for a job, then runs every job posted so far on
  // the calling thread; the number run.
  size_t run_posted(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::deque<std::function<void()>> jobs;
    {
      std::unique_lock lock(mutex_);
      posted_.wait_for(lock, limit, [&] { return !jobs_.empty(); });
      jobs.swap(jobs_);
    }
    for (auto& job : jobs) job();
    return jobs.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> jobs_;
};

}  // namespace tessary::testing
