// Test helpers of the platform layer: running a piece of code in a child process
// (the log and the options are chosen once per process), and fresh temporary folders.
#pragma once

#include <functional>
#include <string>

// Runs body in a forked child and returns its exit code (body's result), or -1 when
// the child died of a signal. The child's standard error goes to stderr_path when
// one is given.
int platform_run_child(const std::function<int()>& body, const char* stderr_path = nullptr);

// A fresh empty folder under the temporary folder; removed by platform_remove_tree.
std::string platform_temp_dir();
void platform_remove_tree(const std::string& path);

std::string platform_read_file(const std::string& path);
void platform_write_file(const std::string& path, const std::string& text);
