// The render area of the data generator: fonts, HUD pictures and the title picture.
#include <cstdio>
#include <string>

#include "datagen.h"
#include "render_art.h"

int datagen_render(const char* out_dir) {
  std::string dir = out_dir;
  if (!render_write_fonts(dir)) {
    fprintf(stderr, "datagen: can't write the fonts\n");
    return 0;
  }
  if (!render_write_hud(dir)) {
    fprintf(stderr, "datagen: can't write the HUD pictures\n");
    return 0;
  }
  return 1;
}
