#!/bin/sh
# How the tool bar's pictures were made (run by hand; needs ImageMagick):
# three frames of 18 x 22 side by side (up in the button's own colour, hot
# white, down black), so each button is 18 x 22.
set -e
cd "$(dirname "$0")/pub"
make() {
  convert -size 18x22 "xc:$2" -fill black -draw "rectangle 4,4 13,17" \
          -size 18x22 xc:white -size 18x22 xc:black +append -strip "PNG24:$1"
}
make EsploraPrecedente.png "#00a000"
make EsploraSuccessivo.png "#0000c0"
make EsploraTermina.png "#c00000"
make EsploraAggiorna.png "#c0a000"
