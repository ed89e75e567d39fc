#!/bin/bash
# package-tree.sh DEST: makes DEST (the copy of the sources make package builds in) hold this
# source tree, keeping DEST's obj-* build folders. A file whose content is unchanged keeps the time
# it had in DEST; any other file is dated now. The sources' own times are not enough: a file
# edited while the last package build ran is older than the object built from its earlier
# content, and would not be compiled again.
set -eu
DEST=$1
NEW=$DEST.new
rm -rf "$NEW"
mkdir -p "$DEST" "$NEW"
tar -c --exclude=./build --exclude=./.git --exclude=./.cache . | tar -x -C "$NEW"
(cd "$NEW" && find . -type f -print0) | while IFS= read -r -d '' f; do
    if [ -f "$DEST/$f" ] && cmp -s "$NEW/$f" "$DEST/$f"; then
        touch -r "$DEST/$f" "$NEW/$f"
    else
        touch "$NEW/$f"
    fi
done
find "$DEST" -mindepth 1 -maxdepth 1 ! -name 'obj-*' -exec rm -rf {} +
find "$NEW" -mindepth 1 -maxdepth 1 -exec mv -t "$DEST" {} +
rmdir "$NEW"
