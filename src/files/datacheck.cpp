// The start-up game-data check: creates the home folder, sends the log to its
// "lastlog.txt", and looks for a zzzz.saf in the search roots whose first MiB has
// the digest built into the program. Start-up calls startup_check first thing.
#include "files/datacheck.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "files/rmd160.h"
#include "files/search.h"
#include "platform/sys.h"

// The data generator writes the real definition into the kelvane executable only;
// programs built without it get this empty digest (which never matches) unless they
// call startup_set_expected_digest.
__attribute__((weak)) const char* kv_expected_data_digest() { return ""; }

namespace {

std::string expected_override;
bool have_override = false;

constexpr long data_check_bytes = 1048576;

// Appends text to buffer within its 1023 characters.
void append_cut(char* buffer, const char* text) {
  size_t have = strlen(buffer);
  if (have >= 1023) return;
  strncat(buffer, text, 1023 - have);
}

int archive_matches(const char* root, const char* expected) {
  std::string path = std::string(root) + "zzzz.saf";
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return 0;
  rmd160_context c;
  rmd160_init(&c);
  unsigned char block[256];
  long left = data_check_bytes;
  while (left > 0) {
    size_t n = fread(block, 1, sizeof block, f);
    if (n == 0) break;
    rmd160_update(&c, block, n);
    left -= (long)n;
  }
  fclose(f);
  rmd160_final(&c);
  return rmd160_equal_hex(expected, c.digest);
}

}  // namespace

const char* startup_expected_digest() {
  if (have_override) return expected_override.c_str();
  return kv_expected_data_digest();
}

void startup_set_expected_digest(const char* hex) {
  expected_override = hex ? hex : "";
  have_override = hex != nullptr;
}

int startup_check() {
  const char* home = search_root(0);
  if (home) {
    if (strlen(home) < 1024) make_folders(home);
    char message[1024] = "";
    append_cut(message, "WOLK_LOGFILE=");
    append_cut(message, home);
    append_cut(message, "lastlog.txt");
    log_printf("%s", message);
  }
  const char* expected = startup_expected_digest();
  for (int i = 0; const char* root = search_root(i); i++)
    if (archive_matches(root, expected)) return 1;
  return 0;
}
