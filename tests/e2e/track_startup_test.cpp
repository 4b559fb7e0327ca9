// The built game started on the default track (on the test's own X server): the log
// lists the installed tracks and the timing-gate summary of the loaded track, with no
// warning on the way.
#include <gtest/gtest.h>
#include <signal.h>

#include <sstream>
#include <string>

#include "support/e2e_process.h"
#include "support/platform_xvfb.h"
#include "support/files_roots.h"

TEST(TrackStartup, DebugRunOnTheDefaultTrackLogsTheTrackListAndItsGates) {
  KV_NEED_DISPLAY();
  files_temp_roots roots;
  // The shipped archive is the installation.
  ASSERT_TRUE(files_write(roots.install + "zzzz.saf", files_slurp(KV_ARCHIVE_PATH)));
  e2e_options options = e2e_roots_options(roots);
  options.out = options.err = e2e_inherit;
  e2e_child c;
  ASSERT_TRUE(e2e_spawn(&c, options, {"--debug", "--nosound", "--track=duruvuzuri"}));

  const std::string log_path = roots.home + "lastlog.txt";
  EXPECT_TRUE(e2e_wait_for_log(&c, log_path, "Found ", 120)) << "the gate summary of the loaded track";
  e2e_signal(&c, SIGTERM);
  e2e_wait(&c, 120);
  std::string log = files_slurp(log_path);
  EXPECT_NE(log.find("duruvuzuri -> Duruvuzuri"), std::string::npos) << log;
  EXPECT_NE(log.find("Loading '@duruvuzuri'"), std::string::npos);
  EXPECT_NE(log.find("Found 12 timing gates, first lap has 12 gates, normal lap has 12"), std::string::npos);
  EXPECT_EQ(log.find("Warning"), std::string::npos) << log;
  // With --debug the texture cache names every optional normal and specular map it
  // looked for; any other file that cannot be opened is a fault of the data.
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("Can't open") == std::string::npos) continue;
    bool optional_map = line.find("_norm.") != std::string::npos || line.find("_spec.") != std::string::npos ||
                        line.find("_norm-") != std::string::npos || line.find("_spec-") != std::string::npos;
    EXPECT_TRUE(optional_map) << line;
  }
}
