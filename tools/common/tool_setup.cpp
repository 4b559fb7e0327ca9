// Start-up shared by the headless development tools; see tool_setup.h.
#include "tool_setup.h"

#include <cstdio>
#include <cstdlib>

#include "bike/bike.h"
#include "bike/bike_create.h"
#include "files/search.h"
#include "game/cmdline.h"
#include "game/physics.h"
#include "game/race.h"
#include "game/settings.h"
#include "platform/sys.h"
#include "track/timing_gates.h"
#include "track/track.h"
#include "ui/skins.h"

std::string tool_program_folder() {
  std::string folder;
  return search_program_folder(&folder) ? folder : ".";
}

// A given folder replaces an existing QZ_HOME. With no folder given, a QZ_HOME already set is left
// alone.
void tool_use_data(const std::string& data) {
  std::string d = data;
  if (d.empty() && !getenv("QZ_HOME")) d = tool_program_folder() + "/game";
  if (!d.empty()) setenv("QZ_HOME", d.c_str(), 1);
}

// Messages longer than 511 characters are cut to fit the buffer.
void tool_ode_to_log(int num, const char* msg, va_list ap) {
  char text[512];
  vsnprintf(text, sizeof text, msg, ap);
  log_printf("ODE %d: %s\n", num, text);
}

void tool_ode_quiet(int, const char*, va_list) {}

int tool_select_track(const char* folder) {
  render_tuning_derive();
  skin_choices_build();
  if (collect_tracks() <= 0) {
    fputs("No tracks found\n", stderr);
    return 0;
  }
  setting_track.options = track_list.long_names;
  setting_track.count = track_list.count;
  setting_track.index = track_list_find(folder);
  // On this failure the setting keeps its negative index, so a caller must stop at the 0 and not
  // look up the current track.
  if (setting_track.index < 0) {
    fprintf(stderr, "track %s is not installed\n", folder);
    return 0;
  }
  return 1;
}

void tool_open_race(void (*ode_messages)(int, const char*, va_list), int display, int robots, int* gates) {
  physics_open(ode_messages, ode_messages);
  bike_create_display = display;
  for (int i = 0; i < max_riders; i++) {
    rider_slots[i] = nullptr;
    slot_kind[i] = slot_outside;
    gates[i] = i < robots ? gate_robot : 0;
  }
}

std::vector<double> tool_lap_times(const bike* b) {
  std::vector<double> laps;
  // A normal lap length of 0 would also keep the loop below from advancing.
  if (first_lap_all <= 0 || normal_lap_all <= 0) return laps;
  int prev = race_state.start_tick;
  // Lap lines sit at entries first_lap_all - 1, then every normal_lap_all further: lengths 4 and 3
  // give 3, 6, 9. Only entries below next_gate are read. At 128 ticks a second, a start at tick
  // 128 and a line at 3968 make 30 s.
  for (int e = first_lap_all - 1; e < b->next_gate; e += normal_lap_all) {
    int t = bike_get_gate_tick(b, e);
    laps.push_back(t >= 0 && prev >= 0 ? (t - prev) / 128.0 : -1.0);
    // A negative tick is carried over too, since the next lap then has no known start.
    prev = t;
  }
  return laps;
}
