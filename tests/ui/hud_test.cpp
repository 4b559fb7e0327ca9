// The riding HUD drawn under Xvfb with the built game's fonts and pictures: the
// tachometer needle and the gear atlas by pixel probes, the pit board's plate, lap,
// position, gap and lap times and the riders about to lap from the log of drawn
// texts, the race opening, the lean indicator and the track map, and tracks without
// normal-lap gates. Set KV_HUD_PNG=<folder> to keep the pictures drawn.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <ode/ode.h>

#include <cctype>
#include <cmath>
#include <functional>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bike/bike.h"
#include "game/race.h"
#include "game/results.h"
#include "game/settings.h"
#include "game/startup.h"
#include "render/camera.h"
#include "render/image.h"
#include "render/texture.h"
#include "support/hud_frame.h"
#include "support/races_fixture.h"
#include "support/track_builder.h"
#include "track/terrain.h"
#include "track/track.h"
#include "ui/hud.h"
#include "ui/overlay.h"
#include "ui/widgets.h"

namespace {

constexpr float pi = 3.14159265f;

void keep_png(const hud_frame& f, const char* name) {
  const char* dir = getenv("KV_HUD_PNG");
  if (dir && *dir) f.write_png(std::string(dir) + "/" + name);
}

struct hud : ::testing::Test {
  void SetUp() override {
    if (!hud_gl_ready()) GTEST_SKIP() << "needs an X display and the built game's pictures";
    race_fixture_clear();
    race_fixture_race(0, 3, 1792);
    race_state.tick = 6000;  // well past the race opening
    choice_set_by_name(&setting_lean_indicator, "Yes");
  }
  void TearDown() override {
    race_fixture_clear();
    for (int s = 0; s < max_riders; s++) rider_slots[s] = nullptr;
    track_map_texture = 0;
  }
};

// The tachometer's centre and radius in eye coordinates (bottom-right corner).
void dial(float* cx, float* cy, float* r) {
  float W = view_extent.half_width, H = view_extent.half_height;
  *r = 0.2334025f * H;
  *cx = W - *r;
  *cy = -H + *r;
}

TEST_F(hud, TachometerNeedlePointsByTheEngineSpeedInItsRed) {
  race_fixture_laps(2, 3);
  bike* b = race_fixture_rider(0, "7", "kx125", {});
  update_results();
  struct {
    float rpm, degrees_left;  // where the needle points, counter-clockwise from straight up
  } cases[] = {{8000, 0}, {4000, 67.5f}, {0, 135}, {12000, -67.5f}};
  for (auto& c : cases) {
    b->engine_speed = c.rpm * 2 * pi / 60;
    hud_frame f(1024, 768, 0.5f, 0.5f, 0.5f);
    draw_hud(0);
    f.read();
    char name[64];
    snprintf(name, sizeof name, "tach_%d.png", (int)c.rpm);
    keep_png(f, name);
    float cx, cy, r;
    dial(&cx, &cy, &r);
    for (float along : {0.4f, 0.5f, 0.6f}) {
      float a = c.degrees_left * pi / 180;
      const unsigned char* p = f.at_eye(cx - std::sin(a) * along * r, cy + std::cos(a) * along * r);
      EXPECT_EQ(p[0], 191) << c.rpm << " rpm at " << along;
      EXPECT_EQ(p[1], 0) << c.rpm;
      EXPECT_EQ(p[2], 0) << c.rpm;
    }
    // A quarter turn away there is dial, not needle.
    float a = (c.degrees_left + 90) * pi / 180;
    const unsigned char* p = f.at_eye(cx - std::sin(a) * 0.5f * r, cy + std::cos(a) * 0.5f * r);
    EXPECT_FALSE(p[0] == 191 && p[1] == 0 && p[2] == 0) << c.rpm;
  }
}

// Yellow digit pixels (the atlas fill colour 255, 200, 40) of an RGBA image region,
// sampled on a grid of n x n.
std::vector<bool> digit_mask(int n, const std::function<const unsigned char*(float u, float v)>& pixel) {
  std::vector<bool> m((size_t)n * n);
  for (int j = 0; j < n; j++)
    for (int i = 0; i < n; i++) {
      const unsigned char* p = pixel((i + 0.5f) / n, (j + 0.5f) / n);
      m[(size_t)j * n + i] = p[0] > 200 && p[1] > 140 && p[1] < 240 && p[2] < 120;
    }
  return m;
}

TEST_F(hud, GearShowsItsCellOfTheAtlas) {
  unsigned char* atlas = nullptr;
  int aw = 0, ah = 0;
  ASSERT_EQ(read_rgba_image(KV_DATA_DIR "/shifter.png", &atlas, &aw, &ah), 1);
  const int n = 24;
  std::vector<std::vector<bool>> cells;
  for (int cell = 0; cell < 9; cell++)
    cells.push_back(digit_mask(n, [&](float u, float v) {
      int x = (int)((cell % 3 + u) * aw / 3), y = (int)((cell / 3 + v) * ah / 3);
      return atlas + ((size_t)y * aw + x) * 4;
    }));
  free(atlas);

  race_fixture_laps(2, 3);
  bike* b = race_fixture_rider(0, "7", "kx125", {});
  update_results();
  b->engine_speed = 0;
  struct {
    int gear, column, row;
  } cases[] = {{0, 0, 0}, {1, 1, 0}, {4, 1, 1}, {5, 2, 1}};
  for (auto& c : cases) {
    b->gear = c.gear;
    hud_frame f(1024, 768);
    draw_hud(0);
    f.read();
    float cx, cy, r;
    dial(&cx, &cy, &r);
    std::vector<bool> drawn = digit_mask(n, [&](float u, float v) {
      return f.at_eye(cx + (u - 0.5f) * 2 * r / 3, cy - (v - 0.5f) * 2 * r / 3);
    });
    int best = -1, best_diff = n * n + 1;
    for (int cell = 0; cell < 9; cell++) {
      int diff = 0;
      for (size_t i = 0; i < drawn.size(); i++) diff += drawn[i] != cells[(size_t)cell][i];
      if (diff < best_diff) {
        best_diff = diff;
        best = cell;
      }
    }
    EXPECT_EQ(best, c.row * 3 + c.column) << "gear index " << c.gear;
    EXPECT_LT(best_diff, n * n / 10) << "gear index " << c.gear;
  }
}

// Three riders on a track of 2 first-lap and 3 normal-lap gates, start tick 1792:
// slot 1 ("12") leads, slot 0 ("7") follows 1.5 s behind on the same gate, slot 2
// ("3") is a lap down and 9.3 s behind slot 0 at the last gate both passed.
void three_riders() {
  race_fixture_laps(2, 3);
  race_fixture_rider(0, "7", "kx125", {2000, 3000, 3500, 4000, 4408, 5000, 5500, 5982});
  race_fixture_rider(1, "12", "kx125", {1990, 2900, 3400, 3900, 4300, 4800, 5300, 5790});
  race_fixture_rider(2, "3", "kx125", {2100, 3100, 3700, 4300, 5600});
  race_fixture_rider(3, "5", "kx125", {});
  update_results();
}

TEST_F(hud, PitBoardShowsPlateLapPositionGapAndLapTimes) {
  three_riders();
  struct {
    int slot;
    std::vector<std::string> lines;
    std::vector<std::string> absent;
  } cases[] = {
      // Lap 3 took 1574 ticks (12.29 s), lap 2 1408 (11.0 s, the best).
      {0, {"7", "L4 P2", "-1.5 ", "Last - 0:12.2 ", "Best - 0:11.0"}, {}},
      // The leader compares with the second.
      {1, {"12", "L4 P1", "+1.5 "}, {}},
      // Gate 4 is the last both passed: 4408 against 5600. Two laps done, the
      // second (2500 ticks) both the last and the best.
      {2, {"3", "L3 P3", "-9.3 ", "Last - 0:19.5 ", "Best - 0:19.5"}, {}},
      // Alone on the first lap: no lap times yet.
      {3, {"5", "L1 P4", "+0.0 "}, {"Last - ", "Best - "}},
  };
  for (auto& c : cases) {
    hud_frame f(640, 480);
    hud_text_log log(480);
    draw_hud(c.slot);
    for (auto& line : c.lines) {
      const hud_drawn_text* t = log.find(line);
      ASSERT_NE(t, nullptr) << "slot " << c.slot << " lacks [" << line << "]\n" << log.all();
      // On the pit board: the bottom-left part of the screen, in black.
      EXPECT_LT(t->x, 320) << line;
      EXPECT_GT(t->y, 200) << line;
      EXPECT_EQ(t->rgba[0] + t->rgba[1] + t->rgba[2], 0) << line;
      EXPECT_EQ(t->rgba[3], 1) << line;
    }
    for (auto& text : c.absent)
      for (auto& t : log.texts) EXPECT_EQ(t.text.find(text), std::string::npos) << t.text;
    // The lines follow each other down the board.
    for (size_t i = 1; i < c.lines.size(); i++) EXPECT_GT(log.find(c.lines[i])->y, log.find(c.lines[i - 1])->y);
  }
}

TEST_F(hud, TimeTrialShowsPositionAndItsOwnLapTimes) {
  race_fixture_laps(2, 3);
  race_fixture_rider(0, "7", "kx125", {2000, 3000});
  update_results();
  race_state.time_trial = 1;
  race_state.last_lap = 1500;  // 11.72 s
  race_state.best_lap = 1400;  // 10.94 s
  hud_frame f(640, 480);
  hud_text_log log(480);
  draw_hud(0);
  // Alone on the track: a gap of plus zero.
  for (const char* line : {"P1", "+0.0 ", "Last - 0:11.7 ", "Best - 0:10.9"}) EXPECT_TRUE(log.has(line)) << line << "\n" << log.all();
  for (auto& t : log.texts) EXPECT_FALSE(t.text[0] == 'L' && isdigit((unsigned char)t.text[1])) << t.text;
}

TEST_F(hud, RidersAboutToLapAreListedOnTheBar) {
  three_riders();
  char plates[128];
  // Slot 2 passed gate 4 at 5600; slots 1 and 0 passed gate 7 (a lap on) within 3 s.
  EXPECT_EQ(hud_lapping_plates(2, plates, sizeof plates), 2);
  EXPECT_STREQ(plates, " 12  7 ");
  EXPECT_EQ(hud_lapping_plates(0, plates, sizeof plates), 0);  // same lap as the leader
  EXPECT_STREQ(plates, "");
  hud_frame f(640, 480, 0, 0, 0);
  hud_text_log log(480);
  draw_hud(2);
  f.read();
  keep_png(f, "lapping.png");
  const hud_drawn_text* t = log.find(" 12  7 ");
  ASSERT_NE(t, nullptr) << log.all();
  EXPECT_EQ(t->rgba[0] + t->rgba[1] + t->rgba[2] + t->rgba[3], 4);  // white
  // The bar (0, 0.5, 1) at half alpha over black along the bottom line.
  const unsigned char* p = f.at(320 + 200, 480 - 8);
  EXPECT_NEAR(p[0], 0, 2);
  EXPECT_NEAR(p[1], 64, 3);
  EXPECT_NEAR(p[2], 128, 3);
  // Slot 2's own lap (gate 4) is more than 3 s behind the leader's crossing of gate 7.
  race_state.order_table[0].tick += 3 * 128;
  EXPECT_EQ(hud_lapping_plates(2, plates, sizeof plates), 1);
  EXPECT_STREQ(plates, " 7 ");
}

TEST_F(hud, TracksWithoutNormalLapGatesNeverDivideByZero) {
  for (int F : {0, 2}) {
    race_fixture_clear();
    race_fixture_race(0, 3, 1792);
    race_state.tick = 6000;
    race_fixture_laps(F, 0);
    race_fixture_rider(0, "7", "kx125", {2000, 3000, 3500});
    race_fixture_rider(1, "12", "kx125", {1990, 2900});
    update_results();
    char plates[64];
    EXPECT_EQ(hud_lapping_plates(1, plates, sizeof plates), 0) << F;
    hud_frame f(640, 480);
    hud_text_log log(480);
    draw_hud(1);
    draw_race_overlay(1);
    EXPECT_TRUE(log.has("L2 P2")) << F << "\n" << log.all();
  }
}

TEST_F(hud, RaceOpeningShowsTrackAndLengthAndFades) {
  race_fixture_laps(2, 3);
  race_fixture_rider(0, "7", "kx125", {});
  update_results();
  snprintf(track.long_name, sizeof track.long_name, "%s", "Duruvuzuri");
  struct {
    int time_limit, laps, tick;
    const char* length;  // null: nothing drawn
    float alpha;
  } cases[] = {{0, 3, 0, "3 laps", 1},
               {10 * 60 * 128, 0, 128, "10 minutes", 1},
               {10 * 60 * 128 - 20, 2, 0, "10 minutes + 2 laps", 1},
               {0, 3, 320, "3 laps", 0.5f},
               {0, 3, 384, nullptr, 0}};
  for (auto& c : cases) {
    race_state.time_limit = c.time_limit;
    race_state.laps = c.laps;
    race_state.tick = c.tick;
    hud_frame f(640, 480);
    hud_text_log log(480);
    draw_hud(0);
    if (!c.length) {
      EXPECT_FALSE(log.has("Duruvuzuri")) << log.all();
      continue;
    }
    const hud_drawn_text* name = log.find("Duruvuzuri");
    const hud_drawn_text* length = log.find(c.length);
    ASSERT_NE(name, nullptr) << log.all();
    ASSERT_NE(length, nullptr) << c.length << "\n" << log.all();
    EXPECT_NEAR(name->rgba[3], c.alpha, 1e-5);
    EXPECT_GT(length->y, name->y);  // one line lower
    EXPECT_NEAR(name->y, 240, 30);  // at the screen's centre
  }
  track.long_name[0] = 0;
}

// A bike whose frame body stands at (x, z) facing heading (radians, 0 = -z) in world.
struct posed_riders {
  dWorldID world;
  std::vector<dBodyID> bodies;
  posed_riders() {
    dInitODE2(0);
    world = dWorldCreate();
  }
  ~posed_riders() {
    for (int s = 0; s < max_riders; s++)
      if (rider_slots[s]) rider_slots[s]->bodies[bike_body_frame] = nullptr;
    dWorldDestroy(world);
    dCloseODE();
  }
  void place(bike* b, float x, float y, float z, float heading) {
    dBodyID body = dBodyCreate(world);
    dBodySetPosition(body, x, y, z);
    dMatrix3 R;
    dRFromAxisAndAngle(R, 0, 1, 0, heading);
    dBodySetRotation(body, R);
    b->bodies[bike_body_frame] = body;
  }
};

TEST_F(hud, LeanIndicatorTurnsRedBeyondTheWarningAngle) {
  terrain saved = terrain_record;
  memset(&terrain_record, 0, sizeof terrain_record);
  race_fixture_laps(2, 3);
  bike* b = race_fixture_rider(0, "7", "kx125", {});
  update_results();
  posed_riders riders;
  riders.place(b, 100, 0, 100, 0);
  struct {
    float degrees;
    bool red;
  } cases[] = {{40, true}, {30, false}};
  for (auto& c : cases) {
    // Ground sloping down to +x: its normal leans towards +x (a positive lean), the
    // bike stands upright.
    float slope = std::tan(c.degrees * pi / 180);
    track_test_terrain(&terrain_record, 7, 2, [&](int i, int) { return -slope * 2.0f * i; });
    hud_frame f(640, 480, 0.5f, 0.5f, 0.5f);
    draw_hud(0);
    f.read();
    keep_png(f, c.red ? "lean_red.png" : "lean_black.png");
    float s = 0.9336100509f * view_extent.half_height;
    // The band runs from 9 o'clock clockwise by the lean; the right side stays clear.
    float a = (90 - c.degrees / 2) * pi / 180;
    const unsigned char* p = f.at_eye(-0.9f * s * std::sin(a), 0.9f * s * std::cos(a));
    const unsigned char* clear = f.at_eye(0.9f * s * std::sin(a), 0.9f * s * std::cos(a));
    EXPECT_NEAR(clear[0], 128, 2);
    EXPECT_NEAR(clear[1], 128, 2);
    if (c.red) {
      EXPECT_GT(p[0], 140) << c.degrees;
      EXPECT_LT(p[1], 115) << c.degrees;
    } else {
      EXPECT_LT(p[0], 115) << c.degrees;
      EXPECT_NEAR(p[0], p[1], 2) << c.degrees;
    }
  }
  // Switched off in the settings, nothing is drawn.
  choice_set_by_name(&setting_lean_indicator, "No");
  hud_frame f(640, 480, 0.5f, 0.5f, 0.5f);
  draw_hud(0);
  f.read();
  float s = 0.9336100509f * view_extent.half_height;
  EXPECT_NEAR(f.at_eye(-0.9f * s * std::sin(1.2f), 0.9f * s * std::cos(1.2f))[0], 128, 2);
  terrain_free(&terrain_record);
  terrain_record = saved;
}

TEST_F(hud, MapShowsRidersAndTheViewedRidersArrow) {
  terrain saved = terrain_record;
  memset(&terrain_record, 0, sizeof terrain_record);
  track_test_terrain(&terrain_record, 7, 2, [](int, int) { return 0.0f; });
  const float L = terrain_record.world_size;
  std::vector<unsigned char> grey(256, 128);  // a whole mip chain, opaque
  for (size_t i = 3; i < grey.size(); i += 4) grey[i] = 255;
  track_map_texture = upload_texture_pow2(grey.data(), 4, 4, 4, 0);
  choice_set_by_name(&setting_lean_indicator, "No");
  race_fixture_laps(2, 3);
  bike* viewed = race_fixture_rider(0, "7", "kx125", {2000});
  bike* leader = race_fixture_rider(1, "12", "kx125", {1990, 2900});
  bike* other = race_fixture_rider(2, "3", "kx125", {});
  update_results();
  posed_riders riders;
  riders.place(viewed, L / 4, 0, L / 4, pi / 2);  // facing -x
  riders.place(leader, 3 * L / 4, 0, 3 * L / 4, 0);
  riders.place(other, 3 * L / 4, 0, L / 4, 0);
  hud_frame f(1024, 768, 0, 0, 0);
  draw_hud(0);
  f.read();
  keep_png(f, "map.png");
  float W = view_extent.half_width, H = view_extent.half_height, s = 0.4668050f * H;
  auto map = [&](float u, float v) { return f.at_eye(W - s + u * s, H - v * s); };
  const unsigned char* p = map(0.5f, 0.5f);  // the map picture
  EXPECT_NEAR(p[0], 128, 2);
  p = map(0.75f, 0.75f);  // the leader in green
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[1], 255);
  p = map(0.75f + 0.75f / 64, 0.75f);  // inside its black square, outside the green one
  EXPECT_EQ(p[0] + p[1] + p[2], 0);
  p = map(0.75f, 0.25f);  // another rider in white
  EXPECT_EQ(p[0] + p[1] + p[2], 3 * 255);
  // The viewed rider's arrow points along its heading (-x): red ahead of the centre,
  // the black outline around it, and the map behind the arrow's tail.
  p = map(0.25f - 0.015f, 0.25f);
  EXPECT_EQ(p[0], 255);
  EXPECT_EQ(p[1], 0);
  p = map(0.25f + 0.03f, 0.25f - 0.02f);  // arrow's (0.02, 0.03): outline only
  EXPECT_EQ(p[0] + p[1] + p[2], 0);
  p = map(0.25f, 0.25f - 0.03f);  // beside the tip: the map
  EXPECT_NEAR(p[0], 128, 2);
  // Without a map picture there is no map.
  track_map_texture = 0;
  hud_frame g(640, 480, 0, 0, 0);
  draw_hud(0);
  g.read();
  EXPECT_EQ(g.at_eye(W - s + 0.75f * s, H - 0.75f * s)[1], 0);
  terrain_free(&terrain_record);
  terrain_record = saved;
}

TEST_F(hud, EmptySlotDrawsNothing) {
  hud_frame f(64, 64, 0, 0, 0);
  hud_text_log log(64);
  draw_hud(5);
  draw_hud(-1);
  draw_hud(40);
  f.read();
  EXPECT_TRUE(log.texts.empty());
  for (int y = 0; y < 64; y += 7)
    for (int x = 0; x < 64; x += 7) EXPECT_EQ(f.at(x, y)[0] + f.at(x, y)[1] + f.at(x, y)[2], 0);
}

}  // namespace
