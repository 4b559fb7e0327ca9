#!/usr/bin/env python3
"""Raises the fast stretches of a robot line file.

    tools/line_raise.py IN OUT FACTOR LOW HIGH

Every ground point (a positive speed) is sped up by a factor that grows from 1 at LOW
ft/s to FACTOR at HIGH ft/s and above; airborne points (negative speeds), the headers
and the lean are copied as they are. The ramp keeps the way into a run-up smooth: a
factor that jumped at one speed would make the line ask for more speed from one point
to the next than a bike can gain.

line_tuner raises a section only while it is ridden clean in every race, so on the long
straights it settles below what a fast field holds. The shipped expert lines are the
tuner's output raised with `tools/line_raise.py IN OUT 1.12 40 50`.
"""
import os
import sys


def raise_line(line, factor, low, high):
    fields = line.split()
    if len(fields) != 5 or not line.startswith("["):
        return line
    speed = float(fields[3])
    if speed > 0:
        share = min(max((speed - low) / (high - low), 0.0), 1.0)
        speed *= 1 + (factor - 1) * share
    return "%s %s %s %f %s\n" % (fields[0], fields[1], fields[2], speed, fields[4])


def main(argv):
    if len(argv) != 6:
        sys.stderr.write(__doc__)
        return 2
    source, target = argv[1], argv[2]
    factor, low, high = float(argv[3]), float(argv[4]), float(argv[5])
    if not high > low:
        sys.stderr.write("line_raise: HIGH must be above LOW\n")
        return 2
    with open(source) as f:
        lines = [raise_line(line, factor, low, high) for line in f]
    with open(target + ".tmp", "w") as f:
        f.writelines(lines)
    os.replace(target + ".tmp", target)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
