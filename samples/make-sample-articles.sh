#!/bin/sh
# Makes the sample's articles: each samples/src/*.html is loaded into
# LibreOffice Writer and saved as RTF in samples/sample/. The RTF files are
# committed; this script is only run again to renew them.
# Written with: LibreOffice 7.4.7.2 (Debian 12, package libreoffice-writer-nogui).
set -e
cd "$(dirname "$0")"
../scripts/html-to-rtf.sh src sample
