// Test helpers of the track editor: the standard test track built in fresh temporary
// roots and loaded with the editor on (so load_track starts the editor on it), a
// fixed window and menu keys, and mouse placement at map points.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/files_roots.h"

// Event codes the fixture gives the menu keys (arrows and mouse buttons).
constexpr int ed_key_up = 0x148, ed_key_down = 0x150, ed_key_left = 0x14b, ed_key_right = 0x14d;
constexpr int ed_mouse_left = 0x300, ed_mouse_right = 0x301;

struct EditorTrack : ::testing::Test {
  files_temp_roots roots;
  std::string dir;  // the track folder in the installation root
  void SetUp() override;
  void TearDown() override;
  // Frees and loads the test track again ("testtrack"); 1 when loaded.
  int load();
  // Puts the mouse on the pixel that maps to (x, z) (the window is 1024 x 512 and
  // Zoom 1 gives 0.5 ft per pixel on the 512 ft test terrain, so multiples of 0.5 ft
  // are exact).
  void mouse_at(float x, float z);
  // A left-button stroke at the mouse: press, updates held, release.
  void stroke(int updates);
  float height(int j, int i) const;
  float loaded_height(int j, int i) const;
  float* loaded = nullptr;  // heights right after load()
};
