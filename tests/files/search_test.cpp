// Search roots, the file index and "@" name resolution over temporary roots.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "files/search.h"
#include "files/stream.h"
#include "support/files_roots.h"

namespace {

// Keeps a failed open (nullopt) apart from an empty file (""), which the tables need: the row for
// an empty member expects "" and the rows for missing names expect nullopt.
std::optional<std::string> read_name(const char* name) {
  stream* s = stream_open(name, "rb");
  if (!s) return std::nullopt;
  std::string data = files_read_all(s);
  stream_close(s);
  return data;
}

// Copies the null-terminated array of names into strings. A null array counts as an empty list, so
// a test that expects names fails on the comparison and does not crash.
std::vector<std::string> listed() {
  std::vector<std::string> out;
  const char* const* names = list_files();
  for (; names && *names; names++) out.push_back(*names);
  return out;
}

// Compares the spelling exactly, letter case included, unlike the lookup of archive members by "@"
// name.
bool is_listed(const std::string& name) {
  auto all = listed();
  return std::find(all.begin(), all.end(), name) != all.end();
}

struct resolve_case {
  const char* what;
  // Fills the fresh roots before the name is opened, so its files and archives are in place when
  // the lookup happens.
  std::function<void(const files_temp_roots&)> setup;
  const char* open;
  std::optional<std::string> expect;  // nullopt: the open fails
};

class FilesResolve : public ::testing::TestWithParam<resolve_case> {};

// Runs once for each row of resolve_cases with temporary roots of its own, so no row sees
// another's files. The optional is compared as a whole, which covers both a wrong content and an
// open that should have failed.
TEST_P(FilesResolve, ReadsTheRightCandidate) {
  const resolve_case& c = GetParam();
  files_temp_roots roots;
  c.setup(roots);
  EXPECT_EQ(read_name(c.open), c.expect) << c.what;
}

using R = const files_temp_roots&;

// Where candidates compete, each holds different text, so the content read names the winner.
// Together the rows fix this order for "@x": home x, home x.gz, installation x, installation x.gz,
// archive member x, archive member x.gz. Rows with a literal archive show its layout: lines of
// size, one separator and name, then a "-" line, then the data back to back. In "3 a.txt\n2
// d/b\n-\nabcde" a.txt is "abc" and d/b is "de".
const resolve_case resolve_cases[] = {
    {"loose file hides the archive member",
     [](R r) {
       files_write(r.install + "data.saf", files_archive({{"a.txt", "archive"}}));
       files_write(r.install + "a.txt", "loose");
     },
     "@a.txt", "loose"},
    {"a loose file in any root hides a member of an archive in the home root",
     [](R r) {
       // The archive sits in the root that is searched first, so this row fails if each root were
       // searched completely, archives included, before the next one.
       files_write(r.home + "data.saf", files_archive({{"a.txt", "archive"}}));
       files_write(r.install + "a.txt", "install");
     },
     "@a.txt", "install"},
    {"home root before installation root",
     [](R r) {
       files_write(r.home + "a.txt", "home");
       files_write(r.install + "a.txt", "install");
     },
     "@a.txt", "home"},
    {"loose x.gz in a root before any archive member x",
     [](R r) {
       files_write(r.install + "data.saf", files_archive({{"x", "archive"}}));
       files_write(r.install + "x.gz", files_gzip("inflated"));
     },
     "@x", "inflated"},
    {"home x.gz before installation x",
     [](R r) {
       files_write(r.home + "x.gz", files_gzip("home gz"));
       files_write(r.install + "x", "install plain");
     },
     "@x", "home gz"},
    {"same root: x before x.gz",
     [](R r) {
       files_write(r.install + "x.gz", files_gzip("gz"));
       files_write(r.install + "x", "plain");
     },
     "@x", "plain"},
    {"archive member x before member x.gz",
     [](R r) { files_write(r.install + "a.saf", files_archive({{"x.gz", files_gzip("gz")}, {"x", "plain"}})); },
     "@x", "plain"},
    {"archive member x.gz read through gzip",
     [](R r) { files_write(r.install + "a.saf", files_archive({{"d/x.gz", files_gzip("member gz")}})); },
     "@d/x", "member gz"},
    {"asking for x.gz itself reads the raw member",
     [](R r) { files_write(r.install + "a.saf", files_archive({{"x.gz", "not gzip"}})); },
     "@x.gz", "not gzip"},
    {"archive member found ignoring letter case",
     [](R r) { files_write(r.install + "a.saf", files_archive({{"Tracks/Desc", "Long Name\n"}})); },
     "@tracks/DESC", "Long Name\n"},
    {"earlier archive wins for the same member",
     [](R r) {
       files_write(r.install + "a.saf", files_archive({{"m", "first"}}));
       files_write(r.install + "b.saf", files_archive({{"m", "second"}}));
     },
     "@m", "first"},
    {"archives in subfolders are read",
     [](R r) { files_write(r.home + "deep/er/z.saf", files_archive({{"m", "deep"}})); },
     "@m", "deep"},
    {"CR LF archive is not read",
     [](R r) { files_write(r.install + "crlf.saf", "3 a.txt\r\n-\r\nabc"); },
     "@a.txt", std::nullopt},
    {"capital .SAF is not an archive",
     [](R r) { files_write(r.install + "X.SAF", files_archive({{"a.txt", "abc"}})); },
     "@a.txt", std::nullopt},
    {"two blanks after the count: the name begins with a blank",
     [](R r) { files_write(r.install + "a.saf", "3  a.txt\n-\nabc"); },
     "@ a.txt", "abc"},
    {"two blanks after the count: the plain name is not a member",
     [](R r) { files_write(r.install + "a.saf", "3  a.txt\n-\nabc"); },
     "@a.txt", std::nullopt},
    {"any single separator character",
     [](R r) { files_write(r.install + "a.saf", "3\ta.txt\n-\nabc"); },
     "@a.txt", "abc"},
    {"runs of / in member names collapse",
     [](R r) { files_write(r.install + "a.saf", "3 d//e///f\n-\nabc"); },
     "@d/e/f", "abc"},
    {"second member read at its offset",
     [](R r) { files_write(r.install + "a.saf", "3 a.txt\n2 d/b\n-\nabcde"); },
     "@d/b", "de"},
    {"first member stops at its size",
     [](R r) { files_write(r.install + "a.saf", "3 a.txt\n2 d/b\n-\nabcde"); },
     "@a.txt", "abc"},
    {"empty member",
     [](R r) { files_write(r.install + "a.saf", "0 e\n1 f\n-\nF"); },
     "@e", ""},
    {"missing everywhere",
     [](R r) { files_write(r.install + "a.saf", files_archive({{"a", "1"}})); },
     "@b", std::nullopt},
    {"a .. segment never opens",
     [](R r) { files_write(r.base + "/xdg/secret", "outside"); },
     "@../secret", std::nullopt},
    {"a .. segment in the middle never opens",
     [](R r) {
       // Both d/x and the x that the path would lead to exist, so the failed open comes from the
       // ".." segment and not from a missing file.
       files_write(r.home + "d/x", "x");
       files_write(r.home + "x", "x");
     },
     "@d/../x", std::nullopt},
    {"member names with .. are not indexed",
     [](R r) { files_write(r.install + "a.saf", files_archive({{"../evil", "E"}, {"d/../evil", "F"}})); },
     "@evil", std::nullopt},
    {"unsafe member names keep the offsets of the others",
     [](R r) {
       // The three refused members hold two bytes each, so the data of ok starts at offset 6. If
       // their sizes were not counted, ok would read "EEA" instead of "yes".
       files_write(r.install + "a.saf",
                   files_archive({{"../evil", "EE"}, {"/abs", "AA"}, {"back\\slash", "BB"}, {"ok", "yes"}}));
     },
     "@ok", "yes"},
};

INSTANTIATE_TEST_SUITE_P(Table, FilesResolve, ::testing::ValuesIn(resolve_cases));

// Malformed archives are rejected as a whole; the plain files beside them stay.
struct bad_archive_case {
  const char* what;
  // The raw content of bad.saf. Most rows begin with the sound line "1 m", so finding m would mean
  // that the archive was accepted in part before its fault was met.
  std::string bytes;
};

class FilesBadArchive : public ::testing::TestWithParam<bad_archive_case> {};

// good.saf lies beside the bad archive to show that a rejected one does not stop the others from
// being indexed. bad.saf itself stays in the list as an ordinary file.
TEST_P(FilesBadArchive, AddsNoMember) {
  files_temp_roots roots;
  files_write(roots.install + "bad.saf", GetParam().bytes);
  files_write(roots.install + "good.saf", files_archive({{"fine", "ok"}}));
  EXPECT_FALSE(read_name("@m")) << GetParam().what;
  EXPECT_FALSE(is_listed("m")) << GetParam().what;
  EXPECT_TRUE(is_listed("bad.saf"));
  EXPECT_EQ(read_name("@fine"), "ok");
}

// Each row should break one rule only. In "data past the end" the sizes add up to 6 while 4 bytes
// follow the directory. In the last row "1 ", 1021 letters and the LF make 1024 bytes, and the two
// data bytes match the sizes, so only the length of the line can be the cause.
INSTANTIATE_TEST_SUITE_P(
    Table, FilesBadArchive,
    ::testing::Values(bad_archive_case{"no - line", "1 m\n"}, bad_archive_case{"no LF after -", "1 m\n-"},
                      bad_archive_case{"empty file", ""}, bad_archive_case{"text line", "1 m\nhello\n-\nx"},
                      bad_archive_case{"empty line", "1 m\n\n-\nx"},
                      bad_archive_case{"negative size", "-1 m\n-\nx"},
                      bad_archive_case{"data past the end", "1 m\n5 n\n-\nxabc"},
                      bad_archive_case{"size beyond any file", "99999999999999999999 m\n-\nx"},
                      bad_archive_case{"count without a name", "1\n-\nx"},
                      bad_archive_case{"line of 1024 bytes", "1 m\n1 " + std::string(1021, 'n') + "\n-\nxy"}));

// Without a leading "@" the name is used as a path directly. The file lies in the base folder,
// outside both roots, so a search of the roots would not find it.
TEST(FilesResolvePlain, PlainPathIsOpenedAsItIs) {
  files_temp_roots roots;
  files_write(roots.base + "/plain.txt", "plain");
  EXPECT_EQ(read_name((roots.base + "/plain.txt").c_str()), "plain");
  EXPECT_EQ(read_name((roots.base + "/missing.txt").c_str()), std::nullopt);
}

// The other side of the limit in the bad archive table: "1 ", 1020 letters and the LF make 1023
// bytes. The member also opens by name, so the limit of 511 characters on resolved paths does not
// apply to archive members.
TEST(FilesIndex, LineOf1023BytesIsAccepted) {
  files_temp_roots roots;
  std::string name(1020, 'n');
  files_write(roots.install + "a.saf", "1 " + name + "\n-\nx");
  EXPECT_TRUE(is_listed(name));
  EXPECT_EQ(read_name(("@" + name).c_str()), "x");
}

// The name b exists in both roots and in the archive but is listed once, while B is a name of its
// own. Byte order puts "." before capitals and capitals before small letters. Hidden files and the
// archive itself are listed too.
TEST(FilesIndex, ListsDistinctNamesInByteOrder) {
  files_temp_roots roots;
  files_write(roots.home + "b", "1");
  files_write(roots.install + "b", "2");
  files_write(roots.install + "B", "3");
  files_write(roots.install + "z.saf", files_archive({{"a", "x"}, {"b", "y"}, {"Tracks/T", "z"}}));
  files_write(roots.install + ".hidden", "h");
  EXPECT_EQ(listed(), (std::vector<std::string>{".hidden", "B", "Tracks/T", "a", "b", "z.saf"}));
}

TEST(FilesIndex, CaseMismatchListsTheMembersOwnSpelling) {
  files_temp_roots roots;
  files_write(roots.install + "z.saf", files_archive({{"Tracks/Desc", "d"}}));
  EXPECT_TRUE(read_name("@tracks/desc"));
  EXPECT_TRUE(is_listed("Tracks/Desc"));
  EXPECT_FALSE(is_listed("tracks/desc"));
}

// d/loop points back at the root that holds it, so following it would list d/f again under
// d/loop/d and go on from there. A linked folder adds no name at all, while a link to a file is
// listed like a file.
TEST(FilesIndex, DoesNotFollowLinkedFolders) {
  files_temp_roots roots;
  files_write(roots.install + "d/f", "f");
  ASSERT_EQ(symlink(roots.install.c_str(), (roots.install + "d/loop").c_str()), 0);
  ASSERT_EQ(symlink((roots.install + "d/f").c_str(), (roots.install + "d/filelink").c_str()), 0);
  EXPECT_EQ(listed(), (std::vector<std::string>{"d/f", "d/filelink"}));
}

TEST(FilesIndex, FilesCreatedLaterOpenButAreNotListed) {
  files_temp_roots roots;
  files_write(roots.install + "old", "o");
  // Builds the index now, before the new file exists. The open below must therefore find the file
  // in the root folder itself, and the list must stay as it was.
  ASSERT_TRUE(list_files());
  files_write(roots.home + "demos/new.qzdemo", "n");
  EXPECT_EQ(read_name("@demos/new.qzdemo"), "n");
  EXPECT_FALSE(is_listed("demos/new.qzdemo"));
  EXPECT_TRUE(is_listed("old"));
}

// Index 0 is the home root and index 1 the installation root. An index outside the range gives
// null on either side, so a caller can walk the roots until null.
TEST(FilesRoots, HomeAndInstallationFromTheEnvironment) {
  files_temp_roots roots;
  EXPECT_EQ(search_root_count(), 2);
  EXPECT_EQ(std::string(search_root(0)), roots.home);
  EXPECT_EQ(std::string(search_root(1)), roots.install);
  EXPECT_EQ(search_root(2), nullptr);
  EXPECT_EQ(search_root(-1), nullptr);
}

// Goes through three environments. file_layer_reset is needed after each change, so that the next
// search_root call works from the new variables and not from roots found earlier.
TEST(FilesRoots, FallbacksWhenVariablesAreMissing) {
  files_temp_roots roots;
  const char* old_home = getenv("HOME");
  // A copy, because the setenv below may invalidate the pointer that getenv returned. Afterwards
  // old_home only tells whether HOME was set.
  const std::string saved_home = old_home ? old_home : "";
  // A relative XDG_DATA_HOME is ignored, so the home root comes from HOME. The doubled slash in
  // HOME and the final one in QZ_HOME check that the roots come out with single slashes.
  setenv("XDG_DATA_HOME", "relative/ignored", 1);
  setenv("HOME", (roots.base + "//h").c_str(), 1);
  setenv("QZ_HOME", (roots.base + "/q/").c_str(), 1);
  file_layer_reset();
  EXPECT_EQ(std::string(search_root(0)), roots.base + "/h/.local/share/Kelvane/");
  EXPECT_EQ(std::string(search_root(1)), roots.base + "/q/");

  // Without QZ_HOME the installation root is the folder of the running executable, worked out here
  // from /proc/self/exe for comparison.
  unsetenv("QZ_HOME");
  file_layer_reset();
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  // readlink does not terminate the text, which is why the call above leaves one byte of the
  // buffer free.
  exe[n] = 0;
  std::string folder(exe);
  folder.erase(folder.rfind('/') + 1);
  EXPECT_EQ(std::string(search_root(1)), folder);

  // With neither variable there is no home root: the count drops to 1 and the installation root
  // moves to index 0. Code must not take index 0 to be the home root without checking.
  unsetenv("XDG_DATA_HOME");
  unsetenv("HOME");
  file_layer_reset();
  EXPECT_EQ(search_root_count(), 1);
  EXPECT_EQ(std::string(search_root(0)), folder);
  if (old_home) setenv("HOME", saved_home.c_str(), 1);
}

// Opening for writing has to create the home root itself as well as one/two below it.
TEST(FilesWrite, CreatesFoldersUnderTheHomeRootOnly) {
  files_temp_roots roots(false);  // the home folder does not exist yet
  stream* s = stream_open("@one/two/file.txt", "wb");
  ASSERT_TRUE(s);
  EXPECT_GE(stream_puts(s, "written"), 0);
  stream_close(s);
  EXPECT_EQ(files_slurp(roots.home + "one/two/file.txt"), "written");
  EXPECT_FALSE(files_exists(roots.install + "one"));
}

TEST(FilesWrite, NeverWritesIntoTheInstallationRoot) {
  files_temp_roots roots;
  files_write(roots.install + "cfg", "old");
  // cfg already exists in the installation root, so a write that fell back to the next root after
  // this refusal would overwrite it.
  chmod(roots.home.c_str(), 0500);  // the home root refuses the write
  stream* s = stream_open("@cfg", "wb");
  chmod(roots.home.c_str(), 0700);
  // The superuser is not bound by the permission bits, so the open may succeed there. The check of
  // the installed file below holds in both cases.
  if (getuid() != 0) {
    EXPECT_EQ(s, nullptr);
  }
  if (s) stream_close(s);
  EXPECT_EQ(files_slurp(roots.install + "cfg"), "old");
}

// The index already knows sub/m as a member when the name is opened for writing. The write must
// still go to a loose file in the home root and leave the archive's bytes unchanged.
TEST(FilesWrite, ArchivesAreNeverWritten) {
  files_temp_roots roots;
  files_write(roots.install + "z.saf", files_archive({{"sub/m", "member"}}));
  ASSERT_TRUE(list_files());
  stream* s = stream_open("@sub/m", "wb");
  ASSERT_TRUE(s);  // lands in the home root as a new loose file
  stream_puts(s, "new");
  stream_close(s);
  EXPECT_EQ(files_slurp(roots.home + "sub/m"), "new");
  EXPECT_EQ(files_slurp(roots.install + "z.saf"), files_archive({{"sub/m", "member"}}));
}

// The second check looks where the name would land if ".." were followed up from the home root, in
// case a file was created despite the null result.
TEST(FilesWrite, DotDotNameNeverWrites) {
  files_temp_roots roots;
  EXPECT_EQ(stream_open("@../escaped", "wb"), nullptr);
  EXPECT_FALSE(files_exists(roots.base + "/xdg/escaped"));
}

TEST(FilesPaths, LongerThan511FailsInsteadOfTruncating) {
  files_temp_roots roots;
  // Build a name whose resolved path is 600 characters; also create the file that
  // the first 511 characters would name. The files come after the index is built,
  // so only the roots could find them.
  ASSERT_TRUE(list_files());
  std::string name;
  while (roots.home.size() + name.size() < 600) name += "abcdefghijklmnopqrstuvwxyz0123456789/";
  // The loop adds 37 characters at a time and may overshoot, so the name is cut to make the
  // resolved path exactly 600 long. A slash left at the end would name a folder, hence the
  // replacement below.
  name.resize(600 - roots.home.size());
  if (name.back() == '/') name.back() = 'x';
  std::string full = roots.home + name;
  ASSERT_TRUE(files_write(full, "long"));
  std::string cut = full.substr(0, 511);
  if (cut.back() == '/') cut.pop_back();
  files_write(cut, "truncated");
  EXPECT_EQ(read_name(("@" + name).c_str()), std::nullopt);
  EXPECT_EQ(stream_open(("@" + name).c_str(), "wb"), nullptr);
  // Opening with "wb" would have emptied the file, so its old content shows that the refused write
  // never reached it.
  EXPECT_EQ(files_slurp(full), "long");
}

// Both names of a rename resolve in the home root, and the result is 1 for success and 0 for
// failure. Names without "@" are used as they stand, as the p1 and p2 steps show for rename and
// remove alike.
TEST(FilesRename, AtNamesAreInTheHomeRootForRenameAndRemove) {
  files_temp_roots roots;
  files_write(roots.home + "demos/rec.tmp", "demo");
  EXPECT_EQ(file_rename("@demos/rec.tmp", "@demos/best.qzdemo"), 1);
  EXPECT_EQ(files_slurp(roots.home + "demos/best.qzdemo"), "demo");
  // Fails because the first rename has already moved the source away.
  EXPECT_EQ(file_rename("@demos/rec.tmp", "@demos/other"), 0);
  EXPECT_EQ(file_rename("@demos/best.qzdemo", "@../out"), 0);
  files_write(roots.base + "/p1", "p");
  EXPECT_EQ(file_rename((roots.base + "/p1").c_str(), (roots.base + "/p2").c_str()), 1);
  EXPECT_TRUE(files_exists(roots.base + "/p2"));
  // Removal resolves names the same way.
  files_write(roots.install + "demos/best.qzdemo", "shipped");
  EXPECT_EQ(file_remove("@../home/demos/best.qzdemo"), 0);
  EXPECT_EQ(file_remove("@demos/best.qzdemo"), 1);
  EXPECT_FALSE(files_exists(roots.home + "demos/best.qzdemo"));
  EXPECT_TRUE(files_exists(roots.install + "demos/best.qzdemo")) << "only the home root";
  // The home copy is gone by now. The installed file of the same name still exists, yet removal
  // reports 0 and does not go on to it.
  EXPECT_EQ(file_remove("@demos/best.qzdemo"), 0);
  EXPECT_EQ(file_remove((roots.base + "/p2").c_str()), 1);
  EXPECT_FALSE(files_exists(roots.base + "/p2"));
}

}  // namespace

namespace {

TEST(FilesHomeFolder, CreatesItAndHandsItToXdgOpen) {
  files_temp_roots roots(false);
  // A stand-in xdg-open first in PATH records the argument it was given.
  const std::string bin = roots.base + "/bin", record = roots.base + "/opened";
  // The script writes its argument count, a bar and the first argument. The result "1|" and the
  // folder shows that the path arrived as a single argument.
  files_write(bin + "/xdg-open", "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" + record + "'\n");
  chmod((bin + "/xdg-open").c_str(), 0755);
  const char* old_path = getenv("PATH");
  std::string saved = old_path ? old_path : "";
  // Putting bin first makes the script win over an installed xdg-open; the old folders stay behind
  // it for other commands.
  setenv("PATH", (bin + ":" + saved).c_str(), 1);
  open_home_folder();
  setenv("PATH", saved.c_str(), 1);
  EXPECT_TRUE(files_exists(roots.home));
  // The home root ends in a slash, but the folder is handed over without it.
  std::string folder = roots.home.substr(0, roots.home.size() - 1);
  // The record is read straight after the call, so open_home_folder must not return before the
  // command has finished.
  EXPECT_EQ(files_slurp(record), "1|" + folder);
}

}  // namespace
