// Points series files (".series") and their standings: the input is split at the first
// "\n--\n" line into the series file and its "_standings" file; the series is read
// against a track list of the test track and the shipped one, then its standings and the round ranks.
#include <cstdint>
#include <string>

#include "files/stream.h"
#include "fuzz_support.h"
#include "game/series.h"
#include "track/track.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_init();
  fuzz_track_list();
  fuzz_parts parts{data, size};
  std::string series, standings;
  parts.next(&series);
  parts.next(&standings);
  fuzz_write("f.series", series);
  fuzz_write("f.series_standings", standings);
  if (stream* s = stream_open("@f.series", "rb")) {
    points_series p{};
    if (series_read(s, "f.series", &p)) {
      series_read_standings(&p);
      series_free(&p);
    }
    stream_close(s);
  }
  track_list.folders = track_list.long_names = nullptr;
  track_list.count = 0;
  fuzz_between_inputs();
  return 0;
}
