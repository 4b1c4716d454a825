#!/usr/bin/env bash
# Builds the Debian package, and the Windows zip and setup program, with the
# program inside them, from two copies of the sources in two different
# folders, the way a user does (the package workflows), and compares the
# results byte for byte.
#
# The copies hold the files git knows plus new ones not ignored, as they are
# on disk, so uncommitted changes are built too. Both get the time of the last
# commit as SOURCE_DATE_EPOCH, as a checkout would.
#
# usage: reproducible.sh <source folder> <version>
set -euo pipefail
source_folder=$(realpath "$1")
version=$2

work=$(mktemp -d "${TMPDIR:-/tmp}/tovmere-reproducible-XXXXXX")
# Kept after a failure, to compare the two builds.
trap 'if [ $? -eq 0 ]; then rm -rf "$work"; else echo "the builds are kept in $work"; fi' EXIT
# Different lengths and depths, so a path that leaks into a file shows; and
# the usual umask against the strictest, so a mode taken from it shows.
copies=("$work/a/tovmere" "$work/another/place/for/the/sources")
umasks=(022 077)

copy_sources() {
  mkdir -p "$1"
  if git -C "$source_folder" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    (cd "$source_folder" && git ls-files -z --cached --others --exclude-standard |
      while IFS= read -r -d '' file; do if [ -e "$file" ]; then printf '%s\0' "$file"; fi; done |
      tar --null --files-from=- -cf -) | tar -xf - -C "$1"
  else
    tar -C "$source_folder" --exclude=./build --exclude=./node_modules -cf - . | tar -xf - -C "$1"
  fi
}

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$source_folder" log -1 --format=%ct 2>/dev/null || echo 0)
fi
export SOURCE_DATE_EPOCH
# The unsigned packages: signed ones carry the time they were signed.
unset TOVMERE_SIGN_PKCS12 TOVMERE_SIGN_PASSWORD_FILE TOVMERE_SIGN_TIMESTAMP_URL
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-2}

for i in 0 1; do
  copy=${copies[$i]}
  copy_sources "$copy"
  for workflow in linux-package windows-package; do
    start=$SECONDS
    if ! (umask "${umasks[$i]}" && cd "$copy" && cmake --workflow --preset "$workflow") \
      >"$copy.$workflow.log" 2>&1; then
      cat "$copy.$workflow.log"
      echo "FAIL: the $workflow workflow failed in $copy"
      exit 1
    fi
    echo "$workflow in $copy, umask ${umasks[$i]}: $((SECONDS - start)) s"
  done
done

status=0
for product in "build/linux-package/tovmere_${version}_amd64.deb" build/windows-package/host/tovmere.exe \
               "build/windows-package/tovmere-${version}-win64.zip" \
               "build/windows-package/tovmere-${version}-setup.exe"; do
  if [ ! -f "${copies[0]}/$product" ]; then
    echo "FAIL: no $product was made"
    status=1
  elif cmp "${copies[0]}/$product" "${copies[1]}/$product"; then
    echo "same bytes: $product (sha256 $(sha256sum <"${copies[0]}/$product" | cut -c1-16)...)"
  else
    echo "FAIL: $product differs between the two folders"
    status=1
  fi
done
exit $status
