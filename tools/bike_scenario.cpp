// bike_scenario: a development tool that runs headless bike physics scenarios and
// prints their figures as CSV, and benchmarks the physics with 1, 8 and 40 bikes on
// the default track.
//
//   bike_scenario [--data DIR] [--model NAME] [--terrain flat|slope|bumps|track:FOLDER]
//                 [--grade G] [--bikes N] [--ticks N] [--drop FT] [--upside-down]
//                 [--speed FPS] [--auto-shift] [--dab] [--antilock] [--arcade]
//                 [--gate N] [--every K] [--at TICK:key=value,...]... [--set option=value]...
//   bike_scenario [--data DIR] --bench [TICKS]
//
// --set changes a handling option of every bike (leveling, roll_damping,
// steering_damping, steering_strength, direct_steering, max_steering_force,
// roll_limit_angle in radians, roll_limit_factor). --every K prints every K-th tick (0: only the last); --at sets controls from a tick
// on (keys throttle, clutch, front, rear, brakes, steer, lean, sit, backup, shift).
// --gate N (with track:FOLDER) puts bike i where the race puts the rider of start gate
// N + i (1-based), facing the track, instead of the middle of the map.
// DIR is a search root holding the game data (default: the build's data folder next
// to this program, else its game folder); a folder without it is refused.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/tool_setup.h"
#include "bike/bike.h"
#include "bike/scenario.h"
#include "files/search.h"

namespace {

bool is_folder(const std::string& p) { return access(p.c_str(), R_OK | X_OK) == 0; }

int set_option(bike* b, const std::string& name, float v) {
  if (name == "leveling") bike_set_leveling(b, v);
  else if (name == "roll_damping") bike_set_roll_damping(b, v);
  else if (name == "steering_damping") bike_set_steering_damping(b, v);
  else if (name == "steering_strength") bike_set_steering_strength(b, v);
  else if (name == "direct_steering") bike_set_direct_steering(b, v);
  else if (name == "max_steering_force") bike_set_max_steering_force(b, v);
  else if (name == "roll_limit_angle") bike_set_roll_limit_angle_rad(b, v);
  else if (name == "roll_limit_factor") bike_set_roll_limit_factor(b, v);
  else return 0;
  return 1;
}

int usage() {
  fprintf(stderr,
          "usage: bike_scenario [--data DIR] [--model NAME] [--terrain flat|slope|bumps|track:FOLDER]\n"
          "       [--grade G] [--bikes N] [--ticks N] [--drop FT] [--upside-down] [--speed FPS]\n"
          "       [--auto-shift] [--dab] [--antilock] [--arcade] [--gate N] [--every K]\n"
          "       [--at TICK:key=value,...]\n"
          "       [--set option=value]\n"
          "       bike_scenario [--data DIR] --bench [TICKS]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string data, model = "crf250(2009)", ground = "flat";
  float grade = 0.1f, drop = 0.0f, speed = 0.0f;
  int count = 1, ticks = 1280, every = 1, upside_down = 0, auto_shift = 0, dab = 0, antilock = 0, arcade = 0;
  int bench = 0, bench_ticks = 256, gate = 0;
  std::vector<scenario_script_entry> script;
  std::vector<std::pair<std::string, float>> options;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* v = nullptr;
    if (a == "--data" && (v = value())) data = v;
    else if (a == "--model" && (v = value())) model = v;
    else if (a == "--terrain" && (v = value())) ground = v;
    else if (a == "--grade" && (v = value())) grade = (float)atof(v);
    else if (a == "--bikes" && (v = value())) count = atoi(v);
    else if (a == "--ticks" && (v = value())) ticks = atoi(v);
    else if (a == "--drop" && (v = value())) drop = (float)atof(v);
    else if (a == "--speed" && (v = value())) speed = (float)atof(v);
    else if (a == "--every" && (v = value())) every = atoi(v);
    else if (a == "--gate" && (v = value())) gate = atoi(v);
    else if (a == "--upside-down") upside_down = 1;
    else if (a == "--auto-shift") auto_shift = 1;
    else if (a == "--dab") dab = 1;
    else if (a == "--antilock") antilock = 1;
    else if (a == "--arcade") arcade = 1;
    else if (a == "--bench") {
      bench = 1;
      if (i + 1 < argc && argv[i + 1][0] != '-') bench_ticks = atoi(argv[++i]);
    } else if (a == "--set" && (v = value())) {
      const char* eq = strchr(v, '=');
      if (!eq) return usage();
      options.emplace_back(std::string(v, (size_t)(eq - v)), (float)atof(eq + 1));
    } else if (a == "--at" && (v = value())) {
      if (!scenario_script_add(script, v)) {
        fprintf(stderr, "bad control entry '%s'\n", v);
        return 2;
      }
    } else {
      return usage();
    }
  }
  if (count < 1 || count > 40 || ticks < 0 || bench_ticks < 1 || gate < 0) return usage();
  if (gate > 0 && ground.rfind("track:", 0) != 0) {
    fprintf(stderr, "bike_scenario: --gate needs --terrain track:FOLDER\n");
    return 2;
  }

  if (data.empty()) {
    std::string here = tool_program_folder();
    data = is_folder(here + "/data") ? here + "/data" : here + "/game";
  }
  setenv("QZ_HOME", data.c_str(), 1);
  file_layer_reset();
  // Without the game data the bike has no collision shapes and the figures mean nothing.
  if (const char* missing = scenario_missing_data(model.c_str())) {
    fprintf(stderr, "bike_scenario: no game data in %s (can't open %s)\n", data.c_str(), missing);
    return 1;
  }

  if (!scenario_begin()) {
    fprintf(stderr, "bike_scenario: no physics world\n");
    return 1;
  }
  if (bench) {
    if (!scenario_load_track("duruvuzuri")) {
      fprintf(stderr, "bike_scenario: can't load the default track from %s\n", data.c_str());
      scenario_end();
      return 1;
    }
    printf("bikes,ticks,us_per_bike_tick\n");
    const int counts[3] = {1, 8, 40};
    for (int n : counts) printf("%d,%d,%.2f\n", n, bench_ticks, scenario_benchmark(model.c_str(), n, bench_ticks));
    scenario_end();
    return 0;
  }

  if (ground.rfind("track:", 0) == 0) {
    if (!scenario_load_track(ground.c_str() + 6)) {
      fprintf(stderr, "bike_scenario: can't load track '%s'\n", ground.c_str() + 6);
      scenario_end();
      return 1;
    }
  } else if (ground == "flat") {
    scenario_terrain(scenario_flat, 0.0f);
  } else if (ground == "slope") {
    scenario_terrain(scenario_slope, grade);
  } else if (ground == "bumps") {
    scenario_terrain(scenario_bumps, grade);
  } else {
    scenario_end();
    return usage();
  }

  float cx, cz;
  scenario_centre(&cx, &cz);
  for (int i = 0; i < count; i++) {
    float x = cx + 6.0f * (float)i, z = cz, heading = 0.0f;
    if (gate > 0 && !scenario_gate_spot(gate - 1 + i, &x, &z, &heading)) {
      fprintf(stderr, "bike_scenario: track '%s' has no start gate %d\n", ground.c_str() + 6, gate + i);
      scenario_end();
      return 1;
    }
    bike* b = scenario_add_bike(model.c_str(), x, z, heading, drop, upside_down);
    if (gate > 0) scenario_settle_clear(b);  // the ground behind a gate is not flat
    bike_set_automatic_shifting(b, auto_shift);
    bike_set_dab_when_stopped(b, dab);
    bike_set_front_brake_antilock(b, antilock);
    bike_set_rear_brake_antilock(b, antilock);
    bike_set_arcade_physics(b, arcade);
    for (const auto& o : options)
      if (!set_option(b, o.first, o.second)) {
        fprintf(stderr, "unknown option '%s'\n", o.first.c_str());
        scenario_end();
        return 2;
      }
    if (speed != 0.0f) scenario_set_speed(b, speed);
  }
  fputs(scenario_csv_header().c_str(), stdout);
  int failed = 0;
  for (int t = 0; t < ticks; t++) {
    scenario_controls c = scenario_script_at(script, t);
    for (bike* b : scenario_bikes()) scenario_apply(b, c);
    if (!scenario_tick()) failed = 1;
    bool last = t == ticks - 1;
    if ((every > 0 && (t + 1) % every == 0) || last) {
      int index = 0;
      for (bike* b : scenario_bikes()) fputs(scenario_csv_row(scenario_measure(b, index++)).c_str(), stdout);
    }
  }
  scenario_end();
  return failed;
}
