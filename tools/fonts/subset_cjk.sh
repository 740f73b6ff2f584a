#!/usr/bin/env bash
# Makes assets/fonts/NotoSansCJKsc-Bold-subset.otf, the fallback font of the game's text: Noto Sans
# CJK SC Bold from Debian's fonts-noto-cjk, cut down by pyftsubset (Debian's python3-fonttools) to
# the characters the string tables of assets/strings/ use, and the ASCII digits and punctuation.
# Run it again after a table changes (the string-table tests say when a glyph is missing):
#   apt-get install fonts-noto-cjk python3-fonttools
#   bash tools/fonts/subset_cjk.sh
# The outlines stay CFF (cubic): FreeType reads them and the game's coverage raster takes cubic
# segments. The same tables and the same Debian font give the same file.
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
source_font="${NOTO_CJK_TTC:-/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc}"
face=2  # the collection's faces: 0 JP, 1 KR, 2 SC, 3 TC, 4 HK
out="$root/assets/fonts/NotoSansCJKsc-Bold-subset.otf"
python=/usr/bin/python3

if [[ ! -f "$source_font" ]]; then
  echo "subset_cjk.sh: $source_font is missing (apt-get install fonts-noto-cjk)" >&2
  exit 1
fi
if ! "$python" -c 'import fontTools.subset' 2>/dev/null; then
  echo "subset_cjk.sh: fontTools is missing (apt-get install python3-fonttools)" >&2
  exit 1
fi

# Every character of every translation, and the printable ASCII that is not a letter.
text="$(mktemp)"
trap 'rm -f "$text"' EXIT
"$python" - "$root/assets/strings" "$text" <<'PY'
import json, pathlib, sys
chars = {chr(c) for c in range(0x20, 0x7F) if not chr(c).isalpha()}
for table in sorted(pathlib.Path(sys.argv[1]).glob("*.json")):
    for value in json.loads(table.read_text(encoding="utf-8")).values():
        chars.update(value)
chars.discard("\n")
pathlib.Path(sys.argv[2]).write_text("".join(sorted(chars)), encoding="utf-8")
PY

"$python" -m fontTools.subset "$source_font" --font-number="$face" --text-file="$text" \
  --output-file="$out" --layout-features='' --no-hinting --name-IDs='0,1,2,3,4,5,6,13,14' \
  --name-languages=0x409 --drop-tables+=DSIG,VORG,vhea,vmtx,BASE
echo "$out: $(stat -c %s "$out") bytes, $(wc -m < "$text") characters asked for"
