// Weak placeholders of the HUD (see game/placeholder.h): draw nothing.
#include "game/placeholder.h"
#include "ui/hud.h"

KV_PLACEHOLDER void draw_hud(int) {}
KV_PLACEHOLDER void draw_race_overlay(int) {}
KV_PLACEHOLDER void draw_loading_screen(const char*) {}
KV_PLACEHOLDER void draw_overlay_text(int, int, const char*) {}
