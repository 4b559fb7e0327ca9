// Test helpers of the renderer (see render_fixtures.h).
#include "support/render_fixtures.h"

#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/util.h"
#include "platform/window.h"
#include "platform/sys.h"
#include "render/gl_ext.h"
#include "render/image.h"
#include "support/platform_xvfb.h"

// Gives renderer tests one shared GL window, the text logged by the process, and image data to
// load. The first render_gl_available call settles the outcome for the whole process and names the
// log file before it opens the window. The log reader depends on that call, since it returns text
// only when log_path was chosen there. PNG files are described by a spec and written through
// libpng, with a shorter route for plain RGBA pixels.
static std::string log_path;

bool render_gl_available() {
  // -1 means not tried yet, 0 failed, 1 window open. A failure is remembered but reported again on
  // later calls, so that under CI=true the later tests fail too instead of skipping.
  static int state = -1;
  if (state == 0) platform_display_missing("no GL window");
  if (state >= 0) return state == 1;
  // platform_display_start has already reported the missing display, so only the state is stored.
  if (!platform_display_start()) {
    state = 0;
    return false;
  }
  // A log file chosen from outside is kept; log_path then stays empty and render_log_text returns
  // an empty string.
  if (!getenv("WOLK_LOGFILE")) {
    char path[256];
    snprintf(path, sizeof path, "/tmp/kv-render-test-%d.log", (int)getpid());
    log_path = path;
    setenv("WOLK_LOGFILE", path, 1);
  }
  // The game's own window and GL context, as start-up opens them.
  static window* test_window = gl_window_open("Kelvane", 256, 256, 24 | window_flag_fixed, 0, 16, 0, 0);
  state = test_window ? 1 : 0;
  if (!state) platform_display_missing("the game window did not open on the display");
  if (state) {
    gl_init_extensions();
    // The destructor of log_path was registered earlier, at start-up, so this handler runs before
    // it and can still read the string.
    atexit([] {
      if (!log_path.empty()) unlink(log_path.c_str());
    });
  }
  return state == 1;
}

std::string render_log_text() {
  if (log_path.empty()) return "";
  std::string text;
  FILE* f = fopen(log_path.c_str(), "rb");
  if (!f) return "";
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  fclose(f);
  return text;
}

bool render_console_contains(const std::string& text) {
  for (int i = 0; i < console_lines; i++)
    if (strstr(console_ring.lines[i], text.c_str())) return true;
  return false;
}

void render_console_clear() { memset(&console_ring, 0, sizeof console_ring); }

std::string render_y_image(int channels, int width, int height, const std::vector<unsigned char>& pixels,
                           const std::string& header_extra) {
  std::string out = channels == 4 ? "Y7" : "Y6";
  out += header_extra;
  out += "\n" + std::to_string(width) + " " + std::to_string(height) + "\n";
  // The header's length is where the pixels start. A 2 x 2 image with 3 channels and no extra text
  // has the 7-byte header "Y6\n2 2\n", then room for 12 bytes, 19 in all.
  size_t header = out.size();
  out.resize(header + (size_t)width * height * channels);
  encode_y_image(channels, width, height, pixels.data(), (unsigned char*)&out[header]);
  return out;
}

static void add_texts(png_structp png, png_infop info, const std::vector<std::pair<std::string, std::string>>& t) {
  if (t.empty()) return;
  std::vector<png_text> texts(t.size());
  for (size_t i = 0; i < t.size(); i++) {
    memset(&texts[i], 0, sizeof texts[i]);
    texts[i].compression = PNG_TEXT_COMPRESSION_NONE;
    texts[i].key = (png_charp)t[i].first.c_str();
    texts[i].text = (png_charp)t[i].second.c_str();
    texts[i].text_length = t[i].second.size();
  }
  // libpng copies the keywords and texts, so the local vector may go when this returns.
  png_set_text(png, info, texts.data(), (int)texts.size());
}

bool render_write_png(const std::string& path, const render_png_spec& spec) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back here with a nonzero result, so a failure in the write
  // calls below ends in this branch and returns false.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, spec.width, spec.height, spec.bit_depth, spec.colour_type,
               spec.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (spec.colour_type == 3) {
    // An incomplete last triple is dropped: 7 palette bytes give 2 colours.
    std::vector<png_color> pal(spec.palette.size() / 3);
    for (size_t i = 0; i < pal.size(); i++) pal[i] = {spec.palette[3 * i], spec.palette[3 * i + 1], spec.palette[3 * i + 2]};
    png_set_PLTE(png, info, pal.data(), (int)pal.size());
  }
  if (!spec.trns.empty()) png_set_tRNS(png, info, spec.trns.data(), (int)spec.trns.size(), nullptr);
  add_texts(png, info, spec.texts_before);
  png_write_info(png, info);
  int channels = spec.colour_type == 0 || spec.colour_type == 3 ? 1 : spec.colour_type == 4 ? 2 : spec.colour_type == 2 ? 3 : 4;
  // Rows are rounded up to whole bytes: 10 one-bit gray pixels take (10 + 7) / 8 = 2 bytes, and 3
  // RGB pixels of 16 bits take 18.
  size_t row_bytes = ((size_t)spec.width * channels * spec.bit_depth + 7) / 8;
  std::vector<png_bytep> rows((size_t)spec.height);
  // The row pointers refer straight into spec.data, which must hold at least height * row_bytes
  // bytes.
  for (int y = 0; y < spec.height; y++) rows[(size_t)y] = (png_bytep)spec.data.data() + (size_t)y * row_bytes;
  png_write_image(png, rows.data());
  // Texts attached to this second info struct are written by png_write_end, which puts them after
  // the image data; those set on info went out with png_write_info.
  png_infop end = png_create_info_struct(png);
  add_texts(png, end, spec.texts_after);
  png_write_end(png, end);
  png_destroy_info_struct(png, &end);
  png_destroy_write_struct(&png, &info);
  fclose(f);
  return true;
}

bool render_write_png_rgba(const std::string& path, int width, int height, const std::vector<unsigned char>& rgba,
                           const std::string& text) {
  render_png_spec spec;
  spec.width = width;
  spec.height = height;
  // The bit depth keeps its default of 8, so rgba must hold four bytes per pixel.
  spec.colour_type = 6;
  spec.data = rgba;
  if (!text.empty()) spec.texts_before.push_back({"Comment", text});
  return render_write_png(path, spec);
}

// Under LeakSanitizer: D-Bus, Mesa (its GLX layer and software driver) and Xlib under
// SDL keep allocations of their own for the life of the process. Weak, so that a test
// program that also links the platform's display helper (which has the same list)
// takes that one.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\n"
         "leak:libGLX_mesa.so\n"
         "leak:swrast_dri.so\n"
         "leak:libGLX.so\n"
         "leak:libX11.so\n";
}

// The leak check's options for GL tests, as in the display helper (which wins when
// linked too): dynamic TLS is not tracked, so the check cannot crash reading a GL
// driver thread's.
extern "C" __attribute__((weak)) const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
