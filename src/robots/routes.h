// Line analysis and route choice: pruning crowded first-lap sections after a load, the
// cost of a line for a skill type, whether one line continues another, and the dynamic
// programme over chains of lines that plans line_routes and that the robot driver runs
// when it picks its next line.
#pragma once

struct line_slot;

constexpr int route_no_chain = 100000000;
constexpr int route_no_slot = 45;  // back-pointer value for "no chain"

// Cost in ticks of a slot for skill type 0..2, any other type being exploration.
int lines_slot_cost(const line_slot* slot, int type);
// Centre of the circle through three points (x, y, z) in the ground plane; y is a's.
void circumcentre_xz(const float* p1, const float* p2, const float* p3, float* out);
// 1 when slot j of the next section continues slot i of this one.
int line_link(const line_slot* i, const line_slot* j);
// Bytes of back-pointer tables for n section steps (45 x 45 each).
int lines_back_size(int n);
// The programme over sections a .. a+n-1 (wrapped): D[j][i] the cheapest chain from
// slot j of section a to slot i of section a+n (that slot's own cost not included);
// back holds n-1 tables of 45 x 45 bytes (at least lines_back_size(n) bytes).
void lines_route_costs(unsigned char* back, int D[45][45], int a, int n, int type);
// Plans one skill type into routes (F + N entries).
void lines_plan_routes(int* routes, int type);
