// Robots in whole races on the default track, through the headless race runner and the
// robot trace tool: the robots learn their lines race after race (run counts in the
// home folder's lines file grow, --nolearn writes nothing), robots on a track without
// lines hold at the gate without the race failing, and the same race run twice gives
// the same riding, tick for tick, and the same order, whatever the number of worker
// threads. The races are short (about half
// a minute of race time); the full three-lap races are runner runs.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <sstream>
#include <string>
#include <vector>

#include "support/files_roots.h"

namespace {

struct run_result {
  std::string out;
  int status = -1;
};

// Runs a shell command line, collecting its output.
run_result run_tool_command(const std::string& line) {
  run_result r;
  std::string command = line + " 2>&1";
  FILE* p = popen(command.c_str(), "r");
  if (!p) return r;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) r.out.append(buffer, n);
  int status = pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

run_result run_tool(const char* tool, const std::string& args) {
  return run_tool_command(std::string("'") + KV_BUILD_DIR + "/" + tool + "' " + args);
}

// Sum of the run counts of every line of a ct03 file; -1 when the file is missing.
// A line's statistics line holds nine numbers, the fourth being its runs.
long total_runs(const std::string& path) {
  bool ok = false;
  std::string text = files_slurp(path, &ok);
  if (!ok) return -1;
  std::istringstream in(text);
  std::string line;
  long runs = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '[' || line[0] == 'c') continue;
    long v[9];
    if (sscanf(line.c_str(), "%ld %ld %ld %ld %ld %ld %ld %ld %ld", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6],
               &v[7], &v[8]) == 9)
      runs += v[3];
  }
  return runs;
}

// The runner's output without the lines that measure the machine.
std::string without_timing(const std::string& out) {
  std::istringstream in(out);
  std::string line, kept;
  while (std::getline(in, line))
    if (line.rfind("ticks per second", 0) != 0) kept += line + "\n";
  return kept;
}

struct race_roots {
  files_temp_roots roots;
  race_roots() { files_write(roots.install + "zzzz.saf", files_slurp(KV_ARCHIVE_PATH)); }
  std::string data() const { return "--data '" + roots.install + "' "; }
};

// Two minutes of racing after the start for a small field: the robots ride their first
// sections and the ones after (a line earns a run when the next section is ridden too).
const char* const short_race = "--robots 6 --laps 3 --skill 2 --ticks 20000 --quiet";

// The sanitizer build runs the tools several times slower: the long races are left to
// the normal build there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool slow_tools = true;
#else
constexpr bool slow_tools = false;
#endif

TEST(RobotsRace, LinesLearnedRaceAfterRaceAndNotWithNolearn) {
  if (slow_tools) GTEST_SKIP() << "long races under the sanitizers";
  race_roots r;
  const std::string lines = r.roots.home + "duruvuzuri/lines_expert";

  run_result quiet = run_tool("race_runner", r.data() + "--robots 20 --laps 3 --skill 2 --ticks 3000 --quiet --nolearn");
  ASSERT_EQ(quiet.status, 0) << quiet.out;
  EXPECT_FALSE(files_exists(lines)) << "--nolearn wrote the lines file";

  run_result first = run_tool("race_runner", r.data() + short_race);
  ASSERT_EQ(first.status, 0) << first.out;
  long runs1 = total_runs(lines);
  ASSERT_GE(runs1, 0) << "no lines file in the home folder";
  EXPECT_GT(runs1, 0) << "no robot run was counted in the first race";

  run_result second = run_tool("race_runner", r.data() + short_race + " --tick 1000");
  ASSERT_EQ(second.status, 0) << second.out;
  long runs2 = total_runs(lines);
  EXPECT_GT(runs2, runs1) << "the second race added no runs to the learned lines";
}

TEST(RobotsRace, TrackWithoutLinesHoldsTheRobotsAtTheGate) {
  race_roots r;
  // A copy of the default track's own files under another name, without its lines.
  std::string src = std::string(KV_DATA_DIR) + "/duruvuzuri/";
  DIR* d = opendir(src.c_str());
  ASSERT_NE(d, nullptr) << src;
  int copied = 0;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == ".." || name.rfind("lines_", 0) == 0) continue;
    bool ok = false;
    std::string bytes = files_slurp(src + name, &ok);
    if (!ok) continue;
    ASSERT_TRUE(files_write(r.roots.install + "bare/" + name, bytes));
    copied++;
  }
  closedir(d);
  ASSERT_GT(copied, 3);

  std::string csv = r.roots.base + "/bare.csv";
  run_result t = run_tool("robot_trace", r.data() + "--track bare --robots 10 --laps 1 --ticks 3200 --every 64 "
                                                    "--slots 0,1,2,3,4,5,6,7,8,9 --csv '" + csv + "'");
  ASSERT_EQ(t.status, 0) << t.out;
  bool ok = false;
  std::string text = files_slurp(csv, &ok);
  ASSERT_TRUE(ok) << t.out;
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);  // header
  int rows = 0, start = 0;
  sscanf(t.out.c_str() + t.out.find("start ") + 6, "%d", &start);
  ASSERT_GT(start, 0) << t.out;
  while (std::getline(in, line)) {
    int tick = 0, slot = 0, gates = 0;
    float x, y, z, v;
    ASSERT_EQ(sscanf(line.c_str(), "%d,%d,%f,%f,%f,%f", &tick, &slot, &x, &y, &z, &v), 6) << line;
    int field = 0;
    for (size_t p = 0; p < line.size() && field < 10; p++)
      if (line[p] == ',' && ++field == 10) gates = atoi(line.c_str() + p + 1);
    if (tick <= start + 128) continue;  // the gate's fall may nudge a bike
    EXPECT_LT(v, 1.0f) << "a robot without lines moved: " << line;
    EXPECT_EQ(gates, 0) << line;
    rows++;
  }
  EXPECT_GT(rows, 100);
}

TEST(RobotsRace, SameRaceTwiceRidesTheSame) {
  if (slow_tools) GTEST_SKIP() << "long races under the sanitizers";
  race_roots r;
  const std::string args = "--robots 20 --laps 3 --skill 1 --ticks 4000 --every 16 --nolearn "
                           "--slots 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19 --csv ";
  std::string a = r.roots.base + "/a.csv", b = r.roots.base + "/b.csv";
  run_result ta = run_tool("robot_trace", r.data() + args + "'" + a + "'");
  run_result tb = run_tool("robot_trace", r.data() + args + "'" + b + "'");
  ASSERT_EQ(ta.status, 0) << ta.out;
  ASSERT_EQ(tb.status, 0) << tb.out;
  std::string ca = files_slurp(a), cb = files_slurp(b);
  EXPECT_GT(ca.size(), 10000u);
  EXPECT_TRUE(ca == cb) << "two runs of the same race rode differently";
  EXPECT_EQ(ta.out, tb.out);

  run_result ra = run_tool("race_runner", r.data() + "--robots 20 --laps 3 --ticks 4000 --quiet --nolearn");
  run_result rb = run_tool("race_runner", r.data() + "--robots 20 --laps 3 --ticks 4000 --quiet --nolearn");
  ASSERT_EQ(ra.status, 0) << ra.out;
  EXPECT_NE(ra.out.find("Order"), std::string::npos) << ra.out;
  EXPECT_EQ(without_timing(ra.out), without_timing(rb.out));
}

// The race tick finds the bikes' contacts with the terrain and the statues and steps
// the physics world's islands on worker threads: a race recorded with one thread and
// with several gives the same demo, byte for byte. The field starts packed at the
// gates, so the bikes touch the start gates and each other (islands of several bikes).
TEST(RobotsRace, OneThreadAndManyRecordTheSameDemo) {
  race_roots r;
  const std::string args = r.data() + "--robots 16 --laps 3 --ticks 2400 --record --quiet --nolearn";
  const std::string demo = r.roots.home + "demos/default.qzdemo";
  std::string demos[3];
  const char* const options[3] = {"[threads:1]", "[threads:4]", "[threads:7]"};
  for (int k = 0; k < 3; k++) {
    std::string command = std::string("WOLK_OPTIONS='") + options[k] + "' '" + KV_BUILD_DIR + "/race_runner'";
    run_result t = run_tool_command(command + " " + args);
    ASSERT_EQ(t.status, 0) << options[k] << "\n" << t.out;
    bool ok = false;
    demos[k] = files_slurp(demo, &ok);
    ASSERT_TRUE(ok) << options[k] << ": no demo\n" << t.out;
    ASSERT_TRUE(remove(demo.c_str()) == 0);
  }
  EXPECT_GT(demos[0].size(), 100000u);
  for (int k = 1; k < 3; k++) EXPECT_TRUE(demos[k] == demos[0]) << options[k] << " recorded another race";
}

}  // namespace
