#!/usr/bin/env bash
# Frame figures of two builds side by side: runs the frame_bench of each build in turn,
# ROUNDS times, so that both see the same load on the machine, and prints per view and
# build the medians over the rounds of frame_bench's frame times (one rider alone and
# the whole field) and of their ratios, wall clock and processor time. A display must be
# set (software GL under Xvfb: `Xvfb :77 -screen 0 1280x1024x24 &` and DISPLAY=:77).
#
#   tools/frame_compare.sh BUILD_A BUILD_B [ROUNDS]
#
# Environment: FRAMES (frame pairs per figure, default 60), SHADERS (1 or 0, default
# 1), CPUS (a taskset list to pin every run to, e.g. 12-14; default none).
set -u
if [ $# -lt 2 ]; then
  echo "usage: tools/frame_compare.sh BUILD_A BUILD_B [ROUNDS]" >&2
  exit 2
fi
builds=("$1" "$2")
rounds=${3:-4}
for b in "${builds[@]}"; do
  if [ ! -x "$b/frame_bench" ]; then
    echo "frame_compare: $b/frame_bench is missing" >&2
    exit 1
  fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pin=()
[ -n "${CPUS:-}" ] && pin=(taskset -c "$CPUS")

# One line per round, build and view: build index, moment, view, alone ms, field ms,
# alone cpu ms, field cpu ms.
for ((r = 0; r < rounds; r++)); do
  for i in 0 1; do
    b=${builds[$i]}
    QZ_HOME="$b/game" XDG_DATA_HOME=$(mktemp -d -p "$work") "${pin[@]}" "$b/frame_bench" --width 800 --height 600 \
      --frames "${FRAMES:-60}" --shaders "${SHADERS:-1}" 2>/dev/null |
      sed 's/first person/first-person/' |
      awk -v i="$i" '$1 == "start" || $1 == "race" { print i, $1, $2, $4, $6, $9, $11 }' >>"$work/runs"
  done
done

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print 0; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

printf "%-6s %-13s %-5s %9s %9s %7s %9s %9s %7s\n" moment view build "1 rider" field ratio "cpu 1" "cpu field" ratio
for moment in start race; do
  for view in first-person chase; do
    for i in 0 1; do
      rows=$(awk -v i="$i" -v m="$moment" -v v="$view" '$1 == i && $2 == m && $3 == v' "$work/runs")
      [ -z "$rows" ] && continue
      col() { echo "$rows" | awk "{ print $1 }" | median; }
      printf "%-6s %-13s %-5s %6.2f ms %6.2f ms %6.2fx %6.2f ms %6.2f ms %6.2fx\n" "$moment" "$view" \
        "$([ "$i" = 0 ] && echo A || echo B)" "$(col '$4')" "$(col '$5')" "$(col '$5 / $4')" "$(col '$6')" \
        "$(col '$7')" "$(col '$7 / $6')"
    done
  done
done
echo "A = ${builds[0]}, B = ${builds[1]}; rounds: $rounds, each of ${FRAMES:-60} alternating frame pairs; shaders ${SHADERS:-1}."
