#!/usr/bin/env bash
# Runs the browser test on a built web page; status 77 (skipped) when the page or the test's npm
# packages are not there, with the command that makes them.
#   page_test.sh NODE PAGE_DIR
set -euo pipefail
node=${1:?usage: page_test.sh NODE PAGE_DIR}
page=${2:?usage: page_test.sh NODE PAGE_DIR}
here=$(dirname "$(readlink -f "$0")")
if [ ! -f "$page/tinto.wasm" ] || [ ! -d "$here/node_modules/playwright-core" ]; then
  echo "page_test: skipped: no built page in $page or no npm packages in $here (./tinto test makes both)"
  exit 77
fi
exec "$node" "$here/page_test.mjs" "$page"
