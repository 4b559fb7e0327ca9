// The built game's start-up data check with copies of the shipped archive in fresh
// roots. A run that passes the check goes on to the command line, so an unknown
// option ("bad option") shows that it got past the check without opening a window.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/e2e_process.h"
#include "support/files_roots.h"

namespace {

struct result {
  int exit_code = -1;
  std::string err;
};

// Runs the game with the temporary roots, no display and no log override.
result run_game(const files_temp_roots& roots, const std::vector<std::string>& args) {
  e2e_options options = e2e_roots_options(roots);
  options.no_display = true;
  options.null_stdin = true;
  options.out = e2e_inherit;
  result r;
  e2e_child c;
  if (!e2e_spawn(&c, options, args)) return r;
  r.exit_code = e2e_wait(&c, 60);
  if (c.timed_out) ADD_FAILURE() << "the game did not exit";
  r.err = c.err;
  return r;
}

const std::string& shipped() {
  static const std::string data = files_slurp(KV_ARCHIVE_PATH);
  return data;
}

std::string flipped(std::string data, size_t at) {
  data[at] ^= 0x20;
  return data;
}

void expect_passes(const result& r, const char* what) {
  EXPECT_EQ(r.err.find("Can't find game data"), std::string::npos) << what << ": " << r.err;
  EXPECT_NE(r.err.find("bad option"), std::string::npos) << what << ": " << r.err;
}

void expect_refused(const result& r, const char* what) {
  EXPECT_NE(r.err.find("Problem starting Kelvane: Can't find game data"), std::string::npos) << what << ": " << r.err;
  EXPECT_EQ(r.err.find("bad option"), std::string::npos) << what;
  EXPECT_EQ(r.exit_code, 0) << what;
}

const std::vector<std::string> probe = {"--files-datacheck-probe"};

TEST(FilesDataCheck, ShippedArchivePasses) {
  ASSERT_FALSE(shipped().empty()) << KV_ARCHIVE_PATH;
  files_temp_roots roots(false);
  files_write(roots.install + "zzzz.saf", shipped());
  result r = run_game(roots, probe);
  expect_passes(r, "shipped archive");
  // The home folder was made and the log went to its lastlog.txt.
  std::string log = files_slurp(roots.home + "lastlog.txt");
  EXPECT_NE(log.find("WOLK 0.31"), std::string::npos) << log;
}

TEST(FilesDataCheck, FlippedByteInTheFirstMiBIsRefused) {
  ASSERT_FALSE(shipped().empty());
  const size_t size = shipped().size();
  const size_t mib = 1048576;
  for (size_t at : {(size_t)0, std::min(size, mib) / 2, std::min(size, mib) - 1}) {
    files_temp_roots roots;
    files_write(roots.install + "zzzz.saf", flipped(shipped(), at));
    result r = run_game(roots, probe);
    expect_refused(r, ("byte " + std::to_string(at)).c_str());
    EXPECT_NE(files_slurp(roots.home + "lastlog.txt").find("Can't find game data"), std::string::npos);
  }
}

TEST(FilesDataCheck, NoArchiveIsRefused) {
  files_temp_roots roots;
  expect_refused(run_game(roots, probe), "no archive");
}

TEST(FilesDataCheck, BytesAfterTheFirstMiBDoNotMatter) {
  if (shipped().size() < 1048576) GTEST_SKIP() << "the shipped archive is smaller than 1 MiB";
  files_temp_roots roots;
  files_write(roots.install + "zzzz.saf", shipped() + "appended bytes");
  expect_passes(run_game(roots, probe), "appended");
  files_write(roots.install + "zzzz.saf", flipped(shipped() + "x", shipped().size()));
  expect_passes(run_game(roots, probe), "appended and changed");
}

TEST(FilesDataCheck, BadHomeArchiveWithAGoodInstalledOnePasses) {
  files_temp_roots roots;
  files_write(roots.home + "zzzz.saf", flipped(shipped(), shipped().size() / 2));
  files_write(roots.install + "zzzz.saf", shipped());
  expect_passes(run_game(roots, probe), "bad home, good installation");
  // And a good one in the home folder alone is enough.
  files_write(roots.home + "zzzz.saf", shipped());
  files_write(roots.install + "zzzz.saf", "garbage");
  expect_passes(run_game(roots, probe), "good home, bad installation");
}

}  // namespace
