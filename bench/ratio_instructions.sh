#!/usr/bin/env bash
# The level against both references in instructions: counts what the level's frames, the tight
# loop's frames and the vectorised loop's frames execute under callgrind (nothing else of the run
# is counted, the volleys that put the bullets back included) and divides by the frames each ran.
# Takes about a minute; needs valgrind.
#
#     bench/ratio_instructions.sh <release build>/bin/zelvora_bench [BULLETS...]   (default: 2200 10000)
set -euo pipefail
bench="$1"
shift
counts=("$@")
((${#counts[@]})) || counts=(2200 10000)
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
framesPerVolley=60

# Instructions per frame of one benchmark: $1 benchmark name, $2 the function whose calls count
# (each call runs one volley of frames; the calls are read from callgrind's own count, which also
# holds the benchmark's trial runs).
perFrame() {
  valgrind --tool=callgrind --callgrind-out-file="$out/cg" --toggle-collect="*$2*" \
    "$bench" --benchmark_filter="^$1\$" --benchmark_min_time=0.01 >"$out/log" 2>"$out/err"
  awk -v name="$2" -v f="$framesPerVolley" '
    /^(summary|totals):/ && !instructions { instructions = $2 }
    /^c?fn=\([0-9]+\) / { if (index($0, name)) { split($1, id, /[()]/); wanted[id[2]] = 1 } }
    /^cfn=\([0-9]+\)/ { split($1, id, /[()]/); counting = (id[2] in wanted); next }
    /^calls=/ { if (counting) { split($1, c, "="); calls += c[2] }; counting = 0 }
    END { printf "%.0f", instructions / (calls * f) }' "$out/cg"
}

printf '%-8s %15s %15s %15s %8s %13s\n' bullets level_ir/frame array_ir/frame vector_ir/frame ratio ratio_vector
for n in "${counts[@]}"; do
  level="$(perFrame "BM_LevelFrameWithBullets/$n" 'BusyLevel::frames')"
  array="$(perFrame "BM_ArrayFrameWithBullets/$n" 'ArrayLevel::frames')"
  vector="$(perFrame "BM_VectorFrameWithBullets/$n" 'VectorLevel::frames')"
  awk -v n="$n" -v l="$level" -v a="$array" -v v="$vector" \
    'BEGIN { printf "%-8s %15d %15d %15d %8.2f %13.2f\n", n, l, a, v, l / a, l / v }'
done
