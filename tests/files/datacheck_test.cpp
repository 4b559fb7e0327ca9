// The start-up data check as a function: home folder, log file request, and the
// digest of the first MiB of zzzz.saf in each root.
#include <gtest/gtest.h>

#include <string>

#include "files/datacheck.h"
#include "files/rmd160.h"
#include "files/search.h"
#include "support/files_roots.h"

namespace {

// Gives the digest as 40 lowercase hex digits, the form startup_set_expected_digest takes in these
// tests.
std::string digest_hex(const std::string& data) {
  rmd160_context c;
  rmd160_init(&c);
  rmd160_update(&c, data.data(), data.size());
  rmd160_final(&c);
  char out[41];
  // Each call writes two digits and a terminator, and the next one overwrites that terminator.
  // Byte 19 lands at 38 and 39 with the final terminator at 40, which fills the array exactly.
  for (int i = 0; i < 20; i++) snprintf(out + 2 * i, 3, "%02x", c.digest[i]);
  return out;
}

// Built on first use and then shared. Being a function, it can safely be called while mib below is
// initialised.
const std::string& shipped() {
  static const std::string data = [] {
    std::string d;
    // Unsigned arithmetic wraps by definition, so the bytes are the same on every run. The 5000
    // bytes beyond the first MiB give the tests a tail that the digest must ignore.
    for (uint32_t i = 0; i < 1048576 + 5000; i++) d.push_back((char)((i * 7919u) >> 5));
    return d;
  }();
  return data;
}

const std::string mib = shipped().substr(0, 1048576);

// Runs first in this program: the check's first log message names the log file.
TEST(DataCheck, CreatesTheHomeFolderAndLogsThere) {
  unsetenv("WOLK_LOGFILE");
  files_temp_roots roots(false);
  // The expected digest is state shared between calls, so each test sets its own before
  // startup_check. This one covers the first MiB only, although the archive written next is
  // longer.
  startup_set_expected_digest(digest_hex(mib).c_str());
  files_write(roots.install + "zzzz.saf", shipped());
  EXPECT_EQ(startup_check(), 1);
  EXPECT_TRUE(files_exists(roots.home));
  std::string log = files_slurp(roots.home + "lastlog.txt");
  EXPECT_NE(log.find("WOLK 0.31"), std::string::npos) << log;
  EXPECT_EQ(log.find("WOLK_LOGFILE="), std::string::npos) << log;
}

struct check_case {
  const char* what;
  std::string home_archive;     // "" none
  std::string install_archive;  // "" none
  int expect;
};

// Works on a copy, so the shared archive stays intact. The position must lie inside the data.
std::string flipped(std::string data, size_t at) {
  data[at] ^= 1;
  return data;
}

TEST(DataCheck, Table) {
  const std::string& good = shipped();
  // The offsets sit on both sides of the limit: byte 1048575 is the last one digested, so changing
  // it fails, while 1048576 is the first one ignored. One matching archive in either root is
  // enough, even when the other is bad.
  const check_case cases[] = {
      {"shipped archive in the installation root", "", good, 1},
      {"shipped archive in the home folder", good, "", 1},
      {"no archive anywhere", "", "", 0},
      {"flipped first byte", "", flipped(good, 0), 0},
      {"flipped byte in the middle of the first MiB", "", flipped(good, 524287), 0},
      {"flipped last byte of the first MiB", "", flipped(good, 1048575), 0},
      {"flipped byte after the first MiB", "", flipped(good, 1048576), 1},
      {"bytes appended after the first MiB", "", good + "appended", 1},
      {"only the first MiB", "", mib, 1},
      {"archive cut short", "", good.substr(0, 1048575), 0},
      {"empty archive", "", std::string("\0", 0) + "", 0},
      {"bad home archive, good installation archive", flipped(good, 10), good, 1},
      {"good home archive, bad installation archive", good, flipped(good, 10), 1},
      {"both bad", flipped(good, 10), flipped(good, 11), 0},
  };
  for (const check_case& c : cases) {
    // New roots for each row keep one row's archives from deciding the next.
    files_temp_roots roots;
    startup_set_expected_digest(digest_hex(mib).c_str());
    if (!c.home_archive.empty()) files_write(roots.home + "zzzz.saf", c.home_archive);
    if (!c.install_archive.empty()) files_write(roots.install + "zzzz.saf", c.install_archive);
    // An empty string in the table means no file, so this row has to create its zero-length
    // archive itself.
    if (std::string(c.what) == "empty archive") files_write(roots.install + "zzzz.saf", "");
    EXPECT_EQ(startup_check(), c.expect) << c.what;
  }
}

TEST(DataCheck, ShortArchiveIsDigestedWhole) {
  files_temp_roots roots;
  const std::string small = "3 a.txt\n-\nabc";
  files_write(roots.install + "zzzz.saf", small);
  startup_set_expected_digest(digest_hex(small).c_str());
  EXPECT_EQ(startup_check(), 1);
  // The archive is unchanged and only the expectation differs, so the check must digest again and
  // not repeat its earlier answer.
  startup_set_expected_digest(digest_hex(small + "x").c_str());
  EXPECT_EQ(startup_check(), 0);
}

TEST(DataCheck, EmptyOrMalformedExpectedDigestNeverMatches) {
  files_temp_roots roots;
  files_write(roots.install + "zzzz.saf", "");
  // Empty, too short, and the right length with two characters that are not hex. The last two
  // otherwise agree with the real digest of the empty archive, so neither a prefix nor a lenient
  // parse may count as a match.
  for (const char* expected : {"", "9c1185a5", "zz1185a5c5e9fc54612808977ee8f548b2258d31"}) {
    startup_set_expected_digest(expected);
    EXPECT_EQ(startup_check(), 0) << expected;
  }
  startup_set_expected_digest("9c1185a5c5e9fc54612808977ee8f548b2258d31");  // digest of nothing
  EXPECT_EQ(startup_check(), 1);
  startup_set_expected_digest(nullptr);
}

}  // namespace
