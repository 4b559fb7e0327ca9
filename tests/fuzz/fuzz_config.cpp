// The config file: the input is "@config" in the home folder. After load_config every
// setting must write back as a file that reads into the same settings: loading what was
// saved and saving again gives the same bytes. A few skin files give the skin choices
// their options.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "files/search.h"
#include "fuzz_support.h"
#include "game/config.h"
#include "game/settings.h"
#include "support/files_roots.h"
#include "ui/skins.h"

namespace {
const char* const video_modes[] = {"Default Fullscreen", "Windowed", "1024x768"};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_init();
  // As at start-up: the skin lists and the display modes exist before the config is read.
  static bool skins_written = false;
  if (!skins_written) {
    for (const char* name : {"rider_body-alt1.png", "rider_head-alt1.png", "wheels-alt1.png", "crf250-alt1.png",
                             "crf250-alt2.png", "kx250f-alt1.png", "yz125-alt1.png", "yz125-alt2.png"})
      fuzz_write(name, "png");
    skins_written = true;
  }
  setting_video_mode.options = video_modes;
  setting_video_mode.count = 3;
  skin_choices_build();
  const std::string path = fuzz_home() + "config";
  unlink(path.c_str());
  files_write(path, std::string((const char*)data, size));
  file_layer_reset();
  load_config();
  save_config();
  const std::string first = files_slurp(path);
  load_config();
  save_config();
  const std::string second = files_slurp(path);
  if (first != second) {
    size_t k = 0;
    while (k < first.size() && k < second.size() && first[k] == second[k]) k++;
    size_t line = first.rfind('\n', k);
    line = line == std::string::npos ? 0 : line + 1;
    fprintf(stderr, "config round trip differs at byte %zu:\n  first:  %.80s\n  second: %.80s\n", k,
            first.c_str() + line, second.c_str() + (line < second.size() ? line : second.size()));
    abort();
  }
  fuzz_between_inputs();
  return 0;
}
