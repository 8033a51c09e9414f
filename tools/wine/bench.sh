#!/usr/bin/env bash
# up: a fresh set of prefixes for this test run; down: stops their servers.
set -u
. "$(dirname "$0")/env.sh"
stop_all() {
  local p
  for p in "$QEL_WINE_RUN"/*/; do
    [ -d "$p" ] && WINEPREFIX=${p%/} wine_stop_server
  done
}
mkdir -p "$QEL_WINE_ROOT"
case "${1:-}" in
  up)
    (
      flock 9
      stop_all
      rm -rf "$QEL_WINE_RUN"
      wine_make_template || { echo "cannot create the Wine template prefix" >&2; exit 1; }
      # The shared prefix's server lives until down: a server that ends after
      # its idle time closes its socket first and exits seconds later, and a
      # test that starts in between fails before its program runs.
      export WINEPREFIX=$QEL_WINE_RUN/default
      wine_ready_prefix forever
    ) 9>"$QEL_WINE_ROOT/.lock"
    ;;
  down) stop_all ;;
  *) echo "usage: $0 up|down" >&2; exit 2 ;;
esac
