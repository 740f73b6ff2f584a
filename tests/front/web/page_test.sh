#!/usr/bin/env bash
# Runs the browser tests (page_test.mjs, sound_test.mjs, packs_test.mjs, record_test.mjs, gl_test.mjs,
# offline_test.mjs) on a built web page with the node
# and chromium on PATH; status 77
# (skipped) when the page, the test's npm packages or either program is missing, with the command
# that brings them (./tinto test brings all four, and sets TINTO_REQUIRE_WEB=1: then a missing one
# fails the test).
#   page_test.sh PAGE_DIR
set -euo pipefail
page=${1:?usage: page_test.sh PAGE_DIR}
here=$(dirname "$(readlink -f "$0")")
missing=()
[ -f "$page/index.html" ] || missing+=("the built page in $page (./tinto build web)")
[ -d "$here/node_modules/playwright-core" ] || missing+=("the npm packages in $here (npm ci --prefix tests/front/web)")
command -v node >/dev/null || missing+=("node")
command -v chromium >/dev/null || missing+=("chromium")
if [ ${#missing[@]} -gt 0 ]; then
  if [ "${TINTO_REQUIRE_WEB:-}" = 1 ]; then
    printf 'page_test: FAIL: missing %s (TINTO_REQUIRE_WEB=1)\n' "${missing[@]}" >&2
    exit 1
  fi
  printf 'page_test: skipped: missing %s\n' "${missing[@]}"
  exit 77
fi
node "$here/page_test.mjs" "$page"
node "$here/sound_test.mjs" "$page"
# The packs fetched as the game needs them, and kept for offline play.
node "$here/packs_test.mjs" "$page"
# A session recorded in the page (#record) replays headless to its log and progress.
node "$here/record_test.mjs" "$page"
# The GPU renderer draws the frames of the software one.
node "$here/gl_test.mjs" "$page"
# Installable, and playing offline once it has been loaded.
exec node "$here/offline_test.mjs" "$page"
