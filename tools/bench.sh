#!/usr/bin/env bash
# The speed figures of the game, from one run (`make bench`): a 40-robot race headless
# with the default thread count and with one thread, one robot alone, the physics per
# bike-tick, and frame times in an 800x600 window (software GL under Xvfb when there is
# no display) with one rider against the whole field, first person and chase camera.
# Every figure is a ratio measured in the same run: ticks per second against real time
# (128 ticks a second), and the field's frame time against the one-rider frame time,
# frames alternating. The two 40-robot races record their demos, which must be the
# same (the thread count never changes a race); their digests are printed. Nothing here
# is a test: the figures depend on the machine and its load, so compare them side by
# side, never against a fixed bound (tools/frame_compare.sh runs the frame figures of
# two builds in turn).
#
#   tools/bench.sh [BUILD]
#
# Environment: BENCH_TICKS (race ticks per run, default 6400: 50 s of race clock, the
# start included), BENCH_FRAMES (frame pairs per figure, default 60), BENCH_THREADS
# (the WOLK_OPTIONS text that pins one thread, default "[threads:1]").
set -u
BUILD=${1:-build}
TICKS=${BENCH_TICKS:-6400}
FRAMES=${BENCH_FRAMES:-60}
ONE_THREAD=${BENCH_THREADS:-[threads:1]}

for tool in race_runner bike_scenario frame_bench; do
  if [ ! -x "$BUILD/$tool" ]; then
    echo "bench: $BUILD/$tool is missing (build first: make build)" >&2
    exit 1
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QZ_HOME="$PWD/$BUILD/game"

# One race: prints "<ticks per second> <md5 of its demo>" (0 when the run failed; "none"
# for the demo unless a third argument asks for it to be recorded).
race() {
  local options=$1 robots=$2 record=${3:-} home tps demo
  home=$(mktemp -d -p "$work")
  XDG_DATA_HOME=$home WOLK_OPTIONS=$options "$BUILD/race_runner" --robots "$robots" --ticks "$TICKS" --nolearn --quiet \
    ${record:+--record} >"$home/out.txt" 2>&1
  tps=$(awk '/^ticks per second/ { print $4; found = 1 } END { if (!found) print 0 }' "$home/out.txt")
  demo=$(find "$home" -name '*.qzdemo' | head -n 1)
  echo "$tps $( [ -n "$demo" ] && md5sum "$demo" | cut -c1-32 || echo none)"
}

real_time() { awk -v t="$1" 'BEGIN { printf "%.2f", t / 128 }'; }

echo "Kelvane benchmark: $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) processors, load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "Races headless (race_runner, $TICKS ticks from the start gates; real time is 128 ticks/s):"
read -r many many_demo <<<"$(race "${WOLK_OPTIONS:-}" 40 record)"
read -r one one_demo <<<"$(race "$ONE_THREAD" 40 record)"
read -r alone _ <<<"$(race "$ONE_THREAD" 1)"
printf "  %-40s %6s ticks/s  %6sx real time\n" "40 robots, default threads" "$many" "$(real_time "$many")"
printf "  %-40s %6s ticks/s  %6sx real time\n" "40 robots, one thread $ONE_THREAD" "$one" "$(real_time "$one")"
printf "  %-40s %6s ticks/s  %6sx real time\n" "1 robot alone, one thread" "$alone" "$(real_time "$alone")"
awk -v a="$many" -v b="$one" 'BEGIN { if (b > 0) printf "  default threads against one thread: %.2fx\n", a / b }'
if [ "$many_demo" = "$one_demo" ] && [ "$many_demo" != none ]; then same="the same"; else same="DIFFERENT"; fi
echo "  demos of the two 40-robot races: $same (default threads $many_demo, one thread $one_demo)"
echo
echo "Physics alone (bike_scenario --bench, microseconds per bike-tick on the default track):"
XDG_DATA_HOME=$(mktemp -d -p "$work") WOLK_OPTIONS=$ONE_THREAD "$BUILD/bike_scenario" --bench 2>/dev/null |
  awk -F, 'NR > 1 { printf "  %2d bikes: %7.2f us per bike-tick (%.0fx real time per bike)\n", $1, $3, 1e6 / ($3 * 128) }'
echo
echo "Frames (frame_bench: clear, 3-D view, HUD, glFinish and swap; medians of $FRAMES alternating pairs):"
frame_bench=("$BUILD/frame_bench" --width 800 --height 600 --frames "$FRAMES")
if [ -n "${DISPLAY:-}" ]; then
  XDG_DATA_HOME=$(mktemp -d -p "$work") "${frame_bench[@]}" 2>&1 | sed 's/^/  /'
else
  XDG_DATA_HOME=$(mktemp -d -p "$work") LIBGL_ALWAYS_SOFTWARE=1 \
    xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "${frame_bench[@]}" 2>&1 | sed 's/^/  /'
fi
echo
echo "'start' views the rider on gate 1 with the gates up (the field beside it), 'race' the last"
echo "rider 8 s after the start (the field ahead); 'in view' counts the frames of bikes in the picture."
echo "'ratio' is the field's frame time over the one-rider frame time (wall clock, then processor"
echo "time of all the process's threads, the GL driver's included). 'game' is the processor time"
echo "of the game thread alone, which makes the GL calls: a software GL transforms and sets up the"
echo "triangles on it before its own threads fill in the pixels."
