// kv_fuzz_seeds <out> <data> <archive>: writes the seed corpus of every fuzz target
// into <out>/<target>/ from the generated data set (<data>, read through the stream
// layer so that ".gz" files come inflated), the shipped archive, the standard test
// track and messages built with the game's and the test server's own writers.
#include <unistd.h>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bike/state_frame.h"
#include "files/stream.h"
#include "fuzz_support.h"
#include "game/config.h"
#include "net/protocol.h"
#include "support/frames_bike.h"
#include "support/files_roots.h"
#include "support/net_fake_server.h"

namespace fs = std::filesystem;

namespace {

std::string out_dir;
int seed_count = 0;

void seed(const std::string& target, const std::string& bytes) {
  const std::string dir = out_dir + "/" + target;
  fs::create_directories(dir);
  char name[32];
  snprintf(name, sizeof name, "/seed-%04d", seed_count++);
  files_write(dir + name, bytes);
}

// A plain or gzip-compressed file's bytes ("" when missing), inflated.
std::string read_inflated(const std::string& path) {
  std::string p = path;
  if (p.size() > 3 && p.compare(p.size() - 3, 3, ".gz") == 0) p.resize(p.size() - 3);
  stream* s = stream_open(p.c_str(), "rb");
  if (!s) return "";
  std::string out;
  char buffer[65536];
  int n;
  while ((n = stream_read(s, buffer, sizeof buffer)) > 0) out.append(buffer, (size_t)n);
  stream_close(s);
  return out;
}

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Every file below dir whose name ends with one of the tails and whose inflated size
// is at most max_bytes, as seeds of target (at most limit of them).
void seed_files(const std::string& target, const std::string& dir, const std::vector<std::string>& tails,
                size_t max_bytes, int limit = 40) {
  std::error_code ec;
  std::vector<std::string> paths;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    std::string p = it->path().string();
    for (const std::string& t : tails)
      if (ends_with(p, t) || ends_with(p, t + ".gz")) {
        paths.push_back(p);
        break;
      }
  }
  std::sort(paths.begin(), paths.end());
  int n = 0;
  for (const std::string& p : paths) {
    std::string bytes = read_inflated(p);
    if (bytes.empty() || bytes.size() > max_bytes) continue;
    seed(target, bytes);
    if (++n >= limit) break;
  }
}

std::string to_string(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: kv_fuzz_seeds <out> <data folder> <archive>\n");
    return 2;
  }
  out_dir = argv[1];
  const std::string data = argv[2], archive = argv[3];
  fuzz_init();
  fuzz_test_track("fz");
  const std::string track = fuzz_install() + "fz";
  const std::string shipped = data + "/duruvuzuri";

  // Archives: small ones of data files, and the first members of the shipped one.
  seed("archive", files_archive({{"a.txt", "hello\n1 2 3\n"}, {"b.gz", files_gzip("some text\n", 0x1e)}, {"c/d", "x"}}));
  seed("archive", files_archive({{"fz/desc", read_inflated(track + "/desc")},
                                 {"fz/statues", read_inflated(track + "/statues")},
                                 {"haybale.shp.gz", files_gzip(read_inflated(shipped + "/haybale.shp"))}}));
  {
    std::string whole = read_inflated(archive);
    size_t end = whole.find("\n-\n");
    if (end != std::string::npos) seed("archive", whole.substr(0, std::min(whole.size(), end + 3 + 4096)));
  }
  // gzip: members of the data set as they are stored, and written with every header field.
  {
    std::error_code ec;
    int n = 0;
    for (auto& e : fs::directory_iterator(data, ec)) {
      std::string p = e.path().string();
      if (!ends_with(p, ".gz") || fs::file_size(p, ec) > 16384) continue;
      seed("gzip", files_slurp(p));
      if (++n >= 20) break;
    }
    for (int flags : {0, 0x02, 0x04, 0x08, 0x10, 0x1e}) seed("gzip", files_gzip("line one\nline two\n", flags));
  }
  // stream_scanf: every text file of the test track under each format.
  for (const char* f : {"terrain.hf", "timing_gates", "statues", "billboards", "lighting", "tileinfo"}) {
    std::string text = read_inflated(track + "/" + f);
    if (text.size() > 4096) text.resize(4096);
    for (int k = 0; k < 19; k++) seed("stream_scanf", std::string(1, (char)k) + text);
  }
  // Config: the defaults as written, and a file of changed values.
  {
    save_config();
    std::string text = files_slurp(fuzz_home() + "config");
    seed("config", text);
    seed("config", "xres=1024\r\nlaps=75\nstability=0\nleveling=33\nbike=crf250\nname=Rider\nnumber=12\n"
                   "throttle_key=(0.500000,1.000000)Joystick1 Y\nserver_name_hist00=example\n");
  }
  // Terrain files: the test track's and the shipped track's (when small enough).
  seed("terrain_hf", read_inflated(track + "/terrain.hf"));
  seed("terrain_hf", "7 2 0 10\n");
  seed("terrain_hf", "11 012 0 0 1\n");
  seed_files("terrain_png", data, {"terrain.png", "map.png"}, 65536);
  seed("terrain_shading", read_inflated(track + "/shadingx2.ppm"));
  seed("terrain_shading_ppm", read_inflated(track + "/shadingx2.ppm"));
  seed("terrain_shadows", "P5\n257 257\n255\n" + std::string(257 * 257, '\x10'));
  seed("terrain_shadows", "P2\n2 2\n255\n0 1\n2 3\n");
  for (const char* f : {"tileinfo", "tilemap", "decals"}) {
    seed(std::string("terrain_") + f, read_inflated(track + "/" + f));
    seed(std::string("terrain_") + f, read_inflated(shipped + "/" + f));
  }
  seed("terrain_texturelist", "dirt.ppm\ngrass.ppm\ndirt-grass-0110.ppm\n");
  seed("terrain_decals", "[ 10 20 ] 0.5 4 1 @fz/mark.png\n[ 1 1 ] 0 1 1 null\n");
  // The other track files.
  for (const char* f : {"timing_gates", "statues", "billboards", "flaggers", "lighting", "desc"}) {
    seed(f, read_inflated(track + "/" + f));
    seed(f, read_inflated(shipped + "/" + f));
  }
  // Shapes, meshes, images, textures, pipes, lines, series.
  seed_files("shape", data, {".shp"}, 65536);
  seed_files("mesh", data, {".ym"}, 65536, 20);
  seed_files("image", data, {".ppm"}, 65536, 10);
  seed("image", "P3\n2 2\n15\n0 1 2 3 4 5 6 7 8 9 10 11\n");
  seed("image", "P5\n# comment\n2 2\n255\n\x01\x02\x03\x04");
  seed("image", std::string("Y6\n2 2\n") + std::string(12, '\x05'));
  seed("image", std::string("Y7\n2 1\n") + std::string(8, '\x07'));
  seed_files("png", data, {".png"}, 16384, 30);
  seed("seq", std::string("ANIM1\n2 2 8 1\n0 1\nY7\n2 2\n") + std::string(16, '\x11') + "Y7\n2 2\n" +
                  std::string(16, '\x22'));
  seed("seq", "ANIM1\n1 1 4 0\n0\nPNG @fz/frame.png\n");
  seed_files("seq", data, {".seq", "flag.png"}, 65536, 5);
  seed_files("pipe", data, {".pipeinfo"}, 65536);
  seed_files("lines", data, {"lines_novice"}, 1 << 20, 1);
  seed("lines", "ct03 4\n1\n");
  {
    std::error_code ec;
    for (auto& e : fs::directory_iterator(data, ec)) {
      std::string p = e.path().string();
      if (!ends_with(p, ".series")) continue;
      std::string text = read_inflated(p);
      seed("series", text);
      seed("series", text + "\n--\n1 2 3 4 5 6 7 8 9 10\n3 1 2\n");
    }
  }
  seed("edinfo", "add_gradient 10.500000 20.250000 30.125000 40.062500\nadd_point 1 0.000000 1.250000\n"
                 "add_point 0 3 2\n# note\nadd_gradient 1 2 3 4\n");
  // Demos: a header of two riders and frames of a bike at rest.
  {
    frames_world_open();
    bike* b = frames_bike_make("crf250(2009)");
    uint8_t frame[rider_state_frame_size];
    bike_pack_state(b, frame);
    std::string frames;
    for (int k = 0; k < 8; k++) frames.append((const char*)frame, sizeof frame);
    seed("demo", "QZ05 2 0 3 1792\nfz\ncrf250(2009)|@a.png|@b.png|@w.png|@h.png\n12\nkx125||||\n7\n" + frames);
    seed("demo", "QZ04 1 640 2 1800\nfz\nkx125\n1\n" + std::string(26 * 4, '\x40'));
    frames_bike_free(b);
  }
  // Server messages, for the parsers and the client.
  {
    uint8_t digest[20] = {};
    fs_state_record r{};
    r.w = 3 | (2 << 6);
    r.tick = 1000;
    const std::vector<std::vector<uint8_t>> messages = {
        fs_int_message(msg_accepted, {3, 1234, net_server_version}),
        fs_race(1, 0, 3, 1792, digest, "fz"),
        fs_text_message(msg_rider_info, 1, 3, "crf250(2009)|a|b|c|d\n12\nRider"),
        fs_text_message(msg_your_slot, 1, 3, "kx125\n7\nMe"),
        fs_int_message(msg_tick, {1, 2000, 1990}),
        fs_states(1, 2000, 1990, {r, r}),
        fs_int_message(msg_new_race, {2}),
        fs_reliable(1, rel_chat, {'h', 'i'}),
        fs_reliable(2, rel_gate, {1, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 100, 0, 0, 0}),
        fs_bytes("\x10Server says hello"),
        fs_int_message(msg_disconnected, {}),
    };
    std::string all;
    for (const auto& m : messages) {
      seed("protocol", to_string(m));
      seed("client", std::string(1, (char)(3 << 3)) + to_string(m));
      all += (all.empty() ? "" : "\n--\n") + to_string(m);
    }
    for (int state = 0; state < 8; state++) seed("client", std::string(1, (char)(state | (3 << 3))) + all);
  }
  printf("%d seeds written to %s\n", seed_count, out_dir.c_str());
  return 0;
}
