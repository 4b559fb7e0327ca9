// The start-up game-data check: creates the home folder, directs the log to
// its "lastlog.txt" and checks the first MiB of zzzz.saf in the search roots
// against the digest built into the program. Called first thing at start-up.
#pragma once

// 1 when a search root holds a zzzz.saf whose first MiB matches the expected digest.
int startup_check();

// The expected digest (40 hexadecimal digits). The kelvane executable links the
// generated kv_expected_data_digest(); programs without it (tests, tools) set one
// here, or the check never passes.
const char* kv_expected_data_digest();
const char* startup_expected_digest();
void startup_set_expected_digest(const char* hex);
