#!/usr/bin/env bash
# Checks that a speed change left the output alone: converts every deck with two
# builds of vexa-slides and compares the packages byte for byte, then screenshots
# every deck with both at scale 1 and compares the pages: byte for byte, and where PNG
# bytes differ (another encoder), pixel for pixel (RGBA) with ImageMagick.
#
#   bench/same_output.sh <reference vexa-slides> <changed vexa-slides> [deck.pptx ...]
#
# Without decks: every .pptx of ../shared/corpus/pptx (or $VEXA_CORPUS/pptx) and of
# testdata/pptx. Exits 1 when any deck differs.
set -uo pipefail
cd "$(dirname "$0")/.."
if (($# < 2)); then
  echo "usage: $0 <reference vexa-slides> <changed vexa-slides> [deck.pptx ...]" >&2
  exit 2
fi
ref=$(realpath "$1")
new=$(realpath "$2")
shift 2
decks=("$@")
if ((${#decks[@]} == 0)); then
  corpus=${VEXA_CORPUS:-}
  if [[ -z $corpus ]]; then  # beside the checkout, or beside the folder holding a worktree
    corpus=../shared/corpus
    [[ -d $corpus/pptx ]] || corpus=../../shared/corpus
  fi
  corpus=$corpus/pptx
  shopt -s nullglob
  declare -A seen
  for deck in "$corpus"/*.pptx testdata/pptx/*.pptx; do
    [[ -n ${seen[$(basename "$deck")]:-} ]] && continue  # the same file in both places is checked once
    seen[$(basename "$deck")]=1
    decks+=("$deck")
  done
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/same-output-XXXXXX")
trap 'rm -rf "$work"' EXIT
keep=${KEEP:-}  # set KEEP=1 to keep the work folder for a look at the differences
[[ -n $keep ]] && trap 'echo "kept $work"' EXIT
export PPTD_PRESET_FONT_CDN_BASE_URL=${PPTD_PRESET_FONT_CDN_BASE_URL:-http://127.0.0.1:9}

# Whether two folders hold the same pages: the same names, equal bytes or, for PNG
# pages, equal pixels (every channel, alpha included).
same_pages() {
  local a=$1 b=$2 line f
  [[ $(cd "$a" 2>/dev/null && find . -type f | sort) == $(cd "$b" 2>/dev/null && find . -type f | sort) ]] || return 1
  while IFS= read -r line; do
    f=${line#Files "$a"/}
    f=${f%% and *}
    [[ $f == *.png ]] || return 1
    [[ $(identify -format '%w %h' "$a/$f") == $(identify -format '%w %h' "$b/$f") ]] || return 1
    cmp -s <(convert "$a/$f" -depth 8 RGBA:-) <(convert "$b/$f" -depth 8 RGBA:-) || return 1
  done < <(diff -rq "$a" "$b")
  return 0
}

differ=0
for deck in "${decks[@]}"; do
  name=$(basename "$deck" .pptx)
  for side in ref new; do
    bin=$ref
    [[ $side == new ]] && bin=$new
    "$bin" convert "$deck" -o "$work/$side/$name" >"$work/$side-$name.convert.log" 2>&1
    echo "exit $?" >>"$work/$side-$name.convert.log"
    "$bin" screenshot "$deck" -o "$work/$side/$name-pages" --scale 1 >/dev/null 2>"$work/$side-$name.shot.log"
    echo "exit $?" >>"$work/$side-$name.shot.log"
  done
  verdict=same
  # The convert message names the output folder, which differs between the two sides.
  if ! diff -q <(sed "s#$work/ref#X#g" "$work/ref-$name.convert.log") \
    <(sed "s#$work/new#X#g" "$work/new-$name.convert.log") >/dev/null ||
    ! diff -rq "$work/ref/$name" "$work/new/$name" >/dev/null; then
    verdict="package differs"
  # Failed downloads name how long the refused connection took.
  elif ! diff -q <(sed -E "s/after [0-9]+ ms/after N ms/" "$work/ref-$name.shot.log") \
    <(sed -E "s/after [0-9]+ ms/after N ms/" "$work/new-$name.shot.log") >/dev/null ||
    ! same_pages "$work/ref/$name-pages" "$work/new/$name-pages"; then
    verdict="pages differ"
  fi
  pages=$(find "$work/new/$name-pages" -name 'page-*' 2>/dev/null | wc -l)
  printf '%-50s %3s page(s)  %s\n' "$name" "$pages" "$verdict"
  if [[ $verdict != same ]]; then
    differ=1
    { diff "$work/ref-$name.shot.log" "$work/new-$name.shot.log"
      diff -rq "$work/ref/$name" "$work/new/$name"
      diff -rq "$work/ref/$name-pages" "$work/new/$name-pages"; } 2>&1 | head -5 | sed 's/^/    /'
  fi
done
exit $differ
