#!/usr/bin/env bash
# Makes the fixtures of the web-browser scenarios: with ImageMagick a small
# blue picture that a packaged page shows, so the screenshot proves it came
# out of the package; and the small Flash movie (scripts/make-swf-fixture.py).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
convert -size 40x30 xc:'#0000ff' "PNG24:$here/tests/scenarios/web-pages/pub/blue.png"
python3 "$here/scripts/make-swf-fixture.py" "$here/tests/scenarios/web-flash/pub/movie.swf"
