// The platform's process-wide services: the log file and its first message, options
// from WOLK_OPTIONS, the clock and sleeping, freed memory kept, mutexes, the message
// box, the growable array and interned names. The log, the options and the keeping of
// freed memory are chosen once per process, so each case that depends on them runs in
// a child process.
#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/sys.h"
#include "support/platform_child.h"

namespace {

// Splits at each newline and drops the newline itself. Text that ends in a newline gets no extra
// empty line, while a last line without one is still kept: "a\n\nb" gives "a", "" and "b". Empty
// text gives no lines.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The message after the "[h:mm:ss.cc] " prefix; fails the test when the prefix is wrong.
std::string body_of(const std::string& line) {
  // Minutes and seconds must lie in 00 to 59, but the hours may have any number of digits because
  // they do not wrap at a day.
  static const std::regex prefix(R"(^\[\d+:[0-5]\d:[0-5]\d\.\d\d\] )");
  std::smatch m;
  EXPECT_TRUE(std::regex_search(line, m, prefix)) << line;
  // The check above is non-fatal, so a line with a bad prefix reaches this point with no match and
  // is returned whole; the comparisons that follow then show it as it was.
  return m.empty() ? line : line.substr(m.length(0));
}

std::vector<std::string> log_bodies(const std::string& path) {
  std::vector<std::string> bodies;
  for (const std::string& line : split_lines(platform_read_file(path))) bodies.push_back(body_of(line));
  return bodies;
}

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = platform_temp_dir();
    ASSERT_FALSE(dir.empty());
    path = dir + "/log.txt";
  }
  void TearDown() override { platform_remove_tree(dir); }
  // Runs the logging body in a child with WOLK_LOGFILE set (or unset when null).
  void run(const char* logfile_env, const std::function<void()>& body) {
    // The body runs in another process, so what it changes in memory is lost to the test. Results
    // come back only through the exit code and the files it writes. The environment is also
    // changed only there, which leaves the next run unaffected.
    int code = platform_run_child([&] {
      if (logfile_env)
        setenv("WOLK_LOGFILE", logfile_env, 1);
      else
        unsetenv("WOLK_LOGFILE");
      body();
      return 0;
    });
    // A fatal check in a helper returns from the helper only. The test that called it goes on to
    // read the log even after a failed child.
    ASSERT_EQ(code, 0);
  }
  std::string dir, path;
};

TEST_F(LogTest, FileFromEnvironmentStartsWithOpenedAndBanner) {
  std::string env = ">" + path;
  platform_write_file(path, "old contents\n");
  run(env.c_str(), [] { log_printf("hello %d\n", 5); });
  std::vector<std::string> lines = log_bodies(path);
  // Fatal, since the lines are indexed next. The count also proves that the old contents are gone.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Logfile \"" + path + "\" opened");
  EXPECT_EQ(lines[1], "WOLK 0.31");
  EXPECT_EQ(lines[2], "hello 5");
}

TEST_F(LogTest, AppendingAndTruncatingPaths) {
  struct Case {
    // Each run writes three lines: opened, banner and its message. Appending therefore leaves 3 +
    // 3 = 6 after two runs, while ">" or a bare path leaves just the 3 of the second run.
    const char* prefix;
    size_t lines_after_two_runs;
  } cases[] = {{">>", 6}, {">", 3}, {"", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix);
    std::string env = c.prefix + path;
    platform_write_file(path, "");
    run(env.c_str(), [] { log_printf("first run\n"); });
    run(env.c_str(), [] { log_printf("second run\n"); });
    std::vector<std::string> lines = log_bodies(path);
    ASSERT_EQ(lines.size(), c.lines_after_two_runs);
    EXPECT_EQ(lines[0], "Logfile \"" + path + "\" opened");
    EXPECT_EQ(lines[1], "WOLK 0.31");
    EXPECT_EQ(lines.back(), "second run");
    if (c.lines_after_two_runs == 6) {
      EXPECT_EQ(lines[2], "first run");
      // In the appended file the second run begins at index 3 with its own "opened" line, the same
      // as the first.
      EXPECT_EQ(lines[3], lines[0]);
    }
  }
}

TEST_F(LogTest, FirstMessageChoosesTheFileAndIsNotWritten) {
  std::string request = "WOLK_LOGFILE=" + path;
  run(nullptr, [&] {
    // Passed through "%s" so that a percent sign in the path is not taken as a format.
    log_printf("%s", request.c_str());
    log_printf("next message\n");
  });
  std::vector<std::string> lines = log_bodies(path);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Logfile \"" + path + "\" opened");
  EXPECT_EQ(lines[1], "WOLK 0.31");
  EXPECT_EQ(lines[2], "next message");
}

TEST_F(LogTest, EnvironmentWinsOverTheFirstMessage) {
  std::string other = dir + "/other.txt";
  std::string request = "WOLK_LOGFILE=" + other;
  // The request is still swallowed when the environment has already named a file: the log holds
  // only opened, banner and "after", and the other file stays empty.
  run(path.c_str(), [&] {
    log_printf("%s", request.c_str());
    log_printf("after\n");
  });
  std::vector<std::string> lines = log_bodies(path);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2], "after");
  EXPECT_EQ(platform_read_file(other), "");
}

TEST_F(LogTest, WithoutAFileNothingIsEverLogged) {
  std::string request = "WOLK_LOGFILE=" + path;
  // With no file in the environment, an ordinary first message settles that there is no log, and a
  // request that comes second cannot change it.
  run(nullptr, [&] {
    log_printf("an ordinary first message\n");
    log_printf("%s", request.c_str());  // too late: the log was decided
    log_printf("more\n");
  });
  EXPECT_EQ(platform_read_file(path), "");
}

TEST_F(LogTest, UnopenableFileIsSilent) {
  // The parent folder does not exist, so opening fails. The check is inside run: the child must
  // still end with code 0.
  std::string env = dir + "/missing-folder/log.txt";
  run(env.c_str(), [] { log_printf("nothing\n"); });
  SUCCEED();
}

// The clock source takes plain function pointers, which cannot capture, so the time is kept in a
// variable at namespace scope.
int64_t fixed_time_us = 0;
int64_t fixed_clock(void*) { return fixed_time_us; }

TEST_F(LogTest, PrefixCountsHoursWithoutWrapping) {
  // The second row is 11107 s plus 890000 us, printed as 3:05:07.89. The third shows that
  // hundredths are cut, not rounded: 999000 us gives .99. The LL factor makes the product 64-bit,
  // as 453599 s in microseconds does not fit in 32 bits.
  struct Case {
    int64_t us;
    const char* prefix;
  } cases[] = {
      {0, "[0:00:00.00] "},
      {(3 * 3600 + 5 * 60 + 7) * 1000000LL + 890000, "[3:05:07.89] "},
      {(125 * 3600 + 59 * 60 + 59) * 1000000LL + 999000, "[125:59:59.99] "},
  };
  std::string env = ">" + path;
  run(env.c_str(), [&] {
    clock_source source = {fixed_clock, nullptr, nullptr};
    clock_set_source(&source);
    for (const Case& c : cases) {
      fixed_time_us = c.us;
      log_printf("tick\n");
    }
  });
  std::vector<std::string> lines = split_lines(platform_read_file(path));
  ASSERT_EQ(lines.size(), 2 + std::size(cases));
  for (size_t i = 0; i < std::size(cases); i++) EXPECT_EQ(lines[2 + i], std::string(cases[i].prefix) + "tick");
}

TEST_F(LogTest, ErrorsAreLoggedAndKept) {
  std::string env = ">" + path;
  run(env.c_str(), [] {
    // The body returns nothing, so _exit ends the child at once with a code that tells which check
    // failed.
    if (std::string(log_last_error()) != "Unknown") _exit(2);
    log_error("Can't create window!\n");
    if (std::string(log_last_error()) != "Can't create window!\n") _exit(3);
  });
  std::vector<std::string> lines = log_bodies(path);
  ASSERT_EQ(lines.size(), 3u);  // one line, also for a text that ends its line
  EXPECT_EQ(lines[2], "Error: Can't create window!");
}

TEST_F(LogTest, LinesFromManyThreadsStayWhole) {
  std::string env = ">" + path;
  run(env.c_str(), [] {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++)
      threads.emplace_back([t] {
        for (int i = 0; i < 200; i++) log_printf("thread %d line %d %s\n", t, i, "abcdefghijklmnopqrstuvwxyz");
      });
    for (std::thread& t : threads) t.join();
  });
  std::vector<std::string> lines = log_bodies(path);
  ASSERT_EQ(lines.size(), 2u + 800u);
  // Two messages mixed into one line fail this pattern, and a lost message fails the count of 4 *
  // 200. The order between threads is left open.
  static const std::regex whole(R"(^thread \d line \d+ abcdefghijklmnopqrstuvwxyz$)");
  for (size_t i = 2; i < lines.size(); i++) EXPECT_TRUE(std::regex_match(lines[i], whole)) << lines[i];
}

TEST_F(LogTest, MessageBoxTextGoesToStandardErrorAndTheLog) {
  std::string env = ">" + path;
  std::string err = dir + "/stderr.txt";
  // Started directly and not through run, because the child's standard error has to go to a file
  // as well.
  int code = platform_run_child(
      [&] {
        setenv("WOLK_LOGFILE", env.c_str(), 1);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        log_printf("start\n");
        message_box("Error", "Out of %s memory", "virtual");
        std::string long_text(3000, 'x');
        message_box("Long", "%s", long_text.c_str());
        return 0;
      },
      err.c_str());
  ASSERT_EQ(code, 0);
  // The 3000 characters are cut to 1023, and the title with its colon does not count towards that
  // limit.
  std::string expected_long = "Long: " + std::string(1023, 'x');
  EXPECT_EQ(platform_read_file(err), "Error: Out of virtual memory\n" + expected_long + "\n");
  std::vector<std::string> lines = log_bodies(path);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[3], "Error: Out of virtual memory");
  EXPECT_EQ(lines[4], expected_long);
}

// Options: each case reads the option in a child with WOLK_OPTIONS set, and reports
// the value and whether "unrecognized setting for <name>" was logged.
struct OptionCase {
  const char* options;  // null: unset
  const char* name;
  bool is_flag;
  int default_value;
  int expected;
  // True where the option is found but its value cannot be used, in which case the default is
  // returned.
  bool complains;
};

TEST(Options, ParsingRules) {
  // The first setting of a name wins, so 8000 beats 11025. The name must match from the bracket
  // on, so "[xdsnd:no]" leaves dsnd alone without a complaint. A flag's word must match whole, so
  // "offx" is refused, but a number is read as far as its digits go: "44100x" gives 44100. Too
  // large a number becomes 2147483647.
  const OptionCase cases[] = {
      {nullptr, "dsnd", true, 1, 1, false},
      {"", "sound-rate", false, 22050, 22050, false},
      {"[dsnd:off]", "dsnd", true, 1, 0, false},
      {"[dsnd:no]", "dsnd", true, 1, 0, false},
      {"[threaded:on]", "threaded", true, 0, 1, false},
      {"[threaded:yes]", "threaded", true, 0, 1, false},
      {"[dsnd:0]", "dsnd", true, 1, 1, true},
      {"[dsnd:offx]", "dsnd", true, 1, 1, true},
      {"[xdsnd:no]", "dsnd", true, 1, 1, false},
      {"[dsnd:no][dsnd:yes]", "dsnd", true, 1, 0, false},
      {"[waveout:yes][dsnd:off]", "dsnd", true, 1, 0, false},
      {"[sound-rate:44100]", "sound-rate", false, 22050, 44100, false},
      {"[sound-rate:abc]", "sound-rate", false, 22050, 22050, true},
      {"[sound-rate:44100x]", "sound-rate", false, 22050, 44100, false},
      {"[sound-rate: -5]", "sound-rate", false, 22050, -5, false},
      {"[sound-rate:8000][sound-rate:11025]", "sound-rate", false, 22050, 8000, false},
      {"[sound-rate:]", "sound-rate", false, 22050, 22050, true},
      {"[sound-mixahead:99999999999]", "sound-mixahead", false, 125, 2147483647, false},
  };
  std::string dir = platform_temp_dir();
  std::string path = dir + "/log.txt";
  for (const OptionCase& c : cases) {
    SCOPED_TRACE(c.options ? c.options : "(unset)");
    std::string env = ">" + path;
    std::string result_path = dir + "/result.txt";
    // Emptied for each case, so that a complaint found below can only come from this one.
    platform_write_file(path, "");
    int code = platform_run_child([&] {
      setenv("WOLK_LOGFILE", env.c_str(), 1);
      if (c.options)
        setenv("WOLK_OPTIONS", c.options, 1);
      else
        unsetenv("WOLK_OPTIONS");
      int value = c.is_flag ? option_flag(c.name, c.default_value) : option_int(c.name, c.default_value);
      // Read twice: the text is kept and the answer does not change.
      int again = c.is_flag ? option_flag(c.name, c.default_value) : option_int(c.name, c.default_value);
      // Values such as 44100 or -5 do not fit in an exit code, so they travel in a file.
      platform_write_file(result_path, std::to_string(value) + " " + std::to_string(again));
      return 0;
    });
    ASSERT_EQ(code, 0);
    std::string expected = std::to_string(c.expected);
    EXPECT_EQ(platform_read_file(result_path), expected + " " + expected);
    std::string log = platform_read_file(path);
    std::string complaint = std::string("unrecognized setting for ") + c.name + "\n";
    EXPECT_EQ(log.find(complaint) != std::string::npos, c.complains) << log;
  }
  platform_remove_tree(dir);
}

TEST(Clock, CountsMillisecondsFromStart) {
  int s1, us1, s2, us2;
  EXPECT_EQ(clock_now(&s1, &us1), 1);
  int64_t ms1 = clock_ms();
  sleep_for(0, 20000);
  EXPECT_EQ(clock_now(&s2, &us2), 1);
  int64_t ms2 = clock_ms();
  EXPECT_EQ(us1 % 1000, 0);  // whole milliseconds
  EXPECT_GE(us1, 0);
  EXPECT_LT(us1, 1000000);
  int64_t t1 = (int64_t)s1 * 1000 + us1 / 1000, t2 = (int64_t)s2 * 1000 + us2 / 1000;
  EXPECT_GE(t2 - t1, 20);
  EXPECT_GE(ms2 - ms1, 20);
  // Holds because the clock was read for t1 before it was read for ms1.
  EXPECT_LE(t1, ms1);
}

TEST(Clock, SleepsAtLeastTheTimeAsked) {
  for (int us : {500, 1000, 2500, 20000}) {
    int64_t before = clock_ms();
    sleep_for(0, us);
    // Integer division makes the bound whole milliseconds, as the clock counts them: 500 us asks
    // for at least 0 and 2500 us for at least 2.
    EXPECT_GE(clock_ms() - before, us / 1000) << us;
  }
  // Non-positive times only yield (they would never return with a wrapped clock).
  sleep_for(0, 0);
  // Nothing is measured here; the check is that these calls return.
  sleep_for(0, -5000);
  sleep_for(-1, 0);
}

struct FakeTime {
  int64_t now_us = 0;
  std::vector<int64_t> sleeps;
};

int64_t fake_now(void* user) { return ((FakeTime*)user)->now_us; }
// Records every request, but moves the time only for positive ones, so the fake clock never runs
// backwards.
void fake_sleep(void* user, int s, int us) {
  FakeTime* t = (FakeTime*)user;
  int64_t d = (int64_t)s * 1000000 + us;
  t->sleeps.push_back(d);
  if (d > 0) t->now_us += d;
}

TEST(Clock, InjectedSourceDrivesClockAndSleep) {
  FakeTime fake;
  fake.now_us = 3 * 1000000LL + 31250;
  clock_source source = {fake_now, fake_sleep, &fake};
  clock_set_source(&source);
  int s, us;
  clock_now(&s, &us);
  EXPECT_EQ(s, 3);
  EXPECT_EQ(us, 31250);
  // An injected time keeps its microseconds, but clock_ms cuts them: 3031250 us is 3031 ms. The
  // sleep adds 1000500 us, and 4031750 us reads as 4031.
  EXPECT_EQ(clock_ms(), 3031);
  sleep_for(1, 500);
  EXPECT_EQ(fake.sleeps, std::vector<int64_t>{1000500});
  EXPECT_EQ(clock_ms(), 4031);
  // This case runs in the test process itself, so the built-in clock must come back before the
  // local fake goes out of scope. Left in place, the fake would give 31750 us, which is not a
  // whole millisecond.
  clock_set_source(nullptr);
  clock_now(&s, &us);
  EXPECT_EQ(us % 1000, 0);
}

// Freed memory stays with the process: 32 MB taken in blocks as a frame's lists are
// and freed again leave the heap as large as before, where glibc by itself hands all
// but 128 KB of a free heap top back to the system.
TEST(FreedMemory, StaysWithTheProcess) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's allocator takes the place of glibc's heap";
#endif
  int code = platform_run_child([] {
    keep_freed_memory();
    std::vector<void*> blocks;
    for (int i = 0; i < 512; i++) {
      // Blocks of 64 KB lie below glibc's default limit for separate mappings, so they come from
      // the heap that arena measures; 512 of them make 32 MB.
      void* p = malloc(64 << 10);
      if (!p) return 2;
      memset(p, 1, 64 << 10);
      blocks.push_back(p);
    }
    const size_t grown = mallinfo2().arena;
    // Freed from last to first, so that each block joins the free top of the heap, the part glibc
    // would hand back.
    for (size_t i = blocks.size(); i-- > 0;) free(blocks[i]);
    const size_t after = mallinfo2().arena;
    // The first condition shows that the heap really held the 32 MB; without it, an unchanged size
    // would prove nothing. A shrinkage of up to 1 MB is allowed.
    return grown >= (size_t)32 << 20 && after >= grown - ((size_t)1 << 20) ? 0 : 1;
  });
  EXPECT_EQ(code, 0);
}

TEST(Mutex, IsRecursiveAndExcludesOtherThreads) {
  platform_mutex* m = mutex_create();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(mutex_lock(m), 1);
  EXPECT_EQ(mutex_lock(m), 1);  // the same thread again
  int shared = 0;
  std::thread other([&] {
    mutex_lock(m);
    shared = 2;
    mutex_unlock(m);
  });
  // Gives the other thread time to reach its lock call while both holds are still in place.
  sleep_for(0, 20000);
  shared = 1;  // the other thread is still waiting for the lock
  // Releases one of the two holds, so the other thread stays shut out and the value must still be
  // 1. Only the second unlock lets it in, and after the join its 2 is seen.
  mutex_unlock(m);
  EXPECT_EQ(shared, 1);
  mutex_unlock(m);
  other.join();
  EXPECT_EQ(shared, 2);
  mutex_close(m);
}

TEST(GrowableArray, GrowsKeepingElements) {
  // Starts from no buffer at all, from a buffer that is full after one element, and from one with
  // some room.
  for (int first_capacity : {0, 1, 16}) {
    growable_array a = {nullptr, 0, 0, (int)sizeof(int)};
    if (first_capacity) {
      a.items = malloc(sizeof(int) * first_capacity);
      a.capacity = first_capacity;
    }
    for (int i = 0; i < 1000; i++) ASSERT_EQ(array_append(&a, &i), 1);
    ASSERT_EQ(array_append(&a, nullptr), 1);  // a zero element
    ASSERT_EQ(a.count, 1001);
    ASSERT_GE(a.capacity, 1001);
    // Taken after the last append, because growing may move the elements.
    const int* items = (const int*)a.items;
    for (int i = 0; i < 1000; i++) ASSERT_EQ(items[i], i);
    EXPECT_EQ(items[1000], 0);
    free(a.items);
  }
}

TEST(InternName, OneSharedCopyPerText) {
  // Two strings with equal text at different addresses, so one shared result can only come from
  // comparing the text.
  std::string a = "Right Ctrl", b = "Right Ctrl";
  const char* p = intern_name(a.c_str());
  ASSERT_NE(p, nullptr);
  EXPECT_NE(p, a.c_str());
  EXPECT_STREQ(p, "Right Ctrl");
  EXPECT_EQ(intern_name(b.c_str()), p);
  const char* q = intern_name("Right Alt");
  EXPECT_NE(q, p);
  EXPECT_EQ(intern_name("Right Alt"), q);
  // Adding another name must neither move nor replace the earlier copy.
  EXPECT_EQ(intern_name("Right Ctrl"), p);
  EXPECT_STREQ(intern_name(""), "");
}

}  // namespace
