// Lighting and sky of the loaded track: load_lighting resets the sun, ambient light,
// sky box, environment texture, fog and lens flares to their defaults and reads the
// track's "lighting" file (keyword per line). load_track calls it; the scene and the
// terrain shading read the result.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "files/stream.h"
#include "game/util.h"
#include "track/lighting.h"
#include "track/track.h"
#include "track/track_deps.h"

// Holds the one lighting record and refills it for each track. load_lighting first resets the
// record and replaces the flare list, then applies the keyword lines in order, so a later line
// overrides an earlier one. Flares are built in two stages: "flare_element" lines collect in a
// local flare, and a "flare_point" or "flare_vector" line places it and appends it to the list.
// After reading, the sun is normalised and empty sky slots get default textures. Fog is applied
// last, also when the file does not open.
lighting_t lighting = {
    {1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f}, {0.5f, 0.5f, 0.5f}, {0.2f, 0.2f, 0.2f}, {0, 0, 0, 0, 0}, 0,
    {1.0f, 1.0f, 1.0f, 1.0f}, 0.0f, nullptr, 0, 0};

// Both tables share one order: entries 0 to 4 match the indices of lighting.sky, and entry 5 is
// the environment texture.
static const char* const sky_keys[6] = {"sky_n", "sky_e", "sky_s", "sky_w", "sky_u", "sky_env"};
static const char* const sky_defaults[6] = {"@sky-n.ppm", "@sky-e.ppm", "@sky-s.ppm",
                                            "@sky-w.ppm", "@sky-u.ppm", "@sky-env.ppm"};

// Clearing sets element_count to 0, so the next element goes into slot 0; colours and sizes then
// start at white and 1.
static void flare_reset(lens_flare* f) {
  memset(f, 0, sizeof *f);
  for (int k = 0; k < 8; k++) {
    f->colour[k][0] = f->colour[k][1] = f->colour[k][2] = 1.0f;
    f->size[k] = 1.0f;
  }
}

void free_lens_flares() {
  free(lighting.flares);
  // Clearing the pointer and counts makes a repeated call harmless.
  lighting.flares = nullptr;
  lighting.flare_count = lighting.flare_capacity = 0;
}

static texture_id sky_texture(const char* name) {
  if (!track_file_name_ok(name)) {
    console_printf("Warning: bad file name '%.900s'\n", name);
    return 0;
  }
  return load_texture(name);
}

// " [ %f %f %f ] " into v: as many values as scan; a non-finite value stops there.
static void read_vector(const char* value, float* v) {
  float t[3];
  int n = sscanf(value, " [ %f %f %f ]", &t[0], &t[1], &t[2]);
  // An empty value makes sscanf return a negative count, so v stays untouched. With "[ 0.3 0.4"
  // only two components change and the third keeps its value.
  for (int k = 0; k < n && k < 3; k++) {
    if (!std::isfinite(t[k])) break;
    v[k] = t[k];
  }
}

void load_lighting(const char* path) {
  static const float one[3] = {1, 1, 1}, half[3] = {0.5f, 0.5f, 0.5f}, fifth[3] = {0.2f, 0.2f, 0.2f};
  memcpy(lighting.sun_vector, one, sizeof one);
  memcpy(lighting.sun_colour, one, sizeof one);
  memcpy(lighting.ambient, half, sizeof half);
  memcpy(lighting.global_ambient, fifth, sizeof fifth);
  for (int k = 0; k < 5; k++) lighting.sky[k] = 0;
  lighting.environment = 0;
  lighting.fog_density = 0.0f;
  // Frees the previous track's list before the pointer is overwritten below.
  free_lens_flares();
  lighting.flare_capacity = 16;
  lighting.flares = (lens_flare*)xmalloc(sizeof(lens_flare) * 16);
  // Collects elements until a position line stores it; elements with no such line after them are
  // dropped.
  lens_flare building;
  flare_reset(&building);

  stream* s = stream_open(path, "rb");
  if (!s) {
    lighting_apply_fog();
    return;
  }
  char line[1025];
  while (stream_gets(s, line, sizeof line)) {
    char* p = line;
    while (*p == ' ' || *p == '\t') p++;
    // A line ends at its line feed; a CR before it (a file saved with CR LF) is no
    // part of the value or the keyword.
    p[strcspn(p, "\r\n")] = 0;
    if (!*p) continue;
    char* key = p;
    while (*p && *p != ' ' && *p != '\t') p++;
    // The keyword is cut here only after the value has been found; a terminator written now would
    // stop the blank-skipping loop below.
    char* key_end = p;
    while (*p == ' ' || *p == '\t') p++;
    char* value = p;
    *key_end = 0;
    int handled = 1;
    if (strcmp(key, "sun_vector") == 0) {
      read_vector(value, lighting.sun_vector);
    } else if (strcmp(key, "sun_color") == 0) {
      read_vector(value, lighting.sun_colour);
    } else if (strcmp(key, "ambient") == 0) {
      read_vector(value, lighting.ambient);
    } else if (strcmp(key, "global_ambient") == 0) {
      read_vector(value, lighting.global_ambient);
    } else if (strcmp(key, "flare_element") == 0) {
      float a, b, r, g, bl, size;
      char name[1024];
      // A flare holds eight elements; a ninth, or a line without all seven values, is ignored
      // without a message. The name is read by %s, so it ends at the first blank.
      if (building.element_count < 8 &&
          sscanf(value, " [ %f %f ] [ %f %f %f ] %f %1023s", &a, &b, &r, &g, &bl, &size, name) == 7) {
        int e = building.element_count++;
        building.placement[e][0] = a;
        building.placement[e][1] = b;
        building.colour[e][0] = r;
        building.colour[e][1] = g;
        building.colour[e][2] = bl;
        building.size[e] = size;
        building.texture[e] = sky_texture(name);
      }
    } else if (strcmp(key, "flare_point") == 0 || strcmp(key, "flare_vector") == 0) {
      read_vector(value, building.position);
      // Index 6 is the first letter after "flare_", 'v' or 'p'.
      building.kind = key[6] == 'v' ? 1 : 0;
      if (lighting.flare_count >= lighting.flare_capacity) {
        lighting.flare_capacity *= 2;
        lighting.flares = (lens_flare*)xrealloc(lighting.flares, sizeof(lens_flare) * (size_t)lighting.flare_capacity);
      }
      // Stored by value, so building can be reset and reused for the next flare.
      lighting.flares[lighting.flare_count++] = building;
      flare_reset(&building);
    } else if (strcmp(key, "fog") == 0) {
      float c[4];
      // Fog changes only when all four numbers are present and finite; otherwise colour and
      // density stay as they were.
      if (sscanf(value, " [ %f %f %f ] %f", &c[0], &c[1], &c[2], &c[3]) == 4 && std::isfinite(c[0]) &&
          std::isfinite(c[1]) && std::isfinite(c[2]) && std::isfinite(c[3])) {
        lighting.fog_colour[0] = c[0];
        lighting.fog_colour[1] = c[1];
        lighting.fog_colour[2] = c[2];
        lighting.fog_colour[3] = 1.0f;
        lighting.fog_density = c[3];
      }
    } else {
      handled = 0;
      for (int k = 0; k < 6; k++) {
        if (strcmp(key, sky_keys[k]) == 0) {
          texture_id id = sky_texture(value);
          if (k < 5)
            lighting.sky[k] = id;
          else
            lighting.environment = id;
          handled = 1;
        }
      }
      if (!handled) {
        console_printf("Error reading lighting: Unknown identifier '%.950s'\n", key);
        // An unknown keyword ends the reading; what was set before it stays in force.
        break;
      }
    }
  }
  // Normalise the sun; a zero vector keeps the (normalised) default instead of
  // becoming NaN.
  float* sv = lighting.sun_vector;
  float d = sqrtf(sv[0] * sv[0] + sv[1] * sv[1] + sv[2] * sv[2]);
  // The finite test also covers huge components whose squares overflow. A usable vector is scaled
  // to length 1: (0, 3, 4) has d = 5 and becomes (0, 0.6, 0.8).
  if (d > 0.0f && std::isfinite(d)) {
    sv[0] /= d;
    sv[1] /= d;
    sv[2] /= d;
  } else {
    sv[0] = sv[1] = sv[2] = 0.57735026f;
  }
  stream_close(s);
  for (int k = 0; k < 5; k++)
    if (!lighting.sky[k]) lighting.sky[k] = load_texture(sky_defaults[k]);
  // Defaults are loaded after the file is read, so only slots that the track left empty or whose
  // texture gave 0 cost an extra load.
  if (!lighting.environment) lighting.environment = load_texture(sky_defaults[5]);
  lighting_apply_fog();
}
