// Ground materials: the tileinfo file (textures, friction and rolling-resistance
// curves, roost dirt per tile), the older texturelist file, and the tile codes that
// name the terrain types a tile joins. terrain_load reads one of the two files; the
// contact code, the roost emitter, the ground composer and the editor read the tiles.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "files/stream.h"
#include "game/util.h"
#include "track/terrain.h"
#include "track/track.h"
#include "track/track_deps.h"

// Builds the tile table of a terrain from text. Both readers fill tiles and tile_textures in file
// order and gather short names in a local array. They then set tile_count, derive the tile codes
// and hand out default roost sprites; these last two steps loop over tile_count, so it has to be
// set first. load_tileinfo collects keyword lines in a scratch tile and stores it at "addtile",
// while load_texturelist makes one tile from each line that is not blank. Both start a tile from
// the defaults below, so a setting the file leaves out keeps a usable value.
void roost_type_defaults(roost_type* r) {
  memset(r, 0, sizeof *r);
  r->kind = 0;
  r->texture = 0;
  r->count = 10.0f;
  r->dig = 1.0f;
  r->slip_threshold = 4.0f;
  // The two angles are radians, pi/2 and pi/16: the spread of thrown dirt for a slowly and a fast
  // turning wheel, between which dirt() in roost.cpp interpolates.
  r->slow_angle = 1.5707964f;
  r->fast_angle = 0.19634955f;
  r->slow_speed = 0.0f;
  r->fast_speed = 64.0f;
  r->size = 0.25f;
  r->grow = 4.0f;
  r->drag = 0.5f;
  r->vscale = 1.0f;
  r->randomize = 15.0f;
  for (int k = 0; k < 4; k++) r->colour[k] = 255;
  r->fade[0] = r->fade[1] = r->fade[2] = 0;
  // Added to alpha once per tick by roost_update, so a sprite starting at 255 reaches 0 after 128
  // ticks, which is one second.
  r->fade[3] = -2;
}

// The eight points of a curve share one value, so an unedited tile has the same friction and
// resistance at each point. Only slot 0 gets a speed above 0; speeds read from a tileinfo file are
// clamped above 0, so a later slot holding 0 was not set by the file.
void ground_tile_defaults(ground_tile* tile) {
  for (int k = 0; k < 8; k++) {
    tile->friction[k] = 1.0f;
    tile->friction_speed[k] = 0.0f;
    tile->roll_resist[k][0] = 5.0f;
    tile->roll_resist[k][1] = 15.0f;
    tile->roll_speed[k] = 0.0f;
  }
  tile->friction_speed[0] = 1.0f;
  tile->roll_speed[0] = 1.0f;
  for (int k = 0; k < 4; k++) roost_type_defaults(&tile->roost[k]);
}

static texture_id load_track_texture(const char* name) {
  if (!track_file_name_ok(name)) {
    console_printf("Warning: bad file name '%.900s'\n", name);
    // Texture 0 means none; a roost type left with it gets the default sprite in
    // default_roost_textures.
    return 0;
  }
  return load_texture(name);
}

// The name by which tile codes refer to a tile: the texture name without a leading
// "@" and without any folder part.
static char* tile_short_name(const char* texture) {
  if (texture[0] == '@') texture++;
  const char* slash = strrchr(texture, '/');
  // "@dirt/mud.png" becomes "mud.png". The copy is owned by the caller's names array, and
  // compute_tile_codes frees it.
  return xstrdup(slash ? slash + 1 : texture);
}

// Index of the first tile whose name is key (of length n) followed by ".".
static int find_tile(const char* key, size_t n, const char* const* names, int count) {
  for (int k = 0; k < count; k++) {
    const char* nm = names[k];
    // The dot test makes the match whole: "grass" finds "grass.png" but not "grass2.png". A
    // successful strncmp proves the name has at least n characters, so nm[n] is at worst its
    // terminator.
    if (nm && strncmp(nm, key, n) == 0 && nm[n] == '.') return k;
  }
  return -1;
}

// Packs a name "A-B-bits.ext" as A's index << 16, B's index << 8 and four bits. With "grass.png"
// at 0 and "mud.png" at 1, "grass-mud-0110.png" gives 0x000106. Returns -1 when there is no dash
// or when either type names no tile.
int parse_tile_name(const char* name, const char* const* names, int count) {
  if (!name) return -1;
  const char* dash = strchr(name, '-');
  if (!dash) return -1;
  int i = find_tile(name, (size_t)(dash - name), names, count);
  if (i < 0) return -1;
  const char* rest = dash + 1;
  // "grass-alt2.png" is a variant of grass and joins it with itself. The digit is required so that
  // a second type whose name merely begins with "alt" is still looked up below.
  if (strncmp(rest, "alt", 3) == 0 && isdigit((unsigned char)rest[3])) return i << 16 | i << 8;
  const char* next = strchr(rest, '-');
  // The second type runs to the next "-", or for "A-B.ext" to the extension.
  const char* end = next;
  if (!end) {
    end = strrchr(rest, '.');
    if (!end) end = rest + strlen(rest);
  }
  int j = find_tile(rest, (size_t)(end - rest), names, count);
  if (j < 0) return -1;  // "A-X" where X names no tile: the caller's fallback
  if (next) {
    const char* b = next + 1;
    int bits = 0, ok = 1;
    for (int k = 0; k < 4; k++) {
      // The terminator is neither '0' nor '1', so a short suffix ends the loop before it reads
      // past the string. The code is then returned with its low bits 0.
      if (b[k] != '0' && b[k] != '1') {
        ok = 0;
        break;
      }
      // The first digit ends up as the highest of the four bits: "0110" gives 6.
      bits = bits << 1 | (b[k] - '0');
    }
    if (ok) return i << 16 | j << 8 | bits;
  }
  return i << 16 | j << 8;
}

static void compute_tile_codes(terrain* t, char** names) {
  for (int k = 0; k < t->tile_count; k++) {
    int code = parse_tile_name(names[k], names, t->tile_count);
    // A name that does not parse makes the tile a plain one, joining its own type with itself.
    t->tile_codes[k] = code >= 0 ? code : (k << 16 | k << 8);
  }
  // Freed in a second pass because each parse searches the whole array: a tile may refer to types
  // listed after it.
  for (int k = 0; k < t->tile_count; k++) {
    free(names[k]);
    names[k] = nullptr;
  }
}

// Not the same set as isspace: backspace separates words here and vertical tab does not.
static int is_separator(char c) {
  return c == ' ' || c == '\f' || c == '\n' || c == '\r' || c == '\t' || c == '\b';
}

// A number after "key=": 1 with *out set, or 0 (then *out is 0).
static int roost_number(const char* text, double* out) {
  char* end = nullptr;
  double v = strtod(text, &end);
  // strtod also accepts "inf" and "nan", hence the finite test. Text after a valid number is
  // ignored, so "10x" reads as 10.
  if (end == text || !std::isfinite(v)) {
    *out = 0.0;
    return 0;
  }
  *out = v;
  return 1;
}

// The range is tested before the cast, since converting a double that does not fit an int is
// undefined. Fractions are cut off.
static unsigned char clamp_byte(double v) {
  if (v < 0.0) return 0;
  if (v > 255.0) return 255;
  return (unsigned char)(int)v;
}
static signed char clamp_fade(double v) {
  // Divides by 128, turning a change per second into a change per tick: -256 in the file becomes
  // -2. The cast below truncates toward zero, so magnitudes under 128 give no fade.
  double t = v * 0.0078125;
  if (t < -128.0) return -128;
  if (t > 127.0) return 127;
  return (signed char)(int)t;
}

// Applies one "key=value" word to r; the first matching key ends the search. The "=" is part of
// each key, so "r=" cannot match "randomize=".
static void parse_roost_word(roost_type* r, const char* word) {
  struct float_key {
    const char* key;
    float roost_type::*field;
    const char* warning;
  };
  static const float_key float_keys[] = {
      {"count=", &roost_type::count, "tileinfo warning: bad count\n"},
      {"dig=", &roost_type::dig, "tileinfo warning: bad dig\n"},
      {"slip_threshold=", &roost_type::slip_threshold, "tileinfo warning: bad slip_threshold\n"},
      {"slow_angle=", &roost_type::slow_angle, "tileinfo warning: bad slow_angle\n"},
      {"fast_angle=", &roost_type::fast_angle, "tileinfo warning: bad fast_angle\n"},
      {"slow_speed=", &roost_type::slow_speed, "tileinfo warning: bad slow_speed\n"},
      {"fast_speed=", &roost_type::fast_speed, "tileinfo warning: bad fast_speed\n"},
      {"size=", &roost_type::size, "tileinfo warning: bad size\n"},
      {"grow=", &roost_type::grow, "tileinfo warning: bad grow\n"},
      {"drag=", &roost_type::drag, "tileinfo warning: bad drag\n"},
      {"vscale=", &roost_type::vscale, "tileinfo warning: bad vscale\n"},
      {"randomize=", &roost_type::randomize, "tileinfo warning: bad randomize\n"},
  };
  static const char* const colour_keys[4] = {"r=", "g=", "b=", "a="};
  static const char* const fade_keys[4] = {"fade_r=", "fade_g=", "fade_b=", "fade_a="};
  double v;
  if (strncmp(word, "texture=", 8) == 0) {
    r->texture = load_track_texture(word + 8);
    return;
  }
  if (strncmp(word, "splash=", 7) == 0) {
    roost_number(word + 7, &v);
    // Zero or an unreadable number leaves the kind as load_tileinfo set it, which is 1.
    if (v != 0.0) r->kind = 2;
    return;
  }
  for (const float_key& k : float_keys) {
    size_t n = strlen(k.key);
    if (strncmp(word, k.key, n) == 0) {
      if (!roost_number(word + n, &v)) console_print(k.warning);
      // After a bad number v is 0, so the field becomes 0 and does not keep its default.
      r->*k.field = (float)v;
      return;
    }
  }
  for (int c = 0; c < 4; c++) {
    if (strncmp(word, colour_keys[c], 2) == 0) {
      if (!roost_number(word + 2, &v)) console_printf("tileinfo warning: bad %c\n", "rgba"[c]);
      r->colour[c] = clamp_byte(v);
      return;
    }
    if (strncmp(word, fade_keys[c], 7) == 0) {
      if (!roost_number(word + 7, &v)) console_printf("tileinfo warning: bad fade_%c\n", "rgba"[c]);
      r->fade[c] = clamp_fade(v);
      return;
    }
  }
  console_printf("tileinfo warning: unknown roost parameter '%.40s'\n", word);
}

// Splits the value into words at separators. Quotes may open in the middle of a word and protect
// blanks, so texture="my dirt.png" arrives as the single word texture=my dirt.png, without the
// quotes.
static void parse_roost(roost_type* r, const char* value) {
  char word[1025];
  const char* p = value;
  for (;;) {
    while (*p && is_separator(*p)) p++;
    if (!*p) break;
    size_t n = 0;
    while (*p && !is_separator(*p)) {
      if (*p == '"') {
        p++;
        while (*p && *p != '"') {
          // Characters beyond the buffer are skipped, leaving room for the terminator written
          // below.
          if (n < sizeof word - 1) word[n++] = *p;
          p++;
        }
        if (*p == '"') p++;
      } else {
        if (n < sizeof word - 1) word[n++] = *p;
        p++;
      }
    }
    word[n] = 0;
    parse_roost_word(r, word);
  }
}

// Sorts the first n points of a curve by speed, ascending, keeping equal speeds in
// their given order.
static void sort_points(float* coef, int width, float* speed, int n) {
  // Insertion sort that moves each speed together with its width coefficients, 1 for friction and
  // 2 for rolling resistance; c has room for no more than two. The strict > below is what keeps
  // equal speeds in order.
  for (int a = 1; a < n; a++) {
    float s = speed[a];
    float c[2] = {coef[a * width], width > 1 ? coef[a * width + 1] : 0.0f};
    int b = a - 1;
    while (b >= 0 && speed[b] > s) {
      speed[b + 1] = speed[b];
      for (int w = 0; w < width; w++) coef[(b + 1) * width + w] = coef[b * width + w];
      b--;
    }
    speed[b + 1] = s;
    for (int w = 0; w < width; w++) coef[(b + 1) * width + w] = c[w];
  }
}

// Needed because %f in sscanf accepts "inf" and "nan".
static int finite_all(const float* v, int n) {
  for (int k = 0; k < n; k++)
    if (!std::isfinite(v[k])) return 0;
  return 1;
}

// Every roost type that names no texture of its own (or whose texture did not load)
// throws the default dirt sprite "@roost.png", loaded once per file read.
static void default_roost_textures(terrain* t) {
  texture_id fallback = 0;
  int tried = 0;
  for (int i = 0; i < t->tile_count; i++)
    for (roost_type& r : t->tiles[i].roost) {
      if (r.kind == 0 || r.texture) continue;
      // tried is kept apart from fallback so that a sprite that fails to load, leaving 0, is not
      // requested again for each roost type.
      if (!tried) {
        fallback = load_texture("@roost.png");
        tried = 1;
      }
      r.texture = fallback;
    }
}

// Keyword lines edit the scratch tile, tex and name until "addtile" copies them to the next slot.
// Settings after the last "addtile" are therefore dropped, and bad lines only print a warning.
int load_tileinfo(terrain* t, stream* s) {
  char* names[max_ground_tiles] = {};
  ground_tile tile;
  ground_tile_defaults(&tile);
  texture_id tex = 0;
  char* name = nullptr;
  int friction_points = 0, roll_points = 0, roost_count = 0;
  int count = 0;
  char line[1025];
  // A full table ends the reading, and the remaining lines are not looked at.
  while (count < max_ground_tiles && stream_gets(s, line, sizeof line)) {
    char* p = line;
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') p++;
    if (!*p) continue;
    char* key = p;
    while (*p && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') p++;
    char* key_end = p;
    while (*p == ' ' || *p == '\t') p++;
    // For a keyword without a value this points at the end of the line, so value is an empty
    // string.
    char* value = p;
    p[strcspn(p, "\r\n")] = 0;
    *key_end = 0;

    if (strcmp(key, "texture") == 0) {
      tex = load_track_texture(value);
      // A second "texture" line in the same tile replaces the first; name is null at the start of
      // a tile, which free accepts.
      free(name);
      name = xstrdup(value);
    } else if (strcmp(key, "friction") == 0) {
      float v[2];
      if (friction_points >= 8) {
        console_print("tileinfo warning: too many friction points\n");
      } else if (sscanf(value, "%f %f", &v[0], &v[1]) != 2 || !finite_all(v, 2)) {
        console_print("tileinfo warning: bad friction parameters\n");
      } else {
        tile.friction[friction_points] = v[0] < 0.0f ? 0.0f : v[0];
        // The floor of 2^-20 keeps a point's speed above 0, also when the file gives 0 or a
        // negative speed.
        tile.friction_speed[friction_points] = v[1] < 9.536743e-7f ? 9.536743e-7f : v[1];
        friction_points++;
      }
    } else if (strcmp(key, "roll_resist") == 0) {
      float v[3];
      if (roll_points >= 8) {
        console_print("tileinfo warning: too many roll_resist points\n");
      } else if (sscanf(value, "%f %f %f", &v[0], &v[1], &v[2]) != 3 || !finite_all(v, 3)) {
        console_print("tileinfo warning: bad roll_resist parameters\n");
      } else {
        tile.roll_resist[roll_points][0] = v[0] < 0.0f ? 0.0f : v[0];
        tile.roll_resist[roll_points][1] = v[1] < 0.0f ? 0.0f : v[1];
        tile.roll_speed[roll_points] = v[2] < 9.536743e-7f ? 9.536743e-7f : v[2];
        roll_points++;
      }
    } else if (strcmp(key, "roost") == 0) {
      if (roost_count >= 4) {
        console_print("tileinfo warning: too many roost types\n");
      } else {
        roost_type* r = &tile.roost[roost_count++];
        // Set before the words are parsed, because "splash=" may raise it to 2. Slots fill from
        // the front without gaps, which wheel_roost relies on when it stops at the first slot of
        // kind 0.
        r->kind = 1;
        parse_roost(r, value);
      }
    } else if (strcmp(key, "addtile") == 0) {
      // Points may come in any order in the file. Only those read are sorted; the unused slots
      // behind them keep their defaults.
      sort_points(tile.friction, 1, tile.friction_speed, friction_points);
      sort_points(&tile.roll_resist[0][0], 2, tile.roll_speed, roll_points);
      t->tiles[count] = tile;
      t->tile_textures[count] = tex;
      // A tile without a texture gets an empty name, which find_tile can never match because it
      // looks for a dot after the key.
      names[count] = tile_short_name(name ? name : "");
      count++;
      // Starts the next tile afresh, so nothing carries over from the one just stored.
      ground_tile_defaults(&tile);
      tex = 0;
      free(name);
      name = nullptr;
      friction_points = roll_points = roost_count = 0;
    } else {
      console_printf("tileinfo warning: Unknown identifier '%.950s'\n", key);
    }
  }
  // Releases the name of a block that was not closed by "addtile".
  free(name);
  t->tile_count = count;
  compute_tile_codes(t, names);
  default_roost_textures(t);
  return 1;
}

// A line is either "0.8 5 15 mud.png", with friction and the two rolling resistances first, or
// just "mud.png", which takes 1, 5 and 15.
void load_texturelist(terrain* t, stream* s) {
  char* names[max_ground_tiles] = {};
  int count = 0;
  char line[1024];
  while (count < max_ground_tiles && stream_gets(s, line, sizeof line)) {
    char* p = line;
    while (*p && isspace((unsigned char)*p)) p++;
    if (!*p) continue;
    float f = 1.0f, r0 = 5.0f, r1 = 15.0f;
    int used = 0;
    char* nm = p;
    // %n is not counted in the result; it stores the offset of the name after the three numbers
    // and blanks.
    if (sscanf(p, "%f %f %f %n", &f, &r0, &r1, &used) == 3 && used > 0) {
      nm = p + used;
    } else {
      // A partly matching line has already overwritten some values: "3 rocks.png" sets f to 3. The
      // defaults are put back and the whole line is the name.
      f = 1.0f;
      r0 = 5.0f;
      r1 = 15.0f;
    }
    if (!std::isfinite(f) || !std::isfinite(r0) || !std::isfinite(r1)) {
      f = 1.0f;
      r0 = 5.0f;
      r1 = 15.0f;
    }
    nm[strcspn(nm, "\r\n")] = 0;
    ground_tile* tile = &t->tiles[count];
    ground_tile_defaults(tile);
    // The same values at each point make the curves flat, as this format has no speeds.
    for (int k = 0; k < 8; k++) {
      tile->friction[k] = f;
      tile->roll_resist[k][0] = r0;
      tile->roll_resist[k][1] = r1;
    }
    // One roost type with default settings; its texture is filled in by default_roost_textures.
    tile->roost[0].kind = 1;
    size_t n = strlen(nm);
    // Two extra bytes, for the "@" and the terminator; the copy below brings the terminator along.
    char* full = (char*)xmalloc(n + 2);
    full[0] = '@';
    memcpy(full + 1, nm, n + 1);
    t->tile_textures[count] = load_track_texture(full);
    names[count] = tile_short_name(full);
    free(full);
    count++;
  }
  t->tile_count = count;
  compute_tile_codes(t, names);
  default_roost_textures(t);
}
