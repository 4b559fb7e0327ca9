// Demo recording and playback.
#pragma once

int demo_playback_open();
// Closes the playback stream and forgets the demo riders.
void demo_playback_close();
// The track folder named in the header of the demo opened last ("" for none).
const char* demo_playback_track();
void demo_record_stop();
void demo_seek(int seconds);
