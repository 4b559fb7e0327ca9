// terrain_load on the test track with one file broken at a time: every such folder is
// refused with its message before the heights are read (so before the S x S field and
// the level-of-detail error pass exist), which the heights digest shows: it is logged
// at verbose level 2 exactly when the heights were read.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "files/search.h"
#include "game/cmdline.h"
#include "game/util.h"
#include "platform/sys.h"
#include "support/files_roots.h"
#include "support/track_builder.h"
#include "track/terrain.h"

namespace {

std::string log_path;

// Lines of the log that are a heights digest: 40 lower-case hex digits after the time.
int digest_lines() {
  std::string text = files_slurp(log_path);
  int count = 0;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    size_t close = line.find("] ");
    std::string body = close == std::string::npos ? line : line.substr(close + 2);
    bool hex = body.size() == 40;
    for (char c : body) hex = hex && (isdigit((unsigned char)c) || (c >= 'a' && c <= 'f'));
    count += hex;
    at = end + 1;
  }
  return count;
}

struct TerrainLoad : ::testing::Test {
  static void SetUpTestSuite() {
    char path[64];
    snprintf(path, sizeof path, "/tmp/kv-terrain-load-%d.log", (int)getpid());
    log_path = path;
    log_printf("WOLK_LOGFILE=%s\n", path);  // the first message opens the log there
  }
  static void TearDownTestSuite() { unlink(log_path.c_str()); }

  files_temp_roots roots;
  std::string dir;
  int saved_verbose = 0;
  void SetUp() override {
    dir = roots.install + "tt";
    ASSERT_TRUE(build_test_track(dir, "tt"));
    saved_verbose = verbose;
    verbose = 2;
  }
  void TearDown() override {
    verbose = saved_verbose;
    terrain_free(&terrain_record);
  }
  // Loads "@tt"; the result, and whether the heights were read.
  int load(bool* heights_read) {
    file_layer_reset();
    int before = digest_lines();
    int ok = terrain_load(&terrain_record, "@tt");
    *heights_read = digest_lines() > before;
    return ok;
  }
};

TEST_F(TerrainLoad, TheTestTrackLoadsAndReadsItsHeights) {
  bool heights_read = false;
  ASSERT_EQ(load(&heights_read), 1);
  EXPECT_TRUE(heights_read);
  EXPECT_EQ(terrain_record.S, 257);
  EXPECT_NE(terrain_record.node_errors[0], nullptr);
}

TEST_F(TerrainLoad, ABrokenFileIsFoundBeforeTheHeightsAreRead) {
  struct broken_case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> write;  // file, bytes
    std::vector<std::string> remove;
    std::string message;  // console line, or log line when log is set
    bool log;
  };
  const std::vector<broken_case> cases = {
      // 13 bytes that ask for the largest field, beside a 257 x 257 shading file.
      {"largest field over small files", {{"terrain.hf", "11 012 0 0 1\n"}}, {}, "Bad shading dimensions (257x257)", false},
      {"no shading file", {}, {"shadingx2.ppm"}, "Can't open '@tt/shading.ppm'", false},
      {"shading cut short", {{"shadingx2.ppm", "P6\n257 257\n255\n" + std::string(1000, 'x')}}, {}, "Error reading shading", false},
      {"no ground tiles", {}, {"tileinfo"}, "Can't open '@tt/texturelist'", false},
      {"no tile map", {}, {"tilemap"}, "Can't open '@tt/tilemap'", false},
      {"shadows of another size", {{"shadows.pgm", "P5\n3 3\n255\n" + std::string(9, '\0')}}, {}, "Bad shadow dimensions (3x3)", true},
  };
  for (const broken_case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(build_test_track(dir, "tt"));
    for (const auto& [file, bytes] : c.write) ASSERT_TRUE(files_write(dir + "/" + file, bytes));
    for (const std::string& file : c.remove) std::remove((dir + "/" + file).c_str());
    int mark = console_mark();
    size_t log_before = files_slurp(log_path).size();
    bool heights_read = true;
    EXPECT_EQ(load(&heights_read), 0);
    EXPECT_FALSE(heights_read);
    if (c.log)
      EXPECT_NE(files_slurp(log_path).find(c.message, log_before), std::string::npos);
    else
      EXPECT_TRUE(console_has(mark, c.message));
    EXPECT_EQ(terrain_record.heights, nullptr);
    EXPECT_EQ(terrain_record.shading, nullptr);
  }
}

}  // namespace
