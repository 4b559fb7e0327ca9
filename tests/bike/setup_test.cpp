// Bike setup: the defaults of a new bike, the setup setters and every unit conversion
// the setup menus rely on, against values worked out by hand, and the push of the
// player's settings into a bike.
#include <gtest/gtest.h>

#include <ode/ode.h>

#include <cmath>

#include "bike/bike.h"
#include "bike/bike_setup.h"
#include "support/bike_fixture.h"
#include "game/settings.h"

// Checks bike setup at three levels: the fields of a fresh fixture bike, the setters and unit
// conversions called directly, and bike_apply_setup, which reads the global setting objects and
// writes the results into a bike. Tests that need a bike make their own through bike_holder. The
// settings and client_arcade_not_allowed are shared by the whole process, so the two tests that go
// through bike_apply_setup also hold a settings_scope, which puts them back on exit. The last test
// gives the frame and the rider real ODE bodies and reads their masses back.
extern int client_arcade_not_allowed;

namespace {

// Owns one fixture bike and frees it when the scope ends, also when a failed ASSERT returns early
// from the test. Do not copy a holder: both copies would free the same bike.
struct bike_holder {
  bike* b;
  explicit bike_holder(const char* name) : b(bike_fixture_make(name)) {}
  ~bike_holder() { bike_fixture_free(b); }
};

}  // namespace

// Fields compared with EXPECT_EQ hold values a float represents exactly, such as 0.25 or 5000;
// quotients and decimal fractions need the few units of rounding EXPECT_FLOAT_EQ allows.
TEST(BikeSetupDefaults, EveryFieldOfANewBike) {
  bike_holder h("crf250(2009)");
  const bike* b = h.b;
  // Rear teeth over countershaft teeth, about 3.923 for this model.
  EXPECT_FLOAT_EQ(b->final_drive, 51.0f / 13.0f);
  EXPECT_FLOAT_EQ(b->fork_compression_damping, 60);
  EXPECT_FLOAT_EQ(b->fork_rebound_damping, 30);
  // Halfway between the model's softest and stiffest spring, about 604.77.
  EXPECT_FLOAT_EQ(b->fork_spring_rate, (510.696411f + 698.847717f) / 2);
  EXPECT_FLOAT_EQ(b->fork_preload, 0.0833333f / 2);
  EXPECT_FLOAT_EQ(b->fork_air_gap, 0.4166667f);  // the largest gap, oil level 0
  EXPECT_FLOAT_EQ(b->shock_compression_damping, 800);
  EXPECT_FLOAT_EQ(b->shock_rebound_damping, 600);
  EXPECT_FLOAT_EQ(b->shock_spring_rate, (2217.49756f + 4031.81396f) / 2);
  // Half of the full shock preload of 0.0275 ft, which the setter test reaches with a fraction of
  // 1.
  EXPECT_FLOAT_EQ(b->shock_preload, 0.01375f);
  EXPECT_EQ(b->rider_yspring, 0.5f);
  EXPECT_EQ(b->rider_ydamping, 0.5f);
  EXPECT_EQ(b->rider_zspring, 0.5f);
  EXPECT_EQ(b->rider_zdamping, 0.5f);
  EXPECT_EQ(b->leveling, 20);
  EXPECT_EQ(b->roll_damping, 60);
  // 45 degrees in radians.
  EXPECT_FLOAT_EQ(b->roll_limit_angle, 0.785398185f);
  EXPECT_EQ(b->roll_limit_factor, 10);
  EXPECT_EQ(b->steering_damping, 45);
  EXPECT_EQ(b->steering_strength, 75);
  EXPECT_EQ(b->max_steering_force, 400);
  EXPECT_EQ(b->direct_steering, 1);
  EXPECT_EQ(b->slow_damping_speed, 0);
  EXPECT_EQ(b->slow_damping_factor, 1);
  EXPECT_EQ(b->land_damping_falloff, 0.25f);
  EXPECT_EQ(b->land_damping_factor, 2);
  EXPECT_EQ(b->auto_clutch_rpms, 5000);
  EXPECT_EQ(b->brake_torque, 250);
  EXPECT_EQ(b->rear_brake_torque, 250);
  EXPECT_EQ(b->max_dab_speed, 30);
  // 0x0D is 0x01 + 0x04 + 0x08. The 0x04 bit is the one that "Front Only" keeps in the settings
  // test below.
  EXPECT_EQ(b->flags, 0x0D);  // front brake wheelie release and front antilock
}

// The setters are called repeatedly on one bike, so the expected values hold only if each call
// starts again from the model's base figures instead of from the field it wrote last. Out-of-range
// input is clamped, and NaN must come out as if 0 had been passed, never reaching a field.
TEST(BikeSetupSetters, SprocketsForkShockAndRider) {
  bike_holder h("crf250(2009)");
  bike* b = h.b;
  struct sprocket_case {
    float a, b, final_drive;
  };
  // Teeth added to the countershaft and to the rear sprocket, then the expected ratio. For {-12,
  // 0} the countershaft would have 13 - 12 = 1 tooth, counts as 3, and gives 51 / 3 = 17. For {0,
  // -60} the rear sum is -9 and also becomes 3.
  const sprocket_case sprockets[] = {
      {0, 0, 51.0f / 13.0f},
      {-2, 2, 53.0f / 11.0f},  // 4.818
      {-12, 0, 51.0f / 3.0f},  // a sum below 3 counts as 3
      {0, -60, 3.0f / 13.0f},
      {NAN, 1, 52.0f / 13.0f},
  };
  for (const sprocket_case& c : sprockets) {
    bike_set_sprockets(b, c.a, c.b);
    EXPECT_FLOAT_EQ(b->final_drive, c.final_drive) << c.a << ", " << c.b;
  }
  // Touches no bike: it ties the ratio written out as a quotient in the table to its decimal
  // figure.
  EXPECT_NEAR(53.0f / 11.0f, 4.818f, 0.001f);

  // Arguments are the compression and rebound factors, then spring rate, preload and oil level as
  // fractions of the model's range. The factors scale the base damping: 60 * 0.5 = 30 and 30 * 1.5
  // = 45.
  bike_set_fork_setup(b, 0.5f, 1.5f, 0.0f, 1.0f, 1.0f);
  EXPECT_FLOAT_EQ(b->fork_compression_damping, 30);
  EXPECT_FLOAT_EQ(b->fork_rebound_damping, 45);
  EXPECT_FLOAT_EQ(b->fork_spring_rate, 510.696411f);
  EXPECT_FLOAT_EQ(b->fork_preload, 0.0833333f);
  EXPECT_FLOAT_EQ(b->fork_air_gap, 0.25f);  // more oil, smaller gap
  // Damping factors are held to 0..2 and the fractions to 0..1, so 3 gives 60 * 2 = 120 and a
  // spring fraction of 2 gives the stiffest spring. The oil level of -1 becomes 0, which means the
  // largest air gap.
  bike_set_fork_setup(b, 3.0f, -1.0f, 2.0f, NAN, -1.0f);
  EXPECT_FLOAT_EQ(b->fork_compression_damping, 120);  // factor clamped to 2
  EXPECT_FLOAT_EQ(b->fork_rebound_damping, 0);
  EXPECT_FLOAT_EQ(b->fork_spring_rate, 698.847717f);
  EXPECT_FLOAT_EQ(b->fork_preload, 0);
  EXPECT_FLOAT_EQ(b->fork_air_gap, 0.4166667f);

  // Same order as the fork, without an oil level. A spring fraction of 0.25 lies a quarter of the
  // way up the range, about 2671.08.
  bike_set_shock_setup(b, 1.0f, 0.5f, 0.25f, 0.5f);
  EXPECT_FLOAT_EQ(b->shock_compression_damping, 800);
  EXPECT_FLOAT_EQ(b->shock_rebound_damping, 300);
  EXPECT_FLOAT_EQ(b->shock_spring_rate, 2217.49756f + 0.25f * (4031.81396f - 2217.49756f));
  EXPECT_FLOAT_EQ(b->shock_preload, 0.01375f);
  // NaN as a damping factor means no damping at all, not the default factor of 1. The 9s clamp to
  // factor 2 for rebound (600 * 2 = 1200) and to the top of the range for spring and preload.
  bike_set_shock_setup(b, NAN, 9, 9, 9);
  EXPECT_EQ(b->shock_compression_damping, 0);
  EXPECT_FLOAT_EQ(b->shock_rebound_damping, 1200);
  EXPECT_FLOAT_EQ(b->shock_spring_rate, 4031.81396f);
  EXPECT_FLOAT_EQ(b->shock_preload, 0.0275f);

  // Both rider setters take y before z, as fractions clamped to 0..1; the menu's percentages are
  // divided by 100 before they get here.
  bike_set_rider_springs(b, 1.5f, 0.25f);
  bike_set_rider_damping(b, NAN, -2.0f);
  EXPECT_EQ(b->rider_yspring, 1.0f);
  EXPECT_EQ(b->rider_zspring, 0.25f);
  EXPECT_EQ(b->rider_ydamping, 0.0f);
  EXPECT_EQ(b->rider_zdamping, 0.0f);
}

// The conversions take the same 0..1 fraction as the setters and return the figure in menu units,
// with the same clamping and the same treatment of NaN as 0.
TEST(BikeSetupUnits, MenuConversionsAgainstHandComputedValues) {
  const bike_model* m = bike_model_find("crf250(2009)");
  ASSERT_NE(m, nullptr);
  struct unit_case {
    const char* what;
    float (*fn)(const bike_model*, float);
    // The tolerance is set per row because the results differ in unit and size, from 0.38 kg/mm to
    // 127 mm.
    float v, expected, tolerance;
  };
  // From lbf/ft to kg/mm, multiply by 0.45359237 and divide by 304.8. The fork rate covers both
  // legs, so it is also halved: 510.696411 gives 0.76, or 0.38 per leg. The shock is a single
  // spring and is not halved. Full shock preload is 0.0275 ft * 304.8 = 8.382 mm.
  const unit_case cases[] = {
      // Fork spring: 510.696411 lbf/ft at 0 is 0.380 kg/mm per leg, 698.847717 at 1 is 0.520.
      {"fork spring 0", bike_model_fork_spring_kgmm, 0.0f, 0.380000f, 5e-6f},
      {"fork spring 1", bike_model_fork_spring_kgmm, 1.0f, 0.520000f, 5e-6f},
      {"fork spring 1/2", bike_model_fork_spring_kgmm, 0.5f, 0.450000f, 5e-6f},
      {"fork spring 2 (clamped)", bike_model_fork_spring_kgmm, 2.0f, 0.520000f, 5e-6f},
      {"fork spring NaN", bike_model_fork_spring_kgmm, NAN, 0.380000f, 5e-6f},
      // 1/12 ft of preload = 25.4 mm.
      {"fork preload 1", bike_model_fork_preload_mm, 1.0f, 25.4f, 1e-3f},
      {"fork preload 1/2", bike_model_fork_preload_mm, 0.5f, 12.7f, 1e-3f},
      // Air gap 5/12 ft = 127 mm at oil level 0, 1/4 ft = 76.2 mm at 1.
      {"oil level 0", bike_model_fork_oil_level_mm, 0.0f, 127.0f, 1e-3f},
      {"oil level 1", bike_model_fork_oil_level_mm, 1.0f, 76.2f, 1e-3f},
      // Shock: 2217.49756 lbf/ft = 3.3 kg/mm, 4031.81396 = 6.0 kg/mm.
      {"shock spring 0", bike_model_shock_spring_kgmm, 0.0f, 3.3f, 5e-5f},
      {"shock spring 1", bike_model_shock_spring_kgmm, 1.0f, 6.0f, 5e-5f},
      {"shock preload 1", bike_model_shock_preload_mm, 1.0f, 8.382f, 1e-3f},
      {"shock preload -1 (clamped)", bike_model_shock_preload_mm, -1.0f, 0.0f, 1e-6f},
  };
  for (const unit_case& c : cases) EXPECT_NEAR(c.fn(m, c.v), c.expected, c.tolerance) << c.what;
  EXPECT_EQ(bike_model_countershaft_teeth(m), 13.0f);
  EXPECT_EQ(bike_model_rear_sprocket_teeth(m), 51.0f);
  // A second model with other sprockets shows that the teeth are read from the model passed in.
  EXPECT_EQ(bike_model_countershaft_teeth(bike_model_find("rm125")), 12.0f);
  EXPECT_EQ(bike_model_rear_sprocket_teeth(bike_model_find("rm125")), 50.0f);

  // Settings conversions: degrees, mph and percentages.
  EXPECT_FLOAT_EQ((float)(45 * setup_degrees_to_radians), 0.785398185f);
  EXPECT_FLOAT_EQ((float)(180 * setup_degrees_to_radians), 3.14159274f);
  // One mph is 5280 / 3600 = 22 / 15 ft/s, so 15 mph is exactly 22.
  EXPECT_FLOAT_EQ(setup_mph_to_fps(20), 29.333334f);
  EXPECT_FLOAT_EQ(setup_mph_to_fps(15), 22.0f);
  EXPECT_FLOAT_EQ(setup_mph_to_fps(10), 14.666667f);
}

namespace {

// Puts the bike-setup settings at the given values for one test and back afterwards.
struct settings_scope {
  // Has room beyond the 28 sliders in use. A setting added to the list is saved and restored only
  // if the list's length and both loop bounds grow with it; the same goes for the choices and
  // their bound of 6.
  widget_slider saved[40];
  widget_choice saved_choices[8];
  // Points at the live settings. The position pairs them up: saved[i] holds the copy of
  // *sliders[i].
  widget_slider* sliders[28] = {
      &setting_leveling, &setting_roll_damping, &setting_roll_limit_angle, &setting_roll_limit_factor,
      &setting_steering_damping, &setting_steering_strength, &setting_max_steering_force,
      &setting_direct_steering, &setting_slow_damping_speed, &setting_slow_damping_factor,
      &setting_land_damping_falloff, &setting_land_damping_factor, &setting_auto_clutch_rpms,
      &setting_brake_torque, &setting_rear_brake_torque, &setting_max_dab_speed,
      &setting_front_sprocket_adjustment, &setting_rear_sprocket_adjustment,
      &setting_fork_compression_adjustment, &setting_fork_rebound_adjustment,
      &setting_fork_spring_rate_adjustment, &setting_fork_preload_adjustment,
      &setting_fork_oil_level_adjustment, &setting_shock_compression_adjustment,
      &setting_shock_rebound_adjustment, &setting_shock_spring_rate_adjustment,
      &setting_shock_preload_adjustment, &setting_rider_mass_distribution};
  widget_choice* choices[6] = {&setting_arcade, &setting_front_brake, &setting_rear_brake,
                               &setting_stop_wheelies, &setting_auto_shift, &setting_auto_dab};
  widget_slider saved_rider[4];
  widget_slider* rider[4] = {&setting_rider_yspring, &setting_rider_zspring, &setting_rider_ydamping,
                             &setting_rider_zdamping};
  // Only takes copies, of the whole widgets and not just their values. The test assigns its own
  // values afterwards.
  settings_scope() {
    for (int i = 0; i < 28; i++) saved[i] = *sliders[i];
    for (int i = 0; i < 6; i++) saved_choices[i] = *choices[i];
    for (int i = 0; i < 4; i++) saved_rider[i] = *rider[i];
  }
  // Runs after a failed assertion too, so later tests find the settings as they were. The arcade
  // ban is not saved but set to 0.
  ~settings_scope() {
    for (int i = 0; i < 28; i++) *sliders[i] = saved[i];
    for (int i = 0; i < 6; i++) *choices[i] = saved_choices[i];
    for (int i = 0; i < 4; i++) *rider[i] = saved_rider[i];
    client_arcade_not_allowed = 0;
  }
};

}  // namespace

// Changes no setting, so it depends on every earlier test having restored the defaults. The result
// is not the same as a new bike: the air gap is the middle one, 0.3333 ft, where a new bike has
// the largest.
TEST(BikeApplySetup, TheCatalogueDefaultsGiveTheModelsMiddleSetup) {
  settings_scope scope;
  bike_holder h("kx250f(2009)");
  bike* b = h.b;
  bike_apply_setup(b);
  EXPECT_FLOAT_EQ(b->fork_compression_damping, 60);  // 50 % = factor 1
  EXPECT_FLOAT_EQ(b->fork_rebound_damping, 30);
  EXPECT_FLOAT_EQ(b->shock_compression_damping, 800);
  EXPECT_FLOAT_EQ(b->shock_rebound_damping, 600);
  EXPECT_FLOAT_EQ(b->fork_spring_rate, (510.696411f + 698.847717f) / 2);
  EXPECT_FLOAT_EQ(b->fork_air_gap, (0.4166667f + 0.25f) / 2);
  EXPECT_FLOAT_EQ(b->shock_preload, 0.01375f);
  EXPECT_EQ(b->rider_yspring, 0.5f);
  EXPECT_EQ(b->rider_zdamping, 0.5f);
  EXPECT_FLOAT_EQ(b->final_drive, 48.0f / 13.0f);
  EXPECT_FLOAT_EQ(b->max_dab_speed, 29.333334f);  // 20 mph
  // Computed from the setting itself, so the check follows the catalogue if its default angle
  // changes.
  EXPECT_FLOAT_EQ(b->roll_limit_angle, (float)(setting_roll_limit_angle.value * setup_degrees_to_radians));
}

// Related settings get different values, such as 310 and 120 for the two brakes or 10, 20, 30 and
// 40 for the rider, so that a value passed to the wrong setter shows up.
TEST(BikeApplySetup, EachSettingReachesItsSetterConverted) {
  settings_scope scope;
  bike_holder h("crf250(2009)");
  bike* b = h.b;
  setting_leveling.value = 33;
  setting_roll_damping.value = 70;
  setting_roll_limit_angle.value = 180;  // pi, the setter's bound
  setting_roll_limit_factor.value = 32;
  setting_steering_damping.value = 12;
  setting_steering_strength.value = 80;
  setting_max_steering_force.value = 605;
  setting_direct_steering.value = 0.375;
  setting_slow_damping_speed.value = 40;
  setting_slow_damping_factor.value = 2.5;
  setting_land_damping_falloff.value = 0.125;
  setting_land_damping_factor.value = 1.75;
  setting_auto_clutch_rpms.value = 3200;
  setting_brake_torque.value = 310;
  setting_rear_brake_torque.value = 120;
  setting_max_dab_speed.value = 10;  // 14.67 ft/s, raised to the setter's 16
  setting_front_sprocket_adjustment.value = -2;
  setting_rear_sprocket_adjustment.value = 2;
  // A damping percentage becomes a factor of 0.5 + value / 100, so 0 to 100 covers 0.5 to 1.5,
  // narrower than the 0 to 2 the setter accepts.
  setting_fork_compression_adjustment.value = 0;    // factor 0.5
  setting_fork_rebound_adjustment.value = 100;      // factor 1.5
  // Spring rate, preload and oil level are plain fractions, value / 100, so 0 and 100 are the ends
  // of the model's range.
  setting_fork_spring_rate_adjustment.value = 100;
  setting_fork_preload_adjustment.value = 0;
  setting_fork_oil_level_adjustment.value = 100;
  setting_shock_compression_adjustment.value = 25;  // factor 0.75
  setting_shock_rebound_adjustment.value = 75;      // factor 1.25
  setting_shock_spring_rate_adjustment.value = 0;
  setting_shock_preload_adjustment.value = 100;
  setting_rider_yspring.value = 10;
  setting_rider_zspring.value = 20;
  setting_rider_ydamping.value = 30;
  setting_rider_zdamping.value = 40;
  setting_arcade.index = 1;
  setting_front_brake.index = 0;
  setting_rear_brake.index = 1;
  setting_stop_wheelies.index = 1;  // Yes: both bits
  setting_auto_shift.index = 1;
  setting_auto_dab.index = 0;
  bike_apply_setup(b);
  EXPECT_EQ(b->leveling, 33);
  EXPECT_EQ(b->roll_damping, 70);
  EXPECT_FLOAT_EQ(b->roll_limit_angle, 3.1415927f);
  EXPECT_EQ(b->roll_limit_factor, 32);
  EXPECT_EQ(b->steering_damping, 12);
  EXPECT_EQ(b->steering_strength, 80);
  EXPECT_EQ(b->max_steering_force, 605);
  EXPECT_EQ(b->direct_steering, 0.375f);
  EXPECT_EQ(b->slow_damping_speed, 40);
  EXPECT_EQ(b->slow_damping_factor, 2.5f);
  EXPECT_EQ(b->land_damping_falloff, 0.125f);
  EXPECT_EQ(b->land_damping_factor, 1.75f);
  EXPECT_EQ(b->auto_clutch_rpms, 3200);
  EXPECT_EQ(b->brake_torque, 310);
  EXPECT_EQ(b->rear_brake_torque, 120);
  EXPECT_EQ(b->max_dab_speed, 16);
  EXPECT_FLOAT_EQ(b->final_drive, 53.0f / 11.0f);
  EXPECT_FLOAT_EQ(b->fork_compression_damping, 30);
  EXPECT_FLOAT_EQ(b->fork_rebound_damping, 45);
  EXPECT_FLOAT_EQ(b->fork_spring_rate, 698.847717f);
  EXPECT_FLOAT_EQ(b->fork_preload, 0);
  EXPECT_FLOAT_EQ(b->fork_air_gap, 0.25f);
  // 800 * 0.75, and below it 600 * 1.25.
  EXPECT_FLOAT_EQ(b->shock_compression_damping, 600);
  EXPECT_FLOAT_EQ(b->shock_rebound_damping, 750);
  EXPECT_FLOAT_EQ(b->shock_spring_rate, 2217.49756f);
  EXPECT_FLOAT_EQ(b->shock_preload, 0.0275f);
  EXPECT_FLOAT_EQ(b->rider_yspring, 0.1f);
  EXPECT_FLOAT_EQ(b->rider_zspring, 0.2f);
  EXPECT_FLOAT_EQ(b->rider_ydamping, 0.3f);
  EXPECT_FLOAT_EQ(b->rider_zdamping, 0.4f);
  EXPECT_EQ(b->flags, 0x01 | 0x06 | 0x10 | 0x20 | 0x80);

  // Index 2 keeps 0x04 of the two wheelie bits and drops 0x02.
  setting_stop_wheelies.index = 2;  // Front Only
  setting_roll_limit_angle.value = 45;
  setting_max_dab_speed.value = 20;
  client_arcade_not_allowed = 1;  // the server's ban wins over "Yes"
  // Applied to the same bike again, so bits set by the first call must be cleared: 0x02 goes with
  // "Front Only", and 0x80 goes because of the ban although setting_arcade still has index 1.
  bike_apply_setup(b);
  EXPECT_EQ(b->flags, 0x01 | 0x04 | 0x10 | 0x20);
  EXPECT_FLOAT_EQ(b->roll_limit_angle, 0.785398185f);
  EXPECT_FLOAT_EQ(b->max_dab_speed, 29.333334f);
}

// The share is the part of the model's rider mass that stays on the rider's body; the rest is
// added to the frame.
TEST(BikeRiderMass, DistributionMovesMassBetweenFrameAndRiderKeepingTheTotal) {
  // ODE must be initialised before a world or body is created.
  dInitODE2(0);
  dWorldID world = dWorldCreate();
  bike_holder h("crf250(2009)");
  bike* b = h.b;
  b->bodies[bike_body_frame] = dBodyCreate(world);
  b->bodies[bike_body_rider] = dBodyCreate(world);
  struct split_case {
    float share, frame, rider;
  };
  // Every row is expected from the model's masses, not from what the previous row left on the
  // bodies.
  const float fm = b->model.frame_mass, rm = b->model.rider_mass;
  // A share of 0.33 leaves 33 % of rm on the rider and moves 67 % to the frame. Zero is raised to
  // 0.05, because ODE needs a positive mass.
  const split_case cases[] = {
      {1.0f / 3.0f, fm + rm * 2 / 3, rm / 3},
      {0.5f, fm + rm / 2, rm / 2},
      {0.33f, fm + rm * 0.67f, rm * 0.33f},
      {NAN, fm + rm * 2 / 3, rm / 3},  // never NaN into ODE: the creation split
      {0.0f, fm + rm * 0.95f, rm * 0.05f},  // a body never loses all its mass
  };
  for (const split_case& c : cases) {
    SCOPED_TRACE(c.share);
    bike_set_rider_mass_distribution(b, c.share);
    dMass frame, rider;
    dBodyGetMass(b->bodies[bike_body_frame], &frame);
    dBodyGetMass(b->bodies[bike_body_rider], &rider);
    EXPECT_NEAR(frame.mass, c.frame, 1e-5);
    EXPECT_NEAR(rider.mass, c.rider, 1e-5);
    EXPECT_NEAR(frame.mass + rider.mass, fm + rm, 1e-5);
    // The frame keeps its box inertia: I_xx = m (y^2 + z^2) / 12.
    double y = b->model.frame_box[1], z = b->model.frame_box[2];
    // The formula takes full side lengths, not half extents. Using the mass just read back checks
    // that the inertia was scaled together with it.
    EXPECT_NEAR(frame.I[0], frame.mass * (y * y + z * z) / 12.0, 1e-4);
    // A solid sphere has I = 2/5 m r^2, with r = 1.
    EXPECT_NEAR(rider.I[0], 0.4 * rider.mass, 1e-5);  // sphere of radius 1
  }
  // Taken down in reverse order: bodies, world, then ODE itself.
  dBodyDestroy(b->bodies[bike_body_frame]);
  dBodyDestroy(b->bodies[bike_body_rider]);
  dWorldDestroy(world);
  dCloseODE();
}
