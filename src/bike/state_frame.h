// The packed rider state frame: one bike at one tick in 39 bytes (version 5), enough to
// place all seven bodies and show the crash state, gear, dab, throttle and engine speed.
// The demo writer and reader, race restart, the race tick (bikes driven from outside),
// the rider state history and the network client call these.
//
// Layout of a version 5 frame (unsigned little-endian fields; a field of n bytes holding
// u reads back as the fraction u / (256^n - 1)); W is the terrain's side in feet and
// Ymin its lowest height:
//   0-8   frame x, y, z, 3 bytes each (x, z over 0..W; y over Ymin..Ymin + W)
//   9-16  frame quaternion w, x, y, z, 2 bytes each over -1..1
//   17    steering angle over -pi/4..pi/4
//   18    swingarm pivot angle over -swingarm travel..0
//   19    fork slider position over -fork travel..0
//   20-25 rider position minus frame position, 2 bytes each over -16..16 ft
//   26-33 rider quaternion as bytes 9-16
//   34-35 front and rear axle angles over -pi..pi
//   36    state: gear (bits 0-2), dab (bit 3), throttle x 15 (bits 4-7); while crashed
//         bits 0-2 hold 7 and bits 4-7 a count of the crash timer
//   37-38 engine rpm over 0..32768
// A version 4 frame (26 bytes, read only) has bytes 0-19 as above, then the rider's
// offset along the model's slide direction (1 byte), the two axle angles, the state
// byte and the rpm.
#pragma once

#include <cstdint>

struct bike;

constexpr int rider_state_frame_size = 39;     // version 5
constexpr int rider_state_frame_v4_size = 26;  // version 4, read only
constexpr int rider_state_version = 5;
constexpr int rider_state_crash_mark = 7;      // bits 0-2 of the state byte while crashed

// Writes the 39 version 5 bytes of the bike's current state. Every value is clamped
// to its field's range (NaN counts as the range's lower end) before it is quantised.
void bike_pack_state(const bike* b, uint8_t out[rider_state_frame_size]);

// Rebuilds the bike from a frame of the given version (4 or 5): the frame body, the
// other six bodies by the joints' decoded values, the rider, crash state, gear,
// throttle, dab and engine speed. steps = ticks since this bike's previously applied
// frame (0 = set no velocities). length must be the version's frame size (26 or 39).
// Returns 1 when applied; 0 for a null bike or frame, an unknown version or a wrong
// length, leaving the bike untouched.
int bike_unpack_state(bike* b, const uint8_t* frame, int length, int version, int steps);

// A field's read-back fraction u / (256^n - 1), single precision, and the inverse rule
// floor(clamp(fraction, 0, 1) * (256^n - 1)) (NaN gives 0). Shared with the history's
// interpolation so both quantise alike.
float state_field_read(const uint8_t* p, int n);
void state_field_write(uint8_t* p, int n, float fraction);
