// The engine and drivetrain: a rotating inertia driven by the model's torque curves,
// coupled to the rear wheel through a clutch modelled as a torsional spring-damper
// between the engine's angle (scaled by the overall ratio) and the rear axle's angle;
// automatic shifting and the two brakes as velocity motors on the axle hinges. The
// force step runs bike_drivetrain_step once per tick; the HUD and the engine sound
// read bike_get_rpm and bike_engine_torque.
#pragma once

struct bike;

// Engine speed in rpm.
float bike_get_rpm(const bike* b);
// Engine torque (ft lbf) at the current rpm and throttle, with the Stop Wheelies cut.
float bike_engine_torque(const bike* b);
// Overall ratio of the current gear: engine turns per rear-wheel turn.
float bike_overall_ratio(const bike* b);
// One tick of shifting, engine, clutch and brakes.
void bike_drivetrain_step(bike* b);
