// Points series of the data generator: two championships on the default track,
// written at the top of the data folder where load_series finds every ".series" file.
// - "duruvuzuri_cup.series": "Duruvuzuri Cup", 9 amateur robots, three rounds of two
//   motos each; the second moto of a round awards the round points.
// - "duruvuzuri_pro.series": "Duruvuzuri Pro Series", 19 expert robots, four one-moto
//   rounds against the clock.
// Format: name, "<robots> <skill>", the robots' plate numbers, the event count, then
// per event its name, track folder, "<minutes> <laps>", 40 moto points and 40 round
// points (all 0 when the event ends no round).
#include <cstdio>
#include <string>
#include <vector>

#include "datagen.h"

namespace {

// Points for places 1..40: 25, 22, 20, 18, 16, 15, 14, ... 1, then nothing.
std::vector<int> place_points() {
  std::vector<int> p = {25, 22, 20, 18, 16};
  for (int v = 15; v >= 1; v--) p.push_back(v);
  p.resize(40, 0);
  return p;
}

void table(std::string& out, const std::vector<int>& points) {
  for (size_t i = 0; i < points.size(); i++) {
    out += std::to_string(points[i]);
    out += (i % 10 == 9) ? "\n" : " ";
  }
}

struct event_def {
  std::string name;
  int minutes, laps;
  bool ends_round;
};

std::string series_file(const char* name, const char* skill, const std::vector<int>& plates,
                        const std::vector<event_def>& events) {
  std::string out = std::string("\"") + name + "\"\n";
  out += std::to_string(plates.size()) + " " + skill + "\n";
  for (size_t i = 0; i < plates.size(); i++) out += std::to_string(plates[i]) + (i + 1 < plates.size() ? " " : "\n");
  out += std::to_string(events.size()) + "\n";
  const std::vector<int> points = place_points(), none(40, 0);
  for (const event_def& e : events) {
    out += "\n\"" + e.name + "\" duruvuzuri " + std::to_string(e.minutes) + " " + std::to_string(e.laps) + "\n";
    table(out, points);
    table(out, e.ends_round ? points : none);
  }
  return out;
}

int write_text(const std::string& path, const std::string& text) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) {
    fprintf(stderr, "kelvane-datagen: cannot write %s\n", path.c_str());
    return 0;
  }
  bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
  ok = fclose(f) == 0 && ok;
  if (!ok) fprintf(stderr, "kelvane-datagen: cannot write %s\n", path.c_str());
  return ok ? 1 : 0;
}

}  // namespace

int datagen_series(const char* out_dir) {
  std::string dir = out_dir;
  std::vector<event_def> cup;
  for (int round = 1; round <= 3; round++)
    for (int moto = 1; moto <= 2; moto++)
      cup.push_back({"Round " + std::to_string(round) + " Moto " + std::to_string(moto), 0, 3, moto == 2});
  std::vector<int> cup_plates;
  for (int k = 0; k < 9; k++) cup_plates.push_back(12 + 7 * k);

  std::vector<event_def> pro;
  for (int round = 1; round <= 4; round++) pro.push_back({"Round " + std::to_string(round), 10, 2, true});
  std::vector<int> pro_plates;
  for (int k = 0; k < 19; k++) pro_plates.push_back(2 + k);

  return write_text(dir + "duruvuzuri_cup.series", series_file("Duruvuzuri Cup", "Amateur", cup_plates, cup)) &&
         write_text(dir + "duruvuzuri_pro.series",
                    series_file("Duruvuzuri Pro Series", "Expert", pro_plates, pro));
}
