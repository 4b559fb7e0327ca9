// The render area of the data generator: fonts, HUD pictures and the title picture;
// meshes and their textures come from datagen_render_meshes.
#include <cstdio>
#include <string>

#include "datagen.h"
#include "game/placeholder.h"
#include "render_art.h"

// Meshes and bike textures (written by their own generator file when it exists).
int datagen_render_meshes(const char* out_dir);
KV_PLACEHOLDER int datagen_render_meshes(const char*) { return 1; }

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
  return datagen_render_meshes(out_dir);
}
