// The rider's drawn pose, computed from the bike's bodies: the feet on the pegs or
// reaching for the ground (also the seed of the loose feet when the rider is thrown
// off), knees and elbows by a two-bone solver, the nine skinning bones of the rider
// body mesh, the helmet's frame, and the display pose that tips the rider back when
// his chest comes close to the handlebar. Bike drawing calls these every frame; the
// crash code calls rider_feet_positions. Nothing here changes the simulation, and
// everything is single precision.
#pragma once

struct bike;

// The nine bones, in the order of the model's pose table.
enum rider_bone_index {
  rider_bone_left_forearm,
  rider_bone_right_forearm,
  rider_bone_left_upper_arm,
  rider_bone_right_upper_arm,
  rider_bone_left_shin,
  rider_bone_right_shin,
  rider_bone_left_thigh,
  rider_bone_right_thigh,
  rider_bone_torso,
  rider_bone_count
};

// A bone: its pivot in world coordinates and the world directions of the pose table's
// x, y and z axes (axes[0..2], axes[3..5], axes[6..8]). A rest-pose mesh point p moves
// to pivot + (p - rest pivot).x * x axis + (p - rest pivot).y * y axis + (...).z * z axis.
struct rider_bone {
  float pivot[3];
  float axes[9];
};

// The two feet in world coordinates; the optional weights (null when not wanted) tell
// the leg pose how far each foot is planted (0 on the peg, 1 on the ground or loose).
void rider_feet_positions(const bike* b, float left[3], float right[3], float* left_weight,
                          float* right_weight);
// The middle joint of a limb from root a (first length l1) to end b (second length
// l2), bent toward hint. The limb never stretches beyond 95 % of its length; a zero
// reach or a hint on the limb's line still gives a finite joint.
void two_bone_ik(const float a[3], float l1, const float b[3], float l2, const float hint[3],
                 float joint[3]);
// Bones 0 to 3 (forearms and upper arms).
void arm_pose(const bike* b, rider_bone bones[rider_bone_count]);
// Bones 4 to 7 (shins and thighs).
void leg_pose(const bike* b, rider_bone bones[rider_bone_count]);
// Bone 8, the torso.
void torso_pose(const bike* b, rider_bone* bone);
// Helmet position (world) and rotation (row by row; its columns are the helmet's x,
// y and z axes in world coordinates).
void head_pose(const bike* b, float position[3], float rotation[9]);
// The pose the rider body is drawn in: position and rotation (row by row, body to
// world, the layout of ODE's rotation). 0 when it is the simulated pose (the outputs
// then hold that pose), 1 when the rider is tipped back.
int rider_display_pose(const bike* b, float position[3], float rotation[9]);
