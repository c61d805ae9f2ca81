#!/bin/sh
# Converts every SRC/*.html to RTF with LibreOffice Writer (headless) into
# OUT, each named PREFIX and its own name with ".rtf":
#   scripts/html-to-rtf.sh SRC OUT [PREFIX]
# The RTF files it makes are committed (test fixtures, the sample's
# articles); LibreOffice is needed only to renew them.
# Written with: LibreOffice 7.4.7.2 (Debian 12, package libreoffice-writer-nogui).
set -e
src=$1
out=$2
prefix=${3:-}
tmp=$(mktemp -d)
for f in "$src"/*.html; do
  soffice --headless --infilter="HTML (StarWriter)" --convert-to "rtf:Rich Text Format" --outdir "$tmp" "$f" >/dev/null
done
for f in "$tmp"/*.rtf; do
  cp "$f" "$out/$prefix$(basename "$f")"
done
rm -rf "$tmp"
