// Start-up shared by the headless development tools (race_runner, robot_trace,
// line_tuner, frame_bench, bike_scenario): the folder of the program and its data,
// ODE's messages, and the track a tool races on.
#pragma once

#include <cstdarg>
#include <string>
#include <vector>

struct bike;

// The program's own folder ("." when it cannot be told).
std::string tool_program_folder();
// Points QZ_HOME at data, or, when neither data nor QZ_HOME is given, at the game
// folder beside the program.
void tool_use_data(const std::string& data);
// ODE's error and debug messages: to the log, or nowhere.
void tool_ode_to_log(int num, const char* msg, va_list ap);
void tool_ode_quiet(int num, const char* msg, va_list ap);
// The parts of start-up a race needs before its physics: the render tuning, the skin
// choices, the installed tracks and `folder` chosen in the track setting. 0, with the
// reason on standard error, when there is no track or not that one.
int tool_select_track(const char* folder);
// The physics world (ODE's messages to `ode_messages`), bikes built with or without
// their display parts, every rider slot empty, and `gates` holding robots at the first
// `robots` gates and nothing at the rest (max_riders entries).
void tool_open_race(void (*ode_messages)(int, const char*, va_list), int display, int robots, int* gates);
// A rider's lap times (s) so far: the first lap from the race's start tick, then lap
// line to lap line. A lap whose line was skipped, and the lap after it, are -1.
std::vector<double> tool_lap_times(const bike* b);
