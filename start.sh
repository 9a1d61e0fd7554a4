#!/bin/sh
# start.sh [BUILD-DIR [DICT-DIR]]
#
# Installs what quor needs (Debian, as root), builds it in BUILD-DIR (default
# build) and starts it in DICT-DIR (default BUILD-DIR/dict, where the build
# puts the sample dictionary). Paths are relative to this checkout. quor runs
# under luit, which shows its GBK texts on a UTF-8 terminal and hands it the
# typed keywords in GBK.
set -e
cd "$(dirname "$0")"
build=${1:-build}
dict=${2:-$build/dict}

# luit dies at start without the encoding tables of xfonts-encodings.
missing=""
for p in cmake g++ ninja-build libgtest-dev libacl1-dev libattr1-dev luit xfonts-encodings; do
  dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"
done
if [ -n "$missing" ]; then
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends $missing
fi

[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -G Ninja
cmake --build "$build"
quor=$(cd "$build/bin" && pwd)/quor
cd "$dict"
exec luit -encoding GBK "$quor"
