// The track editor as the main loop sees it.
#pragma once

void editor_draw();
// Returns 1 when the editor took the event.
int editor_key(int code, int pressed);
void editor_update();
