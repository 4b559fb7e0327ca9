// ".saf" archives: the input is an archive in the installation root; the file index is
// built from it and every member it lists is opened and read to its end.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "files/search.h"
#include "files/stream.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_init();
  fuzz_write("t.saf", data, size);
  file_index_build();
  const char* const* names = list_files();
  for (int k = 0; names && names[k] && k < 256; k++) {
    std::string at = std::string("@") + names[k];
    stream* s = stream_open(at.c_str(), "rb");
    if (!s) continue;
    char buffer[4096];
    long total = 0;
    int n;
    while ((n = stream_read(s, buffer, sizeof buffer)) > 0) {
      total += n;
      if (total > (64L << 20)) abort();  // more than any archive of this size can hold
    }
    stream_close(s);
  }
  fuzz_between_inputs();
  return 0;
}
