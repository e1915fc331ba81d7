#!/usr/bin/env bash
# The fixed costs of a vexa-slides run, for one build or several side by side: the
# shared libraries it maps at start, the start itself (`--version`), and one page of an
# already converted package (`screenshot <folder> -p 2`, scale 1), timed in one
# interleaved loop so that machine load hits every build alike. Medians in ms.
#
#   bench/slides_startup.sh [-n 15] <converted folder> <vexa-slides> [<vexa-slides> ...]
#
# Run by hand; network fonts are off (a refused address), as in the other speed scripts.
set -uo pipefail
runs=15
if [[ ${1:-} == -n ]]; then runs=$2; shift 2; fi
if (($# < 2)); then
  echo "usage: $0 [-n runs] <converted folder> <vexa-slides> [<vexa-slides> ...]" >&2
  exit 2
fi
folder=$1
shift
export PPTD_PRESET_FONT_CDN_BASE_URL=${PPTD_PRESET_FONT_CDN_BASE_URL:-http://127.0.0.1:9}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

ms() { local s e; s=$(date +%s%N); "$@" >/dev/null 2>&1; e=$(date +%s%N); echo $(((e - s) / 1000000)); }
median() { tr ' ' '\n' | grep . | sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }

declare -A version page
for ((i = 0; i < runs; i++)); do
  for b in "$@"; do
    version[$b]+=" $(ms "$b" --version)"
    rm -rf "$out/pages"
    page[$b]+=" $(ms "$b" screenshot "$folder" -p 2 --scale 1 -o "$out/pages")"
  done
done
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-60s %10s %12s %14s\n' build libraries "--version" "page 2"
for b in "$@"; do
  printf '%-60s %10s %12s %14s\n' "$b" "$(ldd "$b" | wc -l)" "$(median <<<"${version[$b]}")" \
    "$(median <<<"${page[$b]}")"
done
