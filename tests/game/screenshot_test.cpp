// The screenshot binding writes "screenshot%03d.png" in the home folder and says
// "Saved" only when the file was written.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/mainloop.h"
#include "game/util.h"
#include "support/files_roots.h"

namespace {

int grey_pixels(int width, int height, unsigned char* rgb) {
  memset(rgb, 128, (size_t)width * height * 3);
  return 1;
}

std::string newest_console_line() {
  int i = (console_ring.write_index + console_lines - 1) % console_lines;
  return console_ring.lines[i];
}

}  // namespace

TEST(Screenshot, WritesNumberedFilesInTheHomeFolderAndSaysSo) {
  files_temp_roots roots;
  mainloop_io saved = loop_io;
  loop_io.read_pixels = grey_pixels;
  window_size[0] = 8;
  window_size[1] = 4;
  save_screenshot();
  EXPECT_EQ(newest_console_line(), "Saved \"screenshot000.png\"");
  EXPECT_TRUE(files_exists(roots.home + "screenshot000.png"));
  save_screenshot();
  EXPECT_EQ(newest_console_line(), "Saved \"screenshot001.png\"");
  EXPECT_TRUE(files_exists(roots.home + "screenshot001.png"));

  // Nothing to read (no drawable frame): no file, and no claim that one was saved.
  window_size[0] = 0;
  save_screenshot();
  EXPECT_EQ(newest_console_line(), "Can't save \"screenshot002.png\"");
  EXPECT_FALSE(files_exists(roots.home + "screenshot002.png"));
  loop_io = saved;
}
