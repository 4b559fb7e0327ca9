// The config file "@config": reads and writes every setting of the catalogue
// (game/settings.h), parses control bindings and derives the handling settings from
// the Stability slider. Start-up calls apply_stability, then load_config, then parses
// the command line; shutdown calls save_config.
#pragma once

struct control_binding;

// Reads "@config" when it can be opened; otherwise every setting keeps its value.
void load_config();
// Writes every setting to "@config" through a temporary file renamed over the old
// one; a failed write is logged and the old file is kept.
void save_config();

// Fills a binding from its config value: "(k)name" or "name" binds a key,
// "(low,high)name" an axis. Always returns 1.
int parse_control_binding(control_binding* binding, const char* value);

// Overwrites the twelve handling settings from the presets for a stability of 0..100;
// returns the preset level used (0..4).
int apply_stability(int stability);

// One line of the config file ("key=value", line ends already removed or not): what
// load_config does with each line it reads.
void config_read_line(const char* line);

// Number conversions of text files, always in the C locale whatever the process
// locale is. Both refuse NaN and infinity and return 0 without touching *out when the
// text does not begin with a number (leading white space is skipped, as "%f" and "%d"
// do). config_scan_int also refuses values outside the int range.
int config_scan_float(const char* text, float* out);
int config_scan_int(const char* text, int* out);
// printf into buffer in the C locale; returns the snprintf result.
int config_format(char* buffer, int size, const char* format, ...) __attribute__((format(printf, 3, 4)));
