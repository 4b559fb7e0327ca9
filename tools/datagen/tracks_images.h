// Small image and mesh writers of the track data: binary PPM, RGBA PNG (libpng) and
// the box meshes of the ".ym" text format, plus the procedural pictures of the
// default track (ground tiles, roost, trees, start gate, hay bales), and the sky.
#pragma once

#include <string>
#include <vector>

bool write_ppm_file(const std::string& path, int w, int h, const std::vector<unsigned char>& rgb);
bool write_png_rgba_file(const std::string& path, int w, int h, const std::vector<unsigned char>& rgba);

struct box {
  float x0, y0, z0, x1, y1, z1;
};
// A one-part YM1 model of axis-aligned boxes, each face with its own normal.
bool write_box_model(const std::string& path, const std::vector<box>& boxes);

// Deterministic value noise in 0..1: one value per lattice point, and smoothly
// interpolated between the points.
float texture_noise(int x, int y, int seed);
float smooth_noise(float x, float y, int seed);
// Ground pictures: 0 dirt, 1 grass; a transition mixes them by corner mask (bit 0
// +x+z, bit 1 -x+z, bit 2 +x-z, bit 3 -x-z; a set bit is grass).
std::vector<unsigned char> ground_picture(int size, int mask);

// The sky (sky.cpp): the colour seen in a direction (any length), the direction of
// texture coordinates (s, t) on sky box face 0..4 (north, east, south, west, up) and
// on the polar environment map, and the six sky pictures written into root.
void sky_colour(const float dir[3], unsigned char rgb[3]);
void sky_face_direction(int face, float s, float t, float dir[3]);
void sky_env_direction(float s, float t, float dir[3]);
bool write_sky_files(const std::string& root);
