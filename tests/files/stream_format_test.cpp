// stream_scanf and stream_printf as tables of formats and inputs. Every scanf case
// runs over a plain file, an archive member and gzip data, which must behave alike.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>

#include "files/stream.h"
#include "support/files_roots.h"

namespace {

using scan_run = std::function<std::string(stream*)>;

// One row of the table. The format that is really scanned sits inside run, so changing it means
// changing the label in format too. Because run turns the result and the stored values into one
// string, rows with different argument types can share a table and a single comparison.
struct scan_case {
  const char* format;  // for the test name only
  std::string input;
  scan_run run;        // returns "<result>|<stored values>"
  std::string expect;
  std::string rest;    // bytes left for the next read
};

// int and short print bare while the wider and floating types carry a prefix, so an expected text
// such as "l-42" also pins the type the row scanned into.
std::string show(int v) { return std::to_string(v); }
std::string show(short v) { return std::to_string(v); }
std::string show(long v) { return "l" + std::to_string(v); }
std::string show(long long v) { return "ll" + std::to_string(v); }
std::string show(float v) { std::ostringstream o; o << "f" << v; return o.str(); }
std::string show(double v) { std::ostringstream o; o.precision(17); o << "d" << v; return o.str(); }
std::string show(long double v) { std::ostringstream o; o.precision(21); o << "L" << v; return o.str(); }

// The value starts at zero, so a conversion that stores nothing shows up as "0|0" or "-1|0" and
// not as a stray number.
#define ONE(T, fmt) [](stream* s) { T v{}; int r = stream_scanf(s, fmt, &v); return std::to_string(r) + "|" + show(v); }
// Both values start at zero: "5 x" stores just the first and gives "1|5,0".
#define TWO(T, fmt)                                            \
  [](stream* s) {                                              \
    T a{}, b{};                                                \
    int r = stream_scanf(s, fmt, &a, &b);                      \
    return std::to_string(r) + "|" + show(a) + "," + show(b);  \
  }
// The zeroed buffer ends the text even when a conversion stores bare characters, as %3c does.
// Widths used with this macro must stay at 63 or less to leave room for the terminator.
#define TEXT(fmt)                                 \
  [](stream* s) {                                 \
    char buf[64] = {};                            \
    int r = stream_scanf(s, fmt, buf);            \
    return std::to_string(r) + "|" + buf;         \
  }

// Formats the compiler rightly flags: they show what the scanner does with them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
#pragma GCC diagnostic ignored "-Wformat-extra-args"
std::string scan_u(stream* s) {
  // With "1 2" the expected rest is "2": the blank in the format is still consumed before %u stops
  // the call, and b keeps its zero.
  int a = 0;
  unsigned b = 0;
  int r = stream_scanf(s, "%d %u", &a, &b);
  return std::to_string(r) + "|" + show(a) + "," + std::to_string(b);
}
std::string scan_percent_alone(stream* s) { return std::to_string(stream_scanf(s, "%")) + "|"; }
// The set has no closing bracket. The expected result is 0 with the input untouched, so the buffer
// stays empty.
std::string scan_open_set(stream* s) {
  char buf[64] = {};
  int r = stream_scanf(s, "%63[abc", buf);
  return std::to_string(r) + "|" + buf;
}
#pragma GCC diagnostic pop

// A negative result does not always mean the end of input: a literal that fails to match gives -1
// even after values were stored, so "%d," on "5;" returns -1 with 5 in place. A number that meets
// a wrong character returns the count so far and does not give back what it consumed: "-x" leaves
// "x". Integers wrap to the target's width instead of clamping: 4294967297 is 2^32 + 1 and stores
// 1, and 70000 - 65536 stores 4464 in a short.
const scan_case scan_cases[] = {
    // Integers.
    {" %d", "  12abc", ONE(int, " %d"), "1|12", "abc"},
    {"%d", "-7", ONE(int, "%d"), "1|-7", ""},
    {"%d", "+7 ", ONE(int, "%d"), "1|7", " "},
    {"%d %d", "5 x", TWO(int, "%d %d"), "1|5,0", "x"},
    {"%d %d", "5 ", TWO(int, "%d %d"), "1|5,0", ""},
    {"%d,", "5;", ONE(int, "%d,"), "-1|5", ";"},
    {"%d empty", "", ONE(int, "%d"), "-1|0", ""},
    {"%d blanks", "   ", ONE(int, "%d"), "-1|0", ""},
    {"%d letters", "abc", ONE(int, "%d"), "0|0", "abc"},
    {"%d sign only", "-x", ONE(int, "%d"), "0|0", "x"},
    {"%i hex", "0x1f", ONE(int, "%i"), "1|31", ""},
    {"%i octal", "017", ONE(int, "%i"), "1|15", ""},
    {"%i 08", "08", ONE(int, "%i"), "1|0", "8"},
    {"%i negative hex", "-0x10", ONE(int, "%i"), "1|-16", ""},
    {"%i 0x alone", "0xg", ONE(int, "%i"), "0|0", "g"},
    {"%i letter", "z", ONE(int, "%i"), "0|0", "z"},
    {"%x", "0x1f", ONE(int, "%x"), "1|0", "x1f"},
    {"%x", "fF", ONE(int, "%x"), "1|255", ""},
    {"%X negative", "-A", ONE(int, "%X"), "1|-10", ""},
    {"%o", "778", ONE(int, "%o"), "1|63", "8"},
    {"%2d", "12345", ONE(int, "%2d"), "1|12", "345"},
    {"%3d", "-12345", ONE(int, "%3d"), "1|-12", "345"},
    {"%1d sign eats the width", "-5", ONE(int, "%1d"), "0|0", "5"},
    {"%d wraps", "4294967297", ONE(int, "%d"), "1|1", ""},
    {"%d min", "-2147483648", ONE(int, "%d"), "1|-2147483648", ""},
    {"%d long overflow", "99999999999999999999", ONE(int, "%d"), "1|1661992959", ""},
    {"%hd", "70000", ONE(short, "%hd"), "1|4464", ""},
    {"%hd negative", "-1", ONE(short, "%hd"), "1|-1", ""},
    {"%ld", "-42", ONE(long, "%ld"), "1|l-42", ""},
    {"%lld", "123", ONE(long long, "%lld"), "1|ll123", ""},
    {"%*d %d", "1 2", ONE(int, "%*d %d"), "1|2", ""},
    // Floating point.
    {"%f exponent", "1.5e3", ONE(float, "%f"), "1|f1500", ""},
    {"%f", "-.25", ONE(float, "%f"), "1|f-0.25", ""},
    {"%f point", ".", ONE(float, "%f"), "1|f0", ""},
    {"%f e alone", "2e", ONE(float, "%f"), "1|f2", ""},
    {"%f e then text", "2ex", ONE(float, "%f"), "1|f2", "x"},
    {"%f second point", "1.2.3", ONE(float, "%f"), "1|f1.2", ".3"},
    {"%f negative exponent", "25E-2", ONE(float, "%f"), "1|f0.25", ""},
    {"%f plus exponent", "1e+2 ", ONE(float, "%f"), "1|f100", " "},
    {"%f huge exponent", "1e99999", ONE(float, "%f"), "1|finf", ""},
    {"%f tiny exponent", "1e-99999", ONE(float, "%f"), "1|f0", ""},
    {"%f wrapping exponent", "1e4294967297", ONE(float, "%f"), "1|f10", ""},
    {"%3f", "1.2345", ONE(float, "%3f"), "1|f1.2", "345"},
    {"%f word", "end", ONE(float, "%f"), "0|f0", "end"},
    {"%f empty", "", ONE(float, "%f"), "-1|f0", ""},
    {"%f sign only", "-", ONE(float, "%f"), "0|f0", ""},
    {"%lf", "0.1", ONE(double, "%lf"), "1|d0.10000000000000001", ""},
    {"%Lf", "0.5", ONE(long double, "%Lf"), "1|L0.5", ""},
    {"%f %f", "1 2", TWO(float, "%f %f"), "2|f1,f2", ""},
    // Strings, characters and scan sets.
    {"%5s", "abcdefg", TEXT("%5s"), "1|abcde", "fg"},
    {"%63s", "  word next", TEXT("%63s"), "1|word", " next"},
    {"%63s empty", "  ", TEXT("%63s"), "-1|", ""},
    {"%3c", "ab", TEXT("%3c"), "-1|ab", ""},
    {"%c", " x", TEXT("%c"), "1| ", "x"},
    {"%2c", "xyz", TEXT("%2c"), "1|xy", "z"},
    {"%63[]a]", "]a]b", TEXT("%63[]a]"), "1|]a]", "b"},
    {"%63[^\\n]", "line one\nnext", TEXT("%63[^\n]"), "1|line one", "\nnext"},
    {"%63[a-c]", "abcd", TEXT("%63[a-c]"), "1|abc", "d"},
    {"%63[a-]", "a-b", TEXT("%63[a-]"), "1|a-", "b"},
    {"%2[a-z]", "abc", TEXT("%2[a-z]"), "1|ab", "c"},
    {"%63[a] no match", "b", TEXT("%63[a]"), "0|", "b"},
    {"%63[a] empty", "", TEXT("%63[a]"), "-1|", ""},
    {"%63[abc unterminated", "abc", scan_open_set, "0|", "abc"},
    {"comment line", "#comment\nx", TEXT(" %1[#]%*[^\n]"), "1|#", "\nx"},
    {"comment mark alone", "  #", TEXT(" %1[#]%*[^\n]"), "1|#", ""},
    {"comment mark then newline", "#\nx", TEXT(" %1[#]%*[^\n]"), "1|#", "\nx"},
    {"not a comment", "\n 12", TEXT(" %1[#]%*[^\n]"), "0|", "12"},
    // Literals, %n, %% and what is not a conversion.
    {"a%d", "a5", ONE(int, "a%d"), "1|5", ""},
    {"b%d", "a5", ONE(int, "b%d"), "-1|0", "a5"},
    {"record", " [ 1 2 ] 3", TWO(float, " [ %f %f ] "), "2|f1,f2", "3"},
    {"record without bracket", " [ 1 2 3", TWO(float, " [ %f %f ] "), "-1|f1,f2", "3"},
    {"%%", "5%x", ONE(int, "%d%%"), "1|5", "x"},
    {"%% mismatch", "5x", ONE(int, "%d%%"), "-1|5", "x"},
    {"%n", "abc def", [](stream* s) {
       char buf[16];
       // Starts at -1 so that a %n which is never stored cannot pass for a count.
       int n = -1;
       // %n stores 4, the three letters plus the blank skipped before it, and does not add to the
       // result, which stays 1.
       int r = stream_scanf(s, "%15s %n", buf, &n);
       return std::to_string(r) + "|" + buf + "," + std::to_string(n);
     }, "1|abc,4", "def"},
    {"%n after pushback", "12 34", [](stream* s) {
       int a = 0, n = -1, m = -1;
       // The end of 12 shows only at the blank after it, which must remain available to the next
       // call. That call counts from its own start: the first %n gives 0, and the blank plus "34"
       // makes the second 3.
       stream_scanf(s, "%d", &a);
       int r = stream_scanf(s, "%n %d%n", &n, &a, &m);
       return std::to_string(r) + "|" + std::to_string(n) + "," + std::to_string(a) + "," + std::to_string(m);
     }, "1|0,34,3", ""},
    {"%u ends the call", "1 2", scan_u, "1|1,0", "2"},
    {"%e ends the call", "1.5", ONE(float, "%e"), "0|f0", "1.5"},
    {"format ends after %", "7", scan_percent_alone, "0|", "7"},
    {"white space at the end", "1   \n\t", ONE(int, "%d "), "1|1", ""},
};

class StreamScanf : public ::testing::TestWithParam<scan_case> {};

// The scan has to run before the rest is read, since the rest is measured from wherever the scan
// left the stream. Each source gets a fresh stream for the same reason.
TEST_P(StreamScanf, SameOnPlainMemberAndGzip) {
  const scan_case& c = GetParam();
  files_temp_roots roots;
  files_write(roots.install + "plain", c.input);
  files_write(roots.install + "g.gz", files_gzip(c.input));
  // The neighbours begin and end in text a number scan would accept. If "%d %d" on "5 " ran past
  // the member's end, it would pick up 99 and return 2 instead of the expected 1.
  files_write(roots.install + "z.saf", files_archive({{"before", "0123"}, {"member", c.input}, {"after", " 99 tail"}}));
  for (const char* name : {"@plain", "@member", "@g"}) {
    stream* s = stream_open(name, "rb");
    ASSERT_TRUE(s) << name;
    EXPECT_EQ(c.run(s), c.expect) << c.format << " on '" << c.input << "' via " << name;
    EXPECT_EQ(files_read_all(s), c.rest) << c.format << " via " << name;
    stream_close(s);
  }
}

// gtest numbers the rows by default, so a failure is traced to its row by the format and input in
// the message.
INSTANTIATE_TEST_SUITE_P(Table, StreamScanf, ::testing::ValuesIn(scan_cases));

TEST(StreamScanfRecords, ReadsALineFormatToTheEnd) {
  files_temp_roots roots;
  // Two comment lines, two whole records, one that breaks at its second number, and a good one
  // behind it that must not be reached.
  files_write(roots.install + "statues", "# statues\n# x y z\nrock 1.5 -2 3e1\ntree 4 5 6\nbroken 1 x\nlast 7 8 9\n");
  stream* s = stream_open("@statues", "rb");
  ASSERT_TRUE(s);
  char mark[2];
  // The leading blank skips the newline that the previous round left, because %*[^\n] stops in
  // front of it. At "rock" the set does not match, the result is 0 and the "r" stays unread for
  // the record loop.
  while (stream_scanf(s, " %1[#]%*[^\n]", mark) == 1) {
  }
  std::string names;
  char name[32];
  float x, y, z;
  while (stream_scanf(s, " %31s %f %f %f", name, &x, &y, &z) == 4) names += std::string(name) + ";";
  // "broken 1 x" stores a name and one number and returns 2, which ends the loop before the name
  // is added.
  EXPECT_EQ(names, "rock;tree;");
  stream_close(s);
}

// The length of expect doubles as the expected return value, so a row needs no separate count.
struct print_case {
  std::function<int(stream*)> run;
  std::string expect;
};

TEST(StreamPrintf, FormatsIntoTheFile) {
  // Passed as an argument, never as the format: its percent signs must reach the file unchanged.
  const char* outside = "%s%n%d";
  // 1.005f is stored as slightly less than 1.005, hence 1.00 and not 1.01. In the last row %08.3f
  // pads 3.142 with zeros to eight characters.
  const print_case cases[] = {
      {[](stream* s) { return stream_printf(s, "%d %s %.2f\n", -3, "x", 1.005f); }, "-3 x 1.00\n"},
      {[](stream* s) { return stream_printf(s, "%s", ""); }, ""},
      {[outside](stream* s) { return stream_printf(s, "name=%s\n", outside); }, "name=%s%n%d\n"},
      {[](stream* s) { return stream_printf(s, "%08.3f|%-4d|%x", 3.14159, 7, 255u); }, "0003.142|7   |ff"},
  };
  files_temp_roots roots;
  for (const print_case& c : cases) {
    stream* s = stream_open("@p.txt", "wb");
    ASSERT_TRUE(s);
    EXPECT_EQ(c.run(s), (int)c.expect.size());
    // Closing comes before the file is read back, so that buffered output has reached it.
    stream_close(s);
    EXPECT_EQ(files_slurp(roots.home + "p.txt"), c.expect);
  }
  // A stream opened for reading cannot be written: a negative result.
  files_write(roots.install + "ro", "x");
  stream* s = stream_open("@ro", "rb");
  ASSERT_TRUE(s);
  // The open succeeds, so the failure has to come from the print itself.
  EXPECT_LT(stream_printf(s, "%d", 12345), 0);
  stream_close(s);
}

}  // namespace
