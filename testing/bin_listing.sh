#!/usr/bin/env bash
# Whether a test run left the build's bin as it found it: "record", a set-up
# of the tests' fixture, keeps the listing of bin (every folder, every file
# with its size and time), "check", its clean-up, fails naming what changed
# since. The pictures in test-output are all that tests may leave there.
# The listing is kept in the Wine root, one per test run going on.
#   bin_listing.sh record|check <bin folder>
set -u
. "$(dirname "$0")/../tools/wine/env.sh"
bin=$(cd "$2" && pwd) || exit 1
listing=$QEL_WINE_ROOT/bin-listing
now() {
  (cd "$bin" && find . -path ./test-output -prune -o -type d -printf '%p/\n' -o -printf '%p %s %T@\n') | sort
}
case $1 in
  record) mkdir -p "$QEL_WINE_ROOT" && now >"$listing" ;;
  check)
    [ -f "$listing" ] || { echo "no listing of $bin from before the run in $listing"; exit 1; }
    changes=$(now | diff "$listing" - | grep '^[<>]')
    [ -z "$changes" ] || { printf 'the test run changed %s (< before, > after):\n%s\n' "$bin" "$changes"; exit 1; }
    ;;
  *) echo "usage: $0 record|check <bin folder>" >&2; exit 2 ;;
esac
