#!/bin/sh
# Every #include "folder/..." of the program's folders stays in its own
# folder or points down the layer order that ARCHITECTURE.md states, in the
# line that begins "The layers, from the top:". An include of a higher layer,
# of a folder outside the order or of a header-only file alike fails. The
# map beneath that line is held to the includes too: its line down from each
# folder to the next, and its right column, the layers further down that a
# folder includes besides the next one.
#   layers.sh <source root>
set -eu
root=$1
map=$root/ARCHITECTURE.md
order=$(sed -n 's/^The layers, from the top: *//p' "$map" | tr -d '`.' | sed 's/ *-> */ /g; s#/##g')
if [ -z "$order" ]; then
  echo "ARCHITECTURE.md states no layer order" >&2
  exit 1
fi

rank() {
  n=0
  for layer in $order; do
    n=$((n + 1))
    if [ "$layer" = "$1" ]; then
      echo "$n"
      return
    fi
  done
  echo 0
}

bad=0
for folder in $order; do
  own=$(rank "$folder")
  further=""
  next_included=no
  for file in "$root/$folder"/*; do
    case $file in *.cpp | *.h | *.h.in) ;; *) continue ;; esac
    # The folder of each quoted include; a bare name is the build's own file.
    for included in $(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^/"]*\)\/.*/\1/p' "$file"); do
      target=$(rank "$included")
      if [ "$target" -eq 0 ] || [ "$target" -lt "$own" ]; then
        echo "${file#"$root"/} includes $included/, which is not below $folder/" >&2
        bad=1
      elif [ "$target" -eq $((own + 1)) ]; then
        next_included=yes
      elif [ "$target" -gt $((own + 1)) ]; then
        further="$further $included/"
      fi
    done
  done
  # The map's line down from each folder but the last.
  if [ "$next_included" = no ] && [ "$own" -lt "$(echo $order | wc -w)" ]; then
    echo "ARCHITECTURE.md draws a line down from $folder/, which includes nothing of the next layer" >&2
    bad=1
  fi
  # The map's row of the folder: the other words on it that end in a slash.
  drawn=$(sed -n "s#^  $folder/ ##p" "$map" | tr ' ' '\n' | grep '/$' | sort -u | tr '\n' ' ')
  found=$(printf '%s\n' $further | grep . | sort -u | tr '\n' ' ' || true)
  if [ "$drawn" != "$found" ]; then
    echo "ARCHITECTURE.md draws $folder/ as including [${drawn% }] further down; it includes [${found% }]" >&2
    bad=1
  fi
done
[ "$bad" -eq 0 ] && echo "every include points down:" $order
exit "$bad"
