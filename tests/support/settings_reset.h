// Test helper of the settings: puts every record of the catalogue back to the value it
// had when the helper was first called (call it first thing in every test's SetUp,
// before anything changes a setting, and the first call keeps the defaults).
#pragma once

void settings_restore_defaults();
