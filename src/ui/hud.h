// HUD, race overlay and the loading screen: the 2-D drawings over (or instead of) the
// 3-D view, laid out at distance 1 in the view_extent that set_projection chose. The
// main loop draws the HUD and the race overlay every frame; race restart and track
// loading draw the loading screen between their steps.
#pragma once

#include <cstddef>

struct bike;
struct order_entry;

// The riding HUD of the rider in the slot: tachometer with gear, pit board, riders
// about to lap, lean indicator, track map and the race opening. Nothing for an empty slot.
void draw_hud(int slot);
// Results table, frame rate, race time, ping, render statistics and console lines.
void draw_race_overlay(int slot);
// Title picture with a status line (logged when not empty) and the version text.
void draw_loading_screen(const char* message);
// The loading screen with that message in a frame of its own, presented at once, when
// the main window gives a drawable frame (nothing without a window).
void loading_frame(const char* message);
// Draws text lines in a frame of `lines` lines ("Paused", warm-up notice), centred, white.
void draw_overlay_text(int lines, int line, const char* text);

// The console command "renderstats": shows the render statistics and zeroes their maxima.
void race_overlay_render_stats_on();

// ---- Pieces shared by the HUD and the overlay (and read by tests) ---------------------

// Clockwise rotation of the tachometer needle from straight up, degrees.
float hud_needle_degrees(float rpm);
// Cell of the 3 x 3 gear atlas for gear index g (0 = first gear).
void hud_gear_cell(int gear, int* column, int* row);
// Gap of entry i of an order table, (other - own) / 128 s, where other is the rider
// before it (the leader compares with the second): negative behind, positive ahead;
// 0 with fewer than two riders or when a tick it needs is below 1.
float race_gap_seconds(const order_entry* table, int count, int i);
// The plates of the riders ahead of the slot's rider in the order table who are about
// to lap it, each as " " plate " ", into out (always terminated). Returns how many.
int hud_lapping_plates(int slot, char* out, size_t size);

// Observer of every text the HUD, the overlay and the loading screen draw (tests and
// tools; null normally): the text, its colour and the window pixel of its origin
// (bottom-left of the first line; y from the bottom).
typedef void (*hud_text_observer_fn)(void* user, const char* text, const float rgba[4], float x, float y);
extern hud_text_observer_fn hud_text_observer;
extern void* hud_text_observer_user;

// Saves the enable, colour, current and texture state (glPushAttrib) and turns off the
// depth test, face culling, lighting, fog and the alpha test for flat 2-D drawing;
// glPopAttrib puts it back.
void hud_push_flat_state();
// Text drawing at the current GL origin that also reports to the observer. align: 0
// left at x, 1 centred between x and x_end, 2 right-aligned ending at x_end.
void hud_text(const float rgba[4], int shadow, int align, float x, float x_end, const char* text);
// printf-style form of hud_text.
void hud_textf(const float rgba[4], int shadow, int align, float x, float x_end, const char* format, ...)
    __attribute__((format(printf, 6, 7)));
