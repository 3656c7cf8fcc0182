#!/usr/bin/env bash
# Writes ogr2ogr_r2004.dxf with GDAL's DXF writer (gdal-bin), a second outside writer
# for the pooled loader's tests: its own header template, HATCH for polygons, MTEXT
# for labels, texts in Windows-1252. Run by hand when the fixture must change.
set -euo pipefail
out=${1:-$(cd "$(dirname "$0")" && pwd)}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cat >"$tmp/in.geojson" <<'JSON'
{"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"Layer":"Survey"},"geometry":{"type":"Point","coordinates":[10.5,20.25,3]}},
{"type":"Feature","properties":{"Layer":"Roads"},"geometry":{"type":"LineString","coordinates":[[0,0],[50,10],[100,0]]}},
{"type":"Feature","properties":{"Layer":"Parcels","OGR_STYLE":"PEN(c:#ff0000)"},"geometry":{"type":"Polygon","coordinates":[[[0,0],[40,0],[40,30],[0,30],[0,0]]]}},
{"type":"Feature","properties":{"Layer":"Labels","OGR_STYLE":"LABEL(f:\"Arial\",t:\"Località\",s:2.5g,a:30)"},"geometry":{"type":"Point","coordinates":[5,5]}}
]}
JSON
rm -f "$out/ogr2ogr_r2004.dxf"
ogr2ogr -f DXF "$out/ogr2ogr_r2004.dxf" "$tmp/in.geojson"
