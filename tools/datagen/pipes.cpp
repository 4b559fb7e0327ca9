// Engine pipe files of the data generator: "default125.pipeinfo" (the two-stroke
// default) and "default250f.pipeinfo" (the four-stroke default), written at the top of
// the data folder where the engine sound looks for "@default125.pipeinfo" and
// "@default250f.pipeinfo". Tuned on the spectrum of captured engine sound:
// - four-stroke: a long pipe that reflects with inverted sign (the open end) plus a
//   weaker short header reflection; the firing comb at rpm / 120 with most of its
//   energy low (about 70 % below 300 Hz at 6000 rpm): a deep thump;
// - two-stroke: an expansion chamber, whose converging cone returns the pulse with the
//   same sign (taps 0-11, 1.75 ft down to 1.45 ft) and whose diverging cone returns it
//   inverted (taps 12-15, around 1 ft); the firing comb at rpm / 60 with its energy
//   pushed up (spectral centroid about 550 Hz at 12000 rpm): a bright, buzzing ring.
#include <cstdio>
#include <string>

#include "datagen.h"

namespace {

const char four_stroke[] =
    "# Four-stroke 250: long pipe with an open end, short header reflection.\n"
    "# pipe <length ft> <second length ft> <gain> <first tap> <last tap>\n"
    "pipe 5.5 1.2 -0.75 0 11\n"
    "pipe 2.5 0.5 -0.15 12 15\n";

const char two_stroke[] =
    "# Two-stroke 125: expansion chamber, converging cone then diverging cone.\n"
    "# pipe <length ft> <second length ft> <gain> <first tap> <last tap>\n"
    "pipe 1.75 0.3 0.55 0 11\n"
    "pipe 1.0 0.4 -0.25 12 15\n";

int write_text(const std::string& path, const char* text) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) {
    fprintf(stderr, "kelvane-datagen: cannot write %s\n", path.c_str());
    return 0;
  }
  std::string s = text;
  bool ok = fwrite(s.data(), 1, s.size(), f) == s.size();
  ok = fclose(f) == 0 && ok;
  return ok ? 1 : 0;
}

}  // namespace

int datagen_pipes(const char* out_dir) {
  std::string dir = out_dir;
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return write_text(dir + "default250f.pipeinfo", four_stroke) &&
         write_text(dir + "default125.pipeinfo", two_stroke);
}
