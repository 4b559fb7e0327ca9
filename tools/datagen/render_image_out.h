// Image writers of the data generator: 8-bit PNG (gray, RGB, RGBA) through libpng,
// binary PPM, and the game's own "Y6"/"Y7" format (the game only reads it). All
// output is deterministic: no time chunk, fixed compression settings.
#pragma once

#include <string>
#include <vector>

// Writes width x height pixels of `channels` bytes (1, 3 or 4), rows top to bottom.
// An optional text is stored in a tEXt chunk (mip markers). true on success.
bool render_out_png(const std::string& path, int width, int height, int channels,
                    const std::vector<unsigned char>& pixels, const char* text = nullptr);
bool render_out_ppm(const std::string& path, int width, int height, const std::vector<unsigned char>& rgb);
// "Y6" (channels 3) or "Y7" (channels 4): each byte the difference from its
// prediction (left, above, or above + left - above-left clamped to 0..255).
std::string render_y_bytes(int channels, int width, int height, const std::vector<unsigned char>& pixels);
bool render_out_y_image(const std::string& path, int channels, int width, int height,
                        const std::vector<unsigned char>& pixels);
