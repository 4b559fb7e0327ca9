#!/usr/bin/env python3
"""Coverage of each fuzz target's own reader functions after a run.

    tests/fuzz/coverage.py <fuzz build folder> [target...]
    tests/fuzz/coverage.py --lines <coverage build folder> <fuzz build folder> [target...]

The first form replays each target's corpus and seeds once (-runs=0
-print_coverage=1) and adds up the edges libFuzzer reports for the functions that make
up that target's reader (the table below: source file and function names); the edges
include the sanitizers' report branches, which never run, so the figure stays well
under 100 %. The second form replays the same inputs through the targets of a build
configured with -fprofile-instr-generate -fcoverage-mapping and reports, through
llvm-cov export, the code regions of the reader's functions that ran. One line per
target: functions reached of the reader's functions, then what was covered.
"""
import os
import re
import subprocess
import sys

IMAGE_STREAM = "read_rgb_image|read_ppm|read_netpbm|read_y_image|read_pgm|read_header_int|" \
               "skip_space_and_comments|read_exact|image_read_token|image_size_ok"
TILE_COMMON = "parse_tile_name|find_tile|tile_short_name|compute_tile_codes|load_track_texture"

# target: [(source file, function names), ...]
READERS = {
    "archive": [("search.cpp", "build_roots|name_is_safe|has_dotdot_segment|add_row|scan_folder|read_dir_line|"
                               "read_archive|row_less|file_index_build|list_files|open_name"),
                ("stream.cpp", "stream_attach_member|fill_record|stream_open|stream_read")],
    "gzip": [("stream.cpp", "gzip_begin|gzip_read|fill_record|stream_attach_plain|stream_open|stream_read|"
                            "stream_getc|stream_gets|stream_unget")],
    "stream_scanf": [("stream_format.cpp", "is_space|peek|take|skip_space|take_sign|digit_value|power_of_ten|"
                                           "store_int|scan|stream_scanf")],
    "config": [("config.cpp", "config_scan_float|config_scan_int|scan_axis_range|parse_control_binding|"
                              "apply_stability|drop_control_characters|config_read_line|load_config")],
    "terrain_hf": [("terrain.cpp", "terrain_load|read_heights")],
    "terrain_png": [("terrain.cpp", "read_heights"), ("image_png.cpp", "png_begin_read|png_read_header|"
                                                                       "png_stream_read|png_size_ok|read_png_gray16")],
    "terrain_shading": [("terrain.cpp", "load_shading"), ("image.cpp", IMAGE_STREAM)],
    "terrain_shading_ppm": [("terrain.cpp", "load_shading"), ("image.cpp", IMAGE_STREAM)],
    "terrain_shadows": [("terrain.cpp", "load_shadows"), ("image.cpp", IMAGE_STREAM)],
    "terrain_tileinfo": [("ground_tiles.cpp", "load_tileinfo|is_separator|roost_number|clamp_byte|clamp_fade|"
                                              "parse_roost_word|parse_roost|sort_points|finite_all|" + TILE_COMMON)],
    "terrain_texturelist": [("ground_tiles.cpp", "load_texturelist|" + TILE_COMMON)],
    "terrain_tilemap": [("terrain.cpp", "load_tilemap")],
    "terrain_decals": [("terrain.cpp", "load_decals")],
    "timing_gates": [("timing_gates.cpp", "finite4|read_lap|load_timing_gates")],
    "statues": [("track_objects.cpp", "load_statues|add_statue|checked_name|find_map|finite_n")],
    "billboards": [("track_objects.cpp", "load_billboards|add_billboard|checked_name|hex_digit|finite_n")],
    "flaggers": [("track_objects.cpp", "load_flaggers|flagger_texture|add_billboard|checked_name|finite_n")],
    "lighting": [("lighting.cpp", "sky_texture|read_vector|load_lighting")],
    "desc": [("track.cpp", "read_long_name|collect_tracks|track_file_name_ok")],
    "shape": [("shape.cpp", "shape_read|read_float|shape_allocate|shape_size|shape_load|shape_instance|"
                            "cache_append")],
    "mesh": [("mesh.cpp", "build_part|read_part_body|finish_part|read_ym_part|parse_decimal|insert_level|"
                          "attach_levels|read_ym|load_model|normalise3|compute_tangents")],
    "image": [("image.cpp", IMAGE_STREAM + "|read_rgba_image")],
    "png": [("image_png.cpp", "png_begin_read|png_read_header|png_read_rows|png_stream_read|collect_markers|"
                              "read_png_mipmaps|read_png_gray16|png_size_ok|png_job_free|png_log_error")],
    "seq": [("texture.cpp", "read_anim|seq_frame_name_ok|anim_free|load_texture|animate_textures")],
    "pipe": [("engine_sound.cpp", "engine_pipe_load|parse_pipe_statement|pipe_set_taps|tap_delay")],
    "lines": [("line_files.cpp", "clamp_int|clamp_statistics|read_point|point_finite|lines_read_slot|"
                                 "lines_read_stream")],
    "demo": [("demo.cpp", "read_line|field_or_none|demo_read_header|demo_clean_field|demo_frame_size"),
             ("state_frame.cpp", "bike_unpack_state")],
    "series": [("series.cpp", "read_name|read_int|read_table|skill_from_name|read_line|ends_with|series_read|"
                              "series_read_standings|series_compute_round_ranks")],
    "edinfo": [("gradients.cpp", "keyword|edinfo_read|gradient_new|gradient_add_point|insert_point|grow")],
    "protocol": [("protocol.cpp", "proto_get_int|proto_min_length|valid|copy_part|keep_safe_name|proto_parse_\\w+")],
    "client": [("client.cpp", "handle_\\w+|take_race|process_reliable|apply_gate_events|receive_one|client_receive"),
               ("socket.cpp", "net_receive|net_address_equal")],
}

FUNC = re.compile(r"^(COVERED|UNCOVERED)_FUNC: hits: (\d+) edges: (\d+)/(\d+) (.*) (\S+):\d+$")


def measure(fuzz, name):
    readers = READERS.get(name)
    if not readers:
        return None
    exe = os.path.join(fuzz, "fuzz_" + name)
    dirs = [d for d in (os.path.join(fuzz, "corpus", name), os.path.join(fuzz, "seeds", name)) if os.path.isdir(d)]
    out = subprocess.run([exe, "-runs=0", "-print_coverage=1", "-rss_limit_mb=3072"] + dirs,
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace").stdout
    seen = {}
    for line in out.splitlines():
        m = FUNC.match(line)
        if not m:
            continue
        _, hits, covered, total, signature, path = m.groups()
        base = os.path.basename(path)
        for file, names in readers:
            if base == file and re.search(r"(^|::)(" + names + r")\(", signature):
                seen[(base, signature)] = (int(hits) > 0, int(covered), int(total))
    funcs = len(seen)
    reached = sum(1 for r, _, _ in seen.values() if r)
    covered = sum(c for _, c, _ in seen.values())
    total = sum(t for _, _, t in seen.values())
    return funcs, reached, covered, total


def tool(name):
    for candidate in (name, name + "-14"):
        if subprocess.run(["sh", "-c", "command -v " + candidate], stdout=subprocess.DEVNULL).returncode == 0:
            return candidate
    sys.exit(name + " not found (Debian package llvm)")




def measure_lines(cov, fuzz, name, work):
    readers = READERS.get(name)
    if not readers:
        return None
    exe = os.path.join(cov, "fuzz", "fuzz_" + name)
    dirs = [d for d in (os.path.join(fuzz, "corpus", name), os.path.join(fuzz, "seeds", name)) if os.path.isdir(d)]
    raw = os.path.join(work, name + ".profraw")
    data = os.path.join(work, name + ".profdata")
    env = dict(os.environ, LLVM_PROFILE_FILE=raw)
    subprocess.run([exe, "-runs=0", "-rss_limit_mb=3072"] + dirs, env=env, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    subprocess.run([tool("llvm-profdata"), "merge", "-sparse", raw, "-o", data], check=True)
    exported = subprocess.run([tool("llvm-cov"), "export", os.path.abspath(exe), "-instr-profile=" + data],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, errors="replace").stdout
    import json
    functions = json.loads(exported)["data"][0]["functions"]
    wanted = [f for f in functions if any(os.path.basename(p) == file for p in f["filenames"] for file, _ in readers)]
    names = subprocess.run(["c++filt"], input="\n".join(f["name"].split(":")[-1] for f in wanted), stdout=subprocess.PIPE,
                           text=True).stdout.splitlines()
    seen = {}
    for f, signature in zip(wanted, names):
        base = os.path.basename(f["filenames"][0])
        for file, pattern in readers:
            if base == file and re.search(r"(^|::)(" + pattern + r")\(", signature):
                # Code regions (kind 0): line start, column, line end, column, count, file, ...
                code = [r for r in f["regions"] if r[7] == 0 and r[5] == 0]
                region_miss = sum(1 for r in code if r[4] == 0)
                seen[(base, signature)] = (len(code), region_miss)
    funcs = len(seen)
    reached = sum(1 for r, rm in seen.values() if rm < r)
    regions = sum(v[0] for v in seen.values())
    regions_hit = sum(v[0] - v[1] for v in seen.values())
    return funcs, reached, regions_hit, regions


SOURCE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))


def readers_paths(readers):
    for file, names in readers:
        for root in ("src/files", "src/game", "src/track", "src/render", "src/bike", "src/robots", "src/editor",
                     "src/net"):
            if os.path.exists(os.path.join(SOURCE, root, file)):
                yield os.path.join(root, file), names


def main_lines(cov, fuzz_build, targets):
    import tempfile
    fuzz = os.path.join(fuzz_build, "fuzz")
    work = tempfile.mkdtemp(prefix="kv-fuzz-cov-")
    print("%-22s %10s %18s" % ("target", "functions", "regions"))
    for name in targets or sorted(READERS):
        r = measure_lines(cov, fuzz, name, work)
        if not r:
            continue
        funcs, reached, rh, rt = r
        print("%-22s %4d/%-5d %6d/%-5d %4.0f%%" % (name, reached, funcs, rh, rt, 100.0 * rh / rt if rt else 0))


def main():
    if len(sys.argv) > 3 and sys.argv[1] == "--lines":
        return main_lines(sys.argv[2], sys.argv[3], sys.argv[4:])
    fuzz = os.path.join(sys.argv[1], "fuzz")
    targets = sys.argv[2:] or sorted(READERS)
    print("%-22s %12s %16s" % ("target", "functions", "edges"))
    for name in targets:
        r = measure(fuzz, name)
        if not r:
            print("%-22s %12s" % (name, "-"))
            continue
        funcs, reached, covered, total = r
        pct = 100.0 * covered / total if total else 0.0
        print("%-22s %5d/%-6d %7d/%-5d %5.1f%%" % (name, reached, funcs, covered, total, pct))


if __name__ == "__main__":
    main()
