// The data generator: a deterministic archive that the file layer reads back byte
// for byte, and a digest source matching the archive's first MiB.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files/datacheck.h"
#include "files/rmd160.h"
#include "files/search.h"
#include "files/stream.h"
#include "support/files_roots.h"

extern char** environ;

namespace {

int run(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string first_mib_digest(const std::string& bytes) {
  rmd160_context c;
  rmd160_init(&c);
  rmd160_update(&c, bytes.data(), std::min<size_t>(bytes.size(), 1048576));
  rmd160_final(&c);
  char hex[41];
  for (int i = 0; i < 20; i++) snprintf(hex + 2 * i, 3, "%02x", c.digest[i]);
  return hex;
}

TEST(Datagen, PacksTheDataFolderDeterministically) {
  files_temp_roots roots;
  const std::string out = roots.base + "/data", a1 = roots.install + "zzzz.saf", a2 = roots.base + "/second.saf";
  const std::string src = roots.base + "/digest.cpp";
  files_write(out + "/stale/file", "left from an earlier run");
  ASSERT_EQ(run({KV_DATAGEN, "--out", out, "--archive", a1, "--digest-source", src}), 0);
  ASSERT_EQ(run({KV_DATAGEN, "--out", out, "--archive", a2, "--digest-source", src}), 0);
  const std::string archive = files_slurp(a1);
  ASSERT_FALSE(archive.empty());
  EXPECT_EQ(files_slurp(a2), archive) << "two runs must give the same archive";
  EXPECT_FALSE(files_exists(out + "/stale/file"));

  // The digest source holds the digest of the first MiB.
  const std::string digest = first_mib_digest(archive);
  EXPECT_NE(files_slurp(src).find("\"" + digest + "\""), std::string::npos) << files_slurp(src);
  startup_set_expected_digest(digest.c_str());
  EXPECT_EQ(startup_check(), 1);
  startup_set_expected_digest(nullptr);

  // Every loose file is a member (".gz" when large) and reads back byte for byte.
  int files = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(out)) {
    if (!e.is_regular_file()) continue;
    std::string name = std::filesystem::relative(e.path(), out).generic_string();
    stream* s = stream_open(("@" + name).c_str(), "rb");
    ASSERT_TRUE(s) << name;
    EXPECT_EQ(files_read_all(s), files_slurp(e.path().string())) << name;
    stream_close(s);
    files++;
  }
  EXPECT_GT(files, 0);
  // The directory lists every member once, in byte order, and ends with "-".
  std::vector<std::string> members;
  size_t at = 0;
  for (;;) {
    size_t nl = archive.find('\n', at);
    ASSERT_NE(nl, std::string::npos);
    std::string line = archive.substr(at, nl - at);
    at = nl + 1;
    if (line == "-") break;
    members.push_back(line.substr(line.find(' ') + 1));
  }
  EXPECT_EQ((int)members.size(), files);
  EXPECT_TRUE(std::is_sorted(members.begin(), members.end()));
}

TEST(Datagen, RefusesMissingArguments) {
  EXPECT_EQ(run({KV_DATAGEN}), 1);
  EXPECT_EQ(run({KV_DATAGEN, "--out"}), 1);
  EXPECT_EQ(run({KV_DATAGEN, "--out", "/", "--archive", "/tmp/x", "--digest-source", "/tmp/y"}), 1);
}

}  // namespace
