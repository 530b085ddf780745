#!/bin/sh
# Every #include "folder/..." of the program's folders stays in its own
# folder or points down the layer order that ARCHITECTURE.md states, in the
# line that begins "The layers, from the top:". An include of a higher layer,
# of a folder outside the order or of a header-only file alike fails.
#   layers.sh <source root>
set -eu
root=$1
order=$(sed -n 's/^The layers, from the top: *//p' "$root/ARCHITECTURE.md" |
  tr -d '`.' | sed 's/ *-> */ /g; s#/##g')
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
  for file in "$root/$folder"/*; do
    case $file in *.cpp | *.h | *.h.in) ;; *) continue ;; esac
    # The folder of each quoted include; a bare name is the build's own file.
    for included in $(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^/"]*\)\/.*/\1/p' "$file"); do
      target=$(rank "$included")
      if [ "$target" -eq 0 ] || [ "$target" -lt "$own" ]; then
        echo "${file#"$root"/} includes $included/, which is not below $folder/" >&2
        bad=1
      fi
    done
  done
done
[ "$bad" -eq 0 ] && echo "every include points down:" $order
exit "$bad"
