// Functions of the force step and the rider pose that the state frame calls, declared
// here until their own headers are in the tree.
#pragma once

struct bike;

// The two feet in world coordinates (weights optional, null when not wanted).
void rider_feet_positions(const bike* b, float left[3], float right[3], float* left_weight,
                          float* right_weight);
// One tick of the loose feet of a thrown rider and the dab's decay.
void bike_step_loose_feet(bike* b);
