// The game window over SDL2 (X11): display modes, the window and its
// compatibility-profile OpenGL context, mode switches, the frame brackets, and the
// window's message handling that turns SDL events into input events (input.cpp). With
// the option "threaded" a message thread of the window owns every SDL video call
// (init, creation, event pumping, mode switches, destruction); the game thread then
// only makes the context current, swaps and posts requests as SDL user events.
// Start-up opens the window, the main loop draws frames, shutdown closes it.
#include "platform/window.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/input.h"
#include "platform/sys.h"
#include "platform/window_record.h"

namespace {

// Requests to the window's own thread, as SDL user events of one registered type.
enum window_request { request_fullscreen = 1, request_windowed = 2, request_wake = 3 };
Uint32 request_event_type = (Uint32)-1;

void video_hints() {
  // The environment (SDL_VIDEODRIVER=dummy in tests) still wins over this default.
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  // A close click is a close event of the window, never a quit of the program, and
  // the game handles SIGINT and SIGTERM itself.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
}

bool usable_depth(int bits) { return bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32; }

display_mode* cached_modes = nullptr;

void desktop_size(int* width, int* height) {
  const display_mode* modes = display_modes();
  if (modes && modes[0].width > 0) {
    *width = modes[0].width;
    *height = modes[0].height;
  } else {
    *width = 640;
    *height = 480;
  }
}

// A windowed size no larger than the desktop (a saved size larger than every display,
// such as 100000 x 100000, would fail to open the window at every start); sizes of 0
// (the desktop size) pass unchanged.
void clamp_to_desktop(int* width, int* height) {
  const display_mode* modes = display_modes();
  if (!modes || modes[0].width <= 0) return;
  if (*width > modes[0].width) *width = modes[0].width;
  if (*height > modes[0].height) *height = modes[0].height;
}

}  // namespace

const display_mode* display_modes() {
  if (cached_modes) return cached_modes;
  std::vector<display_mode> rows;
  video_hints();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
    SDL_DisplayMode desktop;
    if (SDL_GetDesktopDisplayMode(0, &desktop) == 0) {
      int bits = SDL_BITSPERPIXEL(desktop.format);
      if (usable_depth(bits)) {
        log_printf("Registry mode is %dx%dx%d@%dhz\n", desktop.w, desktop.h, bits, desktop.refresh_rate);
        rows.push_back({desktop.w, desktop.h, bits});
      } else {
        log_printf("Registry mode is %dx%dx%d@%dhz (ignored)\n", desktop.w, desktop.h, bits,
                   desktop.refresh_rate);
      }
    }
    int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; i++) {
      SDL_DisplayMode m;
      if (SDL_GetDisplayMode(0, i, &m) != 0) continue;
      int bits = SDL_BITSPERPIXEL(m.format);
      if (!usable_depth(bits)) {
        log_printf("Found mode %dx%dx%d@%dhz (ignored)\n", m.w, m.h, bits, m.refresh_rate);
        continue;
      }
      bool listed = false;
      for (const display_mode& r : rows) listed |= r.width == m.w && r.height == m.h && r.bits == bits;
      if (listed) continue;  // refresh rates are not kept
      log_printf("Found mode %dx%dx%d@%dhz\n", m.w, m.h, bits, m.refresh_rate);
      rows.push_back({m.w, m.h, bits});
    }
    // The connection to the display stays open: a virtual X server with no client
    // left resets itself, and a window opened during the reset would fail.
  } else {
    log_printf("No display: %s\n", SDL_GetError());
  }
  display_mode* list = (display_mode*)calloc(rows.size() + 1, sizeof(display_mode));
  if (!list) return nullptr;
  for (size_t i = 0; i < rows.size(); i++) list[i] = rows[i];
  cached_modes = list;  // ended by the zero row calloc left
  return cached_modes;
}

void display_mode_nearest(const display_mode* modes, int w, int h, int* out_width, int* out_height) {
  int best = -1, best_excess = 0;
  for (int i = 0; modes && modes[i].width > 0; i++) {
    if (modes[i].width < w || modes[i].height < h) continue;
    int excess = modes[i].width + modes[i].height - w - h;
    if (best < 0 || excess < best_excess) {
      best = i;
      best_excess = excess;
    }
  }
  if (best >= 0) {
    *out_width = modes[best].width;
    *out_height = modes[best].height;
  } else if (modes && modes[0].width > 0) {
    *out_width = modes[0].width;
    *out_height = modes[0].height;
  } else {
    *out_width = 640;
    *out_height = 480;
  }
}

namespace {

void set_client_size(window* w, int width, int height) {
  mutex_lock(w->mutex);
  w->client_width = width;
  w->client_height = height;
  mutex_unlock(w->mutex);
  log_printf("WM_SIZE message %dx%d\n", width, height);
}

void set_suspended(window* w, int suspended) {
  mutex_lock(w->mutex);
  w->suspended = suspended;
  mutex_unlock(w->mutex);
}

// Switches a window to fullscreen at the mode nearest to (width, height).
void go_fullscreen(window* w, int width, int height) {
  int fw, fh;
  display_mode_nearest(display_modes(), width, height, &fw, &fh);
  w->fullscreen_width = fw;
  w->fullscreen_height = fh;
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
    mode.w = fw;
    mode.h = fh;
    mode.refresh_rate = 0;
    SDL_SetWindowDisplayMode(w->sdl, &mode);
  }
  SDL_SetWindowSize(w->sdl, fw, fh);
  // A window that was windowed keeps its place otherwise where no window manager
  // moves fullscreen windows, and would then hang off the screen's edges.
  SDL_Rect bounds;
  if (SDL_GetDisplayBounds(0, &bounds) == 0) SDL_SetWindowPosition(w->sdl, bounds.x, bounds.y);
  if (SDL_SetWindowFullscreen(w->sdl, SDL_WINDOW_FULLSCREEN) != 0)
    log_printf("Can't switch to fullscreen: %s\n", SDL_GetError());
  SDL_ShowWindow(w->sdl);
}

void go_windowed(window* w, int width, int height) {
  SDL_SetWindowFullscreen(w->sdl, 0);  // restores the desktop mode
  if (width <= 0 || height <= 0) desktop_size(&width, &height);
  clamp_to_desktop(&width, &height);
  SDL_SetWindowResizable(w->sdl, SDL_TRUE);
  SDL_SetWindowSize(w->sdl, width, height);
  SDL_SetWindowAlwaysOnTop(w->sdl, SDL_FALSE);
  SDL_ShowWindow(w->sdl);
}

void handle_request(window* w, const SDL_UserEvent& u) {
  int packed = (int)(intptr_t)u.data1;
  int width = packed >> 16 & 0xFFFF, height = packed & 0xFFFF;
  switch (u.code) {
    case request_fullscreen:
      if (!w->switchable) break;
      set_suspended(w, 1);
      go_fullscreen(w, width, height);
      mutex_lock(w->mutex);
      w->fullscreen = 1;
      mutex_unlock(w->mutex);
      set_suspended(w, 0);
      break;
    case request_windowed:
      set_suspended(w, 1);
      mutex_lock(w->mutex);
      w->fullscreen = 0;
      mutex_unlock(w->mutex);
      if (w->switchable) go_windowed(w, width, height);
      set_suspended(w, 0);
      break;
    default:
      break;  // a wake-up: the loop looks at the close flag
  }
}

// Control characters come from key-downs; printable ones from text input.
int control_character(const SDL_Keysym& key) {
  switch (key.scancode) {
    case SDL_SCANCODE_BACKSPACE: return 8;
    case SDL_SCANCODE_TAB: return 9;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: return 13;
    case SDL_SCANCODE_ESCAPE: return 27;
    case SDL_SCANCODE_DELETE: return 127;
    default: break;
  }
  if ((key.mod & KMOD_CTRL) && key.sym >= SDLK_a && key.sym <= SDLK_z) return key.sym - SDLK_a + 1;
  return -1;
}

// Each UTF-8 code point up to 0xFF becomes that character.
void post_text(window* w, const char* text, uint32_t timestamp) {
  const unsigned char* p = (const unsigned char*)text;
  while (*p) {
    uint32_t cp;
    int extra;
    if (*p < 0x80) {
      cp = *p;
      extra = 0;
    } else if ((*p & 0xE0) == 0xC0) {
      cp = *p & 0x1F;
      extra = 1;
    } else if ((*p & 0xF0) == 0xE0) {
      cp = *p & 0x0F;
      extra = 2;
    } else if ((*p & 0xF8) == 0xF0) {
      cp = *p & 0x07;
      extra = 3;
    } else {
      p++;
      continue;
    }
    p++;
    bool whole = true;
    for (int i = 0; i < extra; i++) {
      if ((*p & 0xC0) != 0x80) {
        whole = false;
        break;
      }
      cp = cp << 6 | (*p++ & 0x3F);
    }
    if (whole && cp <= 0xFF) input_post_sdl(w, (int)cp, 1, timestamp);
  }
}

// The window's message handling: one SDL event.
void handle_event(window* w, const SDL_Event& ev) {
  if (w->close_flag) return;
  if (ev.type == request_event_type) {
    handle_request(w, ev.user);
    return;
  }
  switch (ev.type) {
    case SDL_WINDOWEVENT:
      if (ev.window.windowID != w->sdl_id) break;
      switch (ev.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED: set_client_size(w, ev.window.data1, ev.window.data2); break;
        case SDL_WINDOWEVENT_CLOSE: post_event_now(w, event_close, 1); break;
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
          mutex_lock(w->mutex);
          w->hidden = 1;
          mutex_unlock(w->mutex);
          break;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_EXPOSED:
          mutex_lock(w->mutex);
          w->hidden = 0;
          mutex_unlock(w->mutex);
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          // SDL itself restores the desktop mode and minimises a fullscreen window
          // that loses the focus, and sets the mode again when it comes back.
          if (w->fullscreen) {
            set_suspended(w, 1);
            set_suspended(w, 0);
          }
          break;
      }
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      int k = scancode_to_key(ev.key.keysym.scancode);
      bool down = ev.type == SDL_KEYDOWN;  // auto-repeats are presses too
      if (k) input_post_sdl(w, event_key_base + k, down, ev.key.timestamp);
      if (down) {
        int c = control_character(ev.key.keysym);
        if (c >= 0) input_post_sdl(w, c, 1, ev.key.timestamp);
      }
      break;
    }
    case SDL_TEXTINPUT: post_text(w, ev.text.text, ev.text.timestamp); break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      int code = ev.button.button == SDL_BUTTON_LEFT     ? event_mouse_left
                 : ev.button.button == SDL_BUTTON_MIDDLE ? event_mouse_middle
                 : ev.button.button == SDL_BUTTON_RIGHT  ? event_mouse_right
                                                         : 0;
      // The press or release goes with the position it happened at.
      w->mouse_x = ev.button.x;
      w->mouse_y = ev.button.y;
      if (code) input_post_sdl(w, code, ev.type == SDL_MOUSEBUTTONDOWN, ev.button.timestamp);
      input_handle_device_event(w, &ev);  // the mouse device's button
      break;
    }
    default: input_handle_device_event(w, &ev); break;
  }
}

// Creates the native window, the input devices and the GL context on the calling
// thread (the message thread when threaded). 1 on success; on failure what was made
// is left for destroy_native.
int create_native(window* w) {
  w->creator = SDL_ThreadID();
  video_hints();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    log_printf("SDL: %s\n", SDL_GetError());
    log_error("Can't register window class\n");
    return 0;
  }
  w->video_started = 1;
  // On X11 the visual is fixed when the window is made: ask for the pixel format now.
  int colour = w->colour_bits == 32 ? 24 : w->colour_bits;
  if (colour > 0) {
    bool small = colour <= 16;
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, small ? 5 : 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, small ? (colour == 15 ? 5 : 6) : 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, small ? 5 : 8);
  }
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, w->alpha_bits);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, w->depth_bits);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, w->stencil_bits);
  int accum = w->accumulation_bits / 4;
  SDL_GL_SetAttribute(SDL_GL_ACCUM_RED_SIZE, accum);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_GREEN_SIZE, accum);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_BLUE_SIZE, accum);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_ALPHA_SIZE, accum);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);

  int width = w->requested_width, height = w->requested_height;
  if (width <= 0 || height <= 0) desktop_size(&width, &height);
  clamp_to_desktop(&width, &height);
  if (width != w->requested_width || height != w->requested_height) {
    if (w->requested_width > 0 && w->requested_height > 0)
      log_printf("Window size %dx%d is larger than the display: %dx%d\n", w->requested_width, w->requested_height,
                 width, height);
    w->requested_width = width;
    w->requested_height = height;
  }
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
  if (w->switchable) flags |= SDL_WINDOW_RESIZABLE;
  log_printf("Creating window\n");
  w->sdl = SDL_CreateWindow(w->title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height, flags);
  if (!w->sdl) {
    log_printf("SDL: %s\n", SDL_GetError());
    log_error("Can't create window!\n");
    return 0;
  }
  w->sdl_id = SDL_GetWindowID(w->sdl);
  if (w->fullscreen)
    go_fullscreen(w, width, height);
  else
    SDL_ShowWindow(w->sdl);
  int cw = width, ch = height;
  SDL_GetWindowSize(w->sdl, &cw, &ch);
  set_client_size(w, cw, ch);
  SDL_RaiseWindow(w->sdl);
  SDL_StartTextInput();

  input_devices_open(w);

  log_printf("Choosing pixel format\n");
  Uint32 format = SDL_GetWindowPixelFormat(w->sdl);
  if (format == SDL_PIXELFORMAT_UNKNOWN) {
    log_printf("No suitable pixel formats found\n");
    return 0;
  }
  log_printf("Setting pixel format %d\n", (int)format);
  log_printf("Creating OpenGL context\n");
  w->gl = SDL_GL_CreateContext(w->sdl);
  if (!w->gl) {
    log_printf("SDL: %s\n", SDL_GetError());
    log_printf("Couldn't create OpenGL context\n");
    return 0;
  }
  // The game thread makes it current; the message thread lets go of it.
  if (w->threaded) SDL_GL_MakeCurrent(w->sdl, nullptr);
  return 1;
}

// Undoes create_native on the thread that made it.
void destroy_native(window* w) {
  log_printf("Closing input devices\n");
  input_devices_close(w);
  if (w->gl) {
    SDL_GL_MakeCurrent(w->sdl, nullptr);
    SDL_GL_DeleteContext(w->gl);
    w->gl = nullptr;
  }
  if (w->sdl) {
    log_printf("Destroying window\n");
    SDL_DestroyWindow(w->sdl);  // also leaves a fullscreen mode
    w->sdl = nullptr;
  }
  if (w->video_started) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  w->video_started = 0;
}

void dispatch_until_closed(window* w) {
  while (!w->close_flag) {
    SDL_Event ev;
    if (SDL_WaitEventTimeout(&ev, 100)) {
      handle_event(w, ev);
      while (!w->close_flag && SDL_PollEvent(&ev)) handle_event(w, ev);
    }
  }
}

int message_thread(void* data) {
  window* w = (window*)data;
  if (!create_native(w)) {
    w->thread_failed = 1;
    destroy_native(w);
    SDL_SemPost(w->ready);
    return 1;
  }
  SDL_SemPost(w->ready);
  dispatch_until_closed(w);
  destroy_native(w);
  return 0;
}

void free_record(window* w) {
  mutex_close(w->mutex);
  mutex_close(w->ring_mutex);
  if (w->ready) SDL_DestroySemaphore(w->ready);
  free(w->title);
  delete w;
}

void window_close(window* w) {
  if (w->is_virtual) {
    input_devices_close(w);
    free_record(w);
    return;
  }
  if (w->thread) {
    log_printf("Setting close flag\n");
    w->close_flag = 1;
    SDL_Event ev = {};
    ev.type = request_event_type;
    ev.user.code = request_wake;
    SDL_PushEvent(&ev);
    SDL_WaitThread(w->thread, nullptr);
    w->thread = nullptr;
    log_printf("Message processing thread done\n");
  } else {
    w->close_flag = 1;
    destroy_native(w);
  }
  log_printf("Window shutdown complete\n");
  free_record(w);
}

bool options_logged = false;
int option_fullscreen = 0, option_threaded = 0;

window* window_open(const char* title, int width, int height, int flags, int alpha_bits, int depth_bits,
                    int stencil_bits, int accumulation_bits) {
  window* w = new window();
  w->mutex = mutex_create();
  w->ring_mutex = mutex_create();
  w->title = strdup(title ? title : "");
  if (!w->mutex || !w->ring_mutex || !w->title) {
    free_record(w);
    return nullptr;
  }
  display_modes();
  if (!options_logged) {
    options_logged = true;
    option_fullscreen = option_flag("fullscreen", 0);
    option_threaded = option_flag("threaded", 0);
    log_printf("Options:\n");
    log_printf("%10s [%s]\n", "threaded:", option_threaded ? "on" : "off");
  }
  if (request_event_type == (Uint32)-1) request_event_type = SDL_RegisterEvents(1);
  w->requested_width = width > 0 ? width : 0;
  w->requested_height = height > 0 ? height : 0;
  w->colour_bits = flags & 0xFF;
  w->alpha_bits = alpha_bits;
  w->depth_bits = depth_bits;
  w->stencil_bits = stencil_bits;
  w->accumulation_bits = accumulation_bits;
  w->switchable = (flags & window_flag_fixed) ? 0 : 1;
  w->fullscreen = (w->switchable && ((flags & window_flag_fullscreen) || option_fullscreen)) ? 1 : 0;
  w->threaded = option_threaded;
  w->opener = SDL_ThreadID();

  if (w->threaded) {
    log_printf("Starting message processing thread\n");
    w->ready = SDL_CreateSemaphore(0);
    // The default stack size: small stacks are not enough for SDL and the GL driver.
    w->thread = w->ready ? SDL_CreateThread(message_thread, "window", w) : nullptr;
    if (!w->thread) {
      log_error("Can't create thread!\n");
      free_record(w);
      return nullptr;
    }
    SDL_SemWait(w->ready);
    if (w->thread_failed) {
      SDL_WaitThread(w->thread, nullptr);
      free_record(w);
      return nullptr;
    }
    if (SDL_GL_MakeCurrent(w->sdl, w->gl) != 0) {
      log_printf("SDL: %s\n", SDL_GetError());
      log_printf("Couldn't create OpenGL context\n");
      window_close(w);
      return nullptr;
    }
  } else if (!create_native(w)) {
    w->close_flag = 1;
    destroy_native(w);
    free_record(w);
    return nullptr;
  }
  input_define_aliases(w);
  return w;
}

}  // namespace

void window_pump(window* w) {
  if (w->is_virtual || w->threaded || !w->sdl) return;
  SDL_Event ev;
  while (!w->close_flag && SDL_PollEvent(&ev)) handle_event(w, ev);
}

window* gl_window_open(const char* title, int width, int height, int flags, int alpha_bits, int depth_bits,
                       int stencil_bits, int accumulation_bits) {
  return window_open(title, width, height, flags, alpha_bits, depth_bits, stencil_bits, accumulation_bits);
}

void gl_window_close(window* w) {
  if (!w) return;
  if (!w->is_virtual) {
    log_printf("Deleting OpenGL context\n");
    // The context is deleted on the window's own thread, after the game thread let
    // go of it.
    if (w->gl) SDL_GL_MakeCurrent(w->sdl, nullptr);
  }
  window_close(w);
}

window_frame* gl_frame_begin(window* w) {
  if (!w) return nullptr;
  mutex_lock(w->mutex);
  bool drawable = (w->gl || w->is_virtual) && !w->hidden && !w->suspended && !w->frame_in_progress;
  if (!drawable) {
    mutex_unlock(w->mutex);
    return nullptr;
  }
  // The window mutex stays locked until gl_frame_end.
  w->frame_in_progress = 1;
  w->frame.pixels = nullptr;
  w->frame.width = w->client_width;
  w->frame.height = w->client_height;
  w->frame.bytes_per_row = 0;
  w->frame.reserved = 0;
  return &w->frame;
}

int gl_frame_end(window* w) {
  if (!w) return 0;
  mutex_lock(w->mutex);
  int presented = 0;
  if (w->is_virtual) {
    presented = 1;
  } else if (w->gl) {
    SDL_GL_SwapWindow(w->sdl);
    presented = 1;
  }
  if (w->frame_in_progress) {
    w->frame_in_progress = 0;
    mutex_unlock(w->mutex);  // the lock gl_frame_begin kept
  }
  mutex_unlock(w->mutex);
  return presented;
}

int window_set_mode(window* w, int width, int height, int flags) {
  if (!w || w->is_virtual || !w->sdl) return 1;
  SDL_Event ev = {};
  ev.type = request_event_type;
  ev.user.code = (flags & window_flag_fullscreen) ? request_fullscreen : request_windowed;
  // Sizes travel in 16 bits each; a windowed size never exceeds the desktop.
  if (!(flags & window_flag_fullscreen)) clamp_to_desktop(&width, &height);
  if (width < 0 || width > 0xFFFF) width = 0;
  if (height < 0 || height > 0xFFFF) height = 0;
  int packed = (width & 0xFFFF) << 16 | (height & 0xFFFF);
  ev.user.data1 = (void*)(intptr_t)packed;
  SDL_PushEvent(&ev);
  return 1;
}

int window_is_fullscreen(window* w) {
  if (!w || !w->mutex) return 0;
  mutex_lock(w->mutex);
  int fullscreen = w->fullscreen;
  mutex_unlock(w->mutex);
  return fullscreen;
}

window* window_open_virtual(int width, int height) {
  window* w = new window();
  w->mutex = mutex_create();
  w->ring_mutex = mutex_create();
  if (!w->mutex || !w->ring_mutex) {
    free_record(w);
    return nullptr;
  }
  w->is_virtual = 1;
  w->requested_width = w->client_width = width;
  w->requested_height = w->client_height = height;
  w->opener = w->creator = 0;
  input_devices_open(w);
  input_define_aliases(w);
  return w;
}

void window_set_cursor_position(window* w, int x, int y) {
  if (!w) return;
  w->mouse_x = x;
  w->mouse_y = y;
}
