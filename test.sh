#!/bin/bash
# Installs what the build needs (Debian, as root), builds every program and
# runs every test: once as built for users, once under AddressSanitizer and
# UndefinedBehaviorSanitizer. Exits non-zero when any run fails.
set -uo pipefail
cd "$(dirname "$0")"

packages=(cmake g++ ninja-build libgtest-dev)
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
run "tests" build
run "tests under sanitizers" build-sanitize -DQUOR_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
# A small benchmark run only shows that the benchmark still works; it
# asserts no timing.
echo "=== benchmark, quick run"
bash bench/run.sh --quick || status=1
exit $status
