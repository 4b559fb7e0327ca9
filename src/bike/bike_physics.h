// The bike's force step: one tick (1/128 s) of everything a bike does to itself, run
// by the race tick after the world step for every occupied slot: the crash test and
// the thrown rider's tethers, back-up and stop assists, the rider's springs on the
// frame, fork and shock, steering, engine and brakes, the dab and the loose feet.
// Forces set here act in the next world step; every joint made here goes into
// contact_group.
#pragma once

struct bike;

// One tick; running = 0 (bikes driven from outside) only clears the bodies' force
// and torque accumulators.
void bike_physics_step(bike* b, int running);
// Throws the rider off when he moves too fast relative to the frame or takes too hard
// a shock (only while riding, and not while the blame timer is negative).
void bike_crash_test(bike* b);
// Pulls the thrown rider back onto the seat as the crash timer runs down.
void bike_crash_tethers(bike* b);
// The dab amount's decay and the thrown rider's loose feet.
void bike_step_loose_feet(bike* b);
