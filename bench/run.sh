#!/bin/bash
# Times one whole query of quor over a generated dictionary against the
# floor that standard tools reach on the same bytes: the 35 plain files
# copied into one file by one cat, then one grep -F over the copy. Prints a
# table of medians, the ratio quor / floor and the peak resident memory of
# quor. It checks that every query finds what it should, and asserts no
# timing.
#
#   bench/run.sh [--quick] [--sizes "16 64 256"] [--ref 64] [--runs N]
#                [--warmup N] [--seed N] [--build DIR] [--dir DIR] [--out FILE]
#
#   --sizes   dictionary sizes in MiB for the no-match keyword
#   --ref     the size (one of --sizes) for the other keywords, and the base
#             of the growth ratio
#   --runs, --warmup   hyperfine's runs and warm-up runs per command
#   --quick   one small size, few runs: only shows that everything works
#   --build   build directory (default build-bench; configured if new)
#   --dir     where the dictionaries go (default a fresh temporary directory,
#             removed at the end)
#   --out     also write the table to FILE
#
# Needs cmake, g++, ninja, hyperfine and GNU time; installs the missing ones
# (Debian, as root).
set -euo pipefail
cd "$(dirname "$0")/.."

sizes="16 64 256"
ref=""
runs=15
warmup=2
seed=1
build=build-bench
dir=""
out=""
while (($#)); do
  case $1 in
    --quick) sizes=4 runs=2 warmup=0 ;;
    --sizes) sizes=$2; shift ;;
    --ref) ref=$2; shift ;;
    --runs) runs=$2; shift ;;
    --warmup) warmup=$2; shift ;;
    --seed) seed=$2; shift ;;
    --build) build=$2; shift ;;
    --dir) dir=$2; shift ;;
    --out) out=$2; shift ;;
    *) echo "bench/run.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
if [[ -z $ref ]]; then
  ref=${sizes%% *}
  for s in $sizes; do [[ $s == 64 ]] && ref=64; done
fi
[[ " $sizes " == *" $ref "* ]] || { echo "bench/run.sh: --ref $ref is not one of --sizes" >&2; exit 2; }

packages=(cmake g++ ninja-build libacl1-dev libattr1-dev hyperfine time)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if ((${#missing[@]})); then
  apt-get update -qq && apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

if [[ ! -f $build/CMakeCache.txt ]]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
fi
cmake --build "$build" --target quor quor-benchgen >/dev/null
quor=$(realpath "$build/bin/quor")
gen=$(realpath "$build/bin/quor-benchgen")

if [[ -z $dir ]]; then
  dir=$(mktemp -d "${TMPDIR:-/tmp}/quor-bench.XXXXXX")
  trap 'rm -rf "$dir"' EXIT
fi
mkdir -p "$dir"
dir=$(realpath "$dir")

export LC_ALL=C
# The plan's order of the data files.
files="0 101 102 103 104 $(seq -s ' ' 2 31)"

# "no match" must match nothing, "common" must be on many lines of file 0
# (as |control|) and of file 101; the generator's vocabulary sees to both.
declare -A keywords=([no-match]=xylophone [common]=control [empty]="")
declare -A expected=([no-match]=0 [common]=200 [empty]=200)

table=$(mktemp "$dir/table.XXXXXX")
row() { echo "$*" | tee -a "$table"; }

row "| keyword | MiB | quor median (s) | floor median (s) | quor / floor | quor peak RSS (KiB) |"
row "|---|---:|---:|---:|---:|---:|"

declare -A median fastest
# bench CASE SIZE: one row of the table.
bench() {
  local name=$1 size=$2 kw=${keywords[$1]}
  local set=$dir/$size
  printf '%s\n' "$kw" >"$set/keyword"

  # One checked run, under GNU time for the peak resident memory.
  (cd "$set/data" && /usr/bin/time -v -o "$set/time" "$quor" <"$set/keyword" >"$set/out")
  local count
  count=$(grep -aoE '\+{6}[^0-9]*[0-9]+' "$set/out" | grep -oE '[0-9]+$' || true)
  if [[ $count != "${expected[$name]}" ]]; then
    echo "bench/run.sh: $name query over $size MiB found '${count}' pieces, not ${expected[$name]}" >&2
    exit 1
  fi
  local rss
  rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$set/time")

  local plain="" f
  for f in $files; do plain+=" plain/$f.txt"; done
  local q
  q=$(printf '%q' "$kw")
  (cd "$set" && hyperfine --style none --runs "$runs" --warmup "$warmup" \
    --export-csv "$set/times.csv" \
    -n quor "cd data && $quor < ../keyword > /dev/null" \
    -n floor "cat$plain > floor-copy && { grep -F -m 200 -e $q floor-copy > floor-out; [ \$? -le 1 ]; }") \
    2>"$set/hyperfine.err" || { cat "$set/hyperfine.err" >&2; exit 1; }
  # CSV: command,mean,stddev,median,user,system,min,max
  local tq tf
  tq=$(awk -F, '$1 == "quor" {print $4}' "$set/times.csv")
  tf=$(awk -F, '$1 == "floor" {print $4}' "$set/times.csv")
  median[$name.$size]=$tq
  fastest[$name.$size]=$(awk -F, '$1 == "quor" {print $7}' "$set/times.csv")
  row "$(awk -v n="$name" -v s="$size" -v q="$tq" -v f="$tf" -v r="$rss" \
    'BEGIN {printf "| %s | %s | %.3f | %.3f | %.2f | %s |", n, s, q, f, q / f, r}')"
}

for size in $sizes; do
  set=$dir/$size
  rm -rf "$set"
  mkdir -p "$set/data" "$set/plain"
  "$gen" -s "${size}M" -r "$seed" "$set/data" "$set/plain"
  # Write the new files out now, not while the queries are being timed.
  sync
  bench no-match "$size"
  if [[ $size == "$ref" ]]; then
    bench common "$size"
    bench empty "$size"
  fi
  rm -rf "$set"
done

largest=$(printf '%s\n' $sizes | sort -n | tail -1)
if [[ $largest != "$ref" ]]; then
  row ""
  row "$(awk -v l="$largest" -v r="$ref" -v a="${median[no-match.$largest]}" \
    -v b="${median[no-match.$ref]}" -v fa="${fastest[no-match.$largest]}" \
    -v fb="${fastest[no-match.$ref]}" \
    'BEGIN {printf "No-match time %s MiB / %s MiB: %.2f from the medians, %.2f from the fastest runs (linear growth: %.2f)", l, r, a / b, fa / fb, l / r}')"
fi

row ""
row "Machine: $(nproc) cores, $(awk -F': ' '/model name/ {print $2; exit}' /proc/cpuinfo)," \
  "Linux $(uname -r), $(g++ --version | head -1); $runs runs, $warmup warm-up, seed $seed."
if [[ -n $out ]]; then cp "$table" "$out"; fi
