#!/bin/bash
# Installs what the build needs (Debian, as root), builds every program for
# Linux and for Windows and runs every test: once as built for users, with
# the end-to-end tests also against the Windows programs under Wine, and
# once under AddressSanitizer and UndefinedBehaviorSanitizer; then fuzzes
# the piece reader and the scan for a minute (clang++, libFuzzer). Exits
# non-zero when any run fails.
set -uo pipefail
cd "$(dirname "$0")"

# libacl1-dev and libattr1-dev let quor-mkdata keep a replaced file's ACL
# and attributes, which acl and attr set and show in the tests; setpriv and
# prlimit (util-linux) run consoles unprivileged and with a file-size limit
# in the tests, strace injects faults into their system calls; bindfs,
# exfatprogs and exfat-fuse give the consoles FUSE and exFAT file systems
# without unnamed files; clang and its runtime build the fuzzer; tmux, luit
# and its GBK table run the start command in a terminal.
packages=(cmake g++ ninja-build libgtest-dev libacl1-dev libattr1-dev acl attr util-linux strace
          bindfs exfatprogs exfat-fuse clang libclang-rt-dev g++-mingw-w64-x86-64 wine64 tmux luit
          xfonts-encodings)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if ((${#missing[@]})); then
  apt-get update -qq && apt-get install -y -qq --no-install-recommends "${missing[@]}" || exit 1
fi

jobs=$(nproc)
status=0
run() {  # run NAME BUILD-DIR CMAKE-OPTIONS...
  local name=$1 dir=$2
  shift 2
  echo "=== $name"
  if cmake -S . -B "$dir" -G Ninja "$@" >/dev/null && cmake --build "$dir" -j "$jobs"; then
    ctest --test-dir "$dir" -j "$jobs" --output-on-failure || status=1
  else
    echo "=== $name: build failed"
    status=1
  fi
}

echo "=== Windows programs"
windows=(-DQUOR_WINDOWS_BIN_DIR=)
if cmake -S . -B build-windows -G Ninja -DBUILD_TESTING=OFF \
     -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake >/dev/null &&
   cmake --build build-windows -j "$jobs"; then
  windows=(-DQUOR_WINDOWS_BIN_DIR="$PWD/build-windows/bin")
else
  echo "=== Windows programs: build failed"
  status=1
fi
# A fresh Wine prefix for every run; the tests' first fixture sets it up.
wineprefix=$PWD/build/wineprefix
rm -rf "$wineprefix"
run "tests" build "${windows[@]}" -DQUOR_WINEPREFIX="$wineprefix"
run "tests under sanitizers" build-sanitize -DQUOR_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
run "fuzzing" build-fuzz -DQUOR_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++
# A small benchmark run only shows that the benchmark still works; it
# asserts no timing.
echo "=== benchmark, quick run"
bash bench/run.sh --quick || status=1
exit $status
