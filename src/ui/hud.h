// HUD, race overlay and the loading screen.
#pragma once

void draw_hud(int slot);
void draw_race_overlay(int slot);
void draw_loading_screen(const char* message);
// Draws text lines in a frame of `lines` lines ("Paused", warm-up notice), centred, white.
void draw_overlay_text(int lines, int line, const char* text);
