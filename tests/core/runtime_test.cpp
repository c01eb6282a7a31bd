#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <future>
#include <stdexcept>

#include "core/json_out.hpp"
#include "core/page_call.hpp"
#include "core/runtime.hpp"
#include "core/text.hpp"

namespace tessary {
namespace {

TEST(Runtime, StartedJobsRunSideBySideAndGiveTheirValueOrFault) {
  // Two jobs that each wait for the other: they end only when both run at once.
  std::promise<void> first_ran, second_ran;
  auto a = start_blocking<int>([&] {
    first_ran.set_value();
    second_ran.get_future().wait();
    return 1;
  });
  auto b = start_blocking<int>([&] {
    second_ran.set_value();
    first_ran.get_future().wait();
    return 2;
  });
  EXPECT_EQ(a.get() + b.get(), 3);
  auto failed = start_blocking<int>([]() -> int { throw std::runtime_error("probe failed"); });
  EXPECT_THROW(failed.get(), std::runtime_error);
}

TEST(Runtime, AFaultIsDescribedWithItsJobNumber) {
  auto describe = [](auto fault) { return panic_text(next_job_id(), std::make_exception_ptr(fault)); };
  std::string a = describe(std::runtime_error("boom \"x\"\n"));
  std::string b = describe(42);
  unsigned long na = 0, nb = 0;
  ASSERT_EQ(std::sscanf(a.c_str(), "task %lu panicked with message ", &na), 1) << a;
  ASSERT_EQ(std::sscanf(b.c_str(), "task %lu panicked", &nb), 1) << b;
  EXPECT_EQ(a, "task " + std::to_string(na) + " panicked with message \"boom \\\"x\\\"\\n\"");
  EXPECT_EQ(b, "task " + std::to_string(nb) + " panicked");
  EXPECT_GT(nb, na);  // one counter for the whole process
}

TEST(Runtime, ManyWaitingJobsDoNotBlockEachOther) {
  // Each job waits for the next one to start: only works when every job gets
  // its own thread at once.
  constexpr int kJobs = 16;
  std::atomic<int> started{0};
  std::vector<std::thread> waiters;
  std::atomic<int> done{0};
  for (int i = 0; i < kJobs; ++i)
    waiters.emplace_back([&] {
      auto r = start_blocking<int>([&] {
        ++started;
        for (int k = 0; k < 5000 && started < kJobs; ++k) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return started.load();
      });
      if (r.get() == kJobs) ++done;
    });
  for (auto& t : waiters) t.join();
  EXPECT_EQ(done, kJobs);
}

// A forked child has none of its parent's idle threads: once the pools
// forget them, its jobs run on threads of its own.
TEST(Runtime, AForkedChildRunsJobsOnceThePoolsForgetTheParentsThreads) {
  ASSERT_EQ(start_blocking<int>([] { return 1; }).get(), 1);  // leaves an idle thread
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    forget_pool_threads();
    auto job = start_blocking<int>([] { return 2; });
    bool ran = job.wait_for(std::chrono::seconds(20)) == std::future_status::ready && job.get() == 2;
    _exit(ran ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Responder, SettlesOnceAndAnswersWhenDropped) {
  std::vector<std::pair<bool, std::string>> seen;
  {
    Responder r([&](bool ok, std::string p) { seen.emplace_back(ok, p); });
    r.resolve("1");
    r.reject("late");
    r.resolve("2");
  }
  {
    Responder r([&](bool ok, std::string p) { seen.emplace_back(ok, p); });
  }
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], std::make_pair(true, std::string("1")));
  EXPECT_FALSE(seen[1].first);
}

TEST(AnswerWriting, CompactOrderedEscaped) {
  JsonOut out;
  // clang-format off
  out.begin_object()
      .key("b").string("q\"\\\n\t\x01/\x7f 한")
      .key("a").number(uint64_t{5})
      .key("n").null()
      .key("list").strings({"x", "y"})
      .key("empty").begin_object().end_object()
      .end_object();
  // clang-format on
  EXPECT_EQ(out.text(),
            "{\"b\":\"q\\\"\\\\\\n\\t\\u0001/\x7f 한\",\"a\":5,\"n\":null,\"list\":[\"x\",\"y\"],\"empty\":{}}");
}

TEST(AnswerWriting, InvalidUtf8BecomesReplacementCharacters) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"/home/\xff/x", "\"/home/\xEF\xBF\xBD/x\""},
      {"a\xE2\x82", "\"a\xEF\xBF\xBD\""},                            // cut-off sequence: one replacement
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // surrogate: one per byte
      {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"ok \xEC\x95\x88", "\"ok \xEC\x95\x88\""},
  };
  for (const auto& c : cases) EXPECT_EQ(json_string(c.in), c.out);
}

// Long texts are checked eight ASCII bytes at a time: a sequence counts the
// same wherever it falls among them.
TEST(Text, Utf8CheckedAlikeAtEveryPlace) {
  const std::pair<std::string, bool> sequences[] = {
      {"\xc3\xa9", true},      {"\xed\x95\x9c", true}, {"\xf0\x9f\x98\x80", true},  {"\xff", false}, {"\xc3", false},
      {"\xed\xa0\x80", false}, {"\xc0\xaf", false},    {"\xf4\x90\x80\x80", false}, {"\x80", false},
  };
  const std::string ascii(24, 'a');
  for (const auto& [sequence, valid] : sequences)
    for (size_t at = 0; at <= ascii.size(); ++at) {
      std::string text = ascii.substr(0, at) + sequence + ascii.substr(at);
      EXPECT_EQ(is_valid_utf8(text), valid) << at;
      EXPECT_EQ(is_valid_utf8(ascii.substr(0, at) + sequence), valid) << at;
    }
}

// The runs between escapes go in whole; what needs one is escaped wherever it is.
TEST(AnswerWriting, EscapesAtEveryPlaceInALongText) {
  const std::string ascii(20, 'b');
  for (const auto& [c, escaped] : std::vector<std::pair<std::string, std::string>>{
           {"\"", "\\\""}, {"\\", "\\\\"}, {"\n", "\\n"}, {"\x1f", "\\u001f"}, {"\x7f", "\x7f"}}) {
    for (size_t at = 0; at <= ascii.size(); ++at) {
      std::string text = ascii.substr(0, at) + c + c + ascii.substr(at);
      // Appended to a named string: GCC 12 at -O3 takes "literal" + temporary for an overlapping copy.
      std::string expected = "\"";
      expected += ascii.substr(0, at) + escaped + escaped + ascii.substr(at) + "\"";
      EXPECT_EQ(json_string(text), expected) << at;
    }
  }
}

TEST(Text, FillReplacesPlaceholdersInOrder) {
  EXPECT_EQ(fill("{} (PID {})", {"Codex", "12"}), "Codex (PID 12)");
  EXPECT_EQ(fill("a {} b", {"{}"}), "a {} b");
  EXPECT_EQ(fill("{} {}", {"x"}), "x {}");
}

}  // namespace
}  // namespace tessary
