// The track editor as the rest of the game sees it: the main loop hands it events
// (editor_key), runs its per-tick work (editor_update) and draws it (editor_draw);
// load_track starts it on a freshly loaded track (editor_init) and free_track ends it
// (editor_free).
#pragma once

struct track_info;
struct terrain;

// The sidebar panel's width as a fraction of the window height; what is drawn over the
// editor view (the console lines of the race overlay) starts right of it.
constexpr float editor_sidebar_width = 21.0f / 64.0f;

void editor_init(track_info* tr, terrain* t);
void editor_free();
void editor_draw();
// Returns 1 when the editor took the event.
int editor_key(int code, int pressed);
// A mouse button let go while the event does not reach editor_key (a menu is open or
// another view is shown): ends the stroke or the pan that the button's press began.
void editor_button_released(int code);
void editor_update();
