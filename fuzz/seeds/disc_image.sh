#!/usr/bin/env bash
# Seeds for fuzz_disc_image: small ISO images made by xorriso (plain names,
# Rock Ridge and Joliet, an autorun) and a raw Mode 1 BIN/CUE pair in the
# harness's second form. Called by fuzz/run with OUT (the corpus folder).
set -euo pipefail
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src/Sub Folder/deeper"
printf '[autorun]\r\nopen=pub.exe\r\n' > "$work/src/AUTORUN.INF"
printf 'MZ' > "$work/src/pub.exe"
printf 'a long name' > "$work/src/Sub Folder/a file with a long name.txt"
printf 'x' > "$work/src/Sub Folder/deeper/x.txt"
xorriso -as mkisofs -quiet -o "$OUT/plain.iso" "$work/src" >/dev/null 2>&1
xorriso -as mkisofs -quiet -R -J -o "$OUT/rr-joliet.iso" "$work/src" >/dev/null 2>&1
xorriso -as mkisofs -quiet -R -o "$OUT/rr.iso" "$work/src" >/dev/null 2>&1
# The raw form: each 2048-byte sector in a 2352-byte Mode 1 frame.
python3 - "$OUT/plain.iso" "$OUT/raw.cue-seed" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()
out = bytearray()
for s in range(0, len(data), 2048):
    frame = bytearray(2352)
    frame[1:11] = b'\xff' * 10
    frame[15] = 1
    frame[16:16 + 2048] = data[s:s + 2048].ljust(2048, b'\0')
    out += frame
cue = b'FILE "track.bin" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n'
open(sys.argv[2], 'wb').write(b'CUE\n' + cue + b'----BIN----\n' + bytes(out))
PY
