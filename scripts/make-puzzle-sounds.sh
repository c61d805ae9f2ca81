#!/bin/sh
# Makes the three short sounds of the puzzle sample (samples/puzzle/sounds)
# with sox: a click, a rising chord for a solved puzzle and a falling buzz for
# wrong answers. The files are committed; run this again only to remake them:
#   apt-get install sox
set -eu
out="$(cd "$(dirname "$0")/.." && pwd)/samples/puzzle/sounds"
mkdir -p "$out"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# Small mono 8-bit waves at 11025 Hz: the sample stays a few kilobytes.
fmt="-r 11025 -c 1 -b 8 -e unsigned-integer"

# A click: 25 ms of a high tone dying away at once.
sox -n $fmt "$out/click.wav" synth 0.025 sine 2000 fade q 0 0.025 0.02 vol 0.8

# Solved: three rising notes (C, E, G), then the chord together.
sox -n $fmt "$tmp/c.wav" synth 0.12 sine 523.25 fade q 0.005 0.12 0.03
sox -n $fmt "$tmp/e.wav" synth 0.12 sine 659.25 fade q 0.005 0.12 0.03
sox -n $fmt "$tmp/g.wav" synth 0.12 sine 783.99 fade q 0.005 0.12 0.03
sox -n $fmt "$tmp/chord.wav" synth 0.4 sine 523.25 sine 659.25 sine 783.99 channels 1 fade q 0.005 0.4 0.2
sox "$tmp/c.wav" "$tmp/e.wav" "$tmp/g.wav" "$tmp/chord.wav" "$out/right.wav" vol 0.7

# Wrong: a low buzz falling in pitch.
sox -n $fmt "$out/wrong.wav" synth 0.45 square 220-110 fade q 0.005 0.45 0.1 vol 0.35
