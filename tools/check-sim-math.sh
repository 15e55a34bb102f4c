#!/usr/bin/env bash
# Fails when simulation code calls the platform's math library for a function whose last bits
# differ between libraries (sine, arc tangent, exponentials, ...): a run recorded on one build
# would then play differently on another. platform/math.h has the simulation's own versions.
# sqrt, floor, ceil, round, fmod and fabs are exact in every library and stay allowed.
# The window's drawing and sound, the service and the tests are not simulation and are not read.
set -euo pipefail
cd "$(dirname "$0")/.."
libm='sin|cos|tan|asin|acos|atan|atan2|sinh|cosh|tanh|asinh|acosh|atanh|exp|exp2|expm1|log|log2|log10|log1p|pow|hypot|cbrt|erf|erfc|tgamma|lgamma'
pattern="\\b(std|glm)::($libm)f?\\b|\\bglm::(angleAxis|angle|axis|eulerAngles|slerp|rotate|pitch|yaw|roll)\\b|(^|[^A-Za-z0-9_:.>])($libm)f\\s*\\("
found="$(git ls-files -- '*.cpp' '*.h' ':!:app/window/**' ':!:server/**' ':!:tests/**' ':!:bench/**' ':!:tools/**' |
  xargs grep -nE "$pattern" | grep -vE '^[^:]+:[0-9]+:\s*//' || true)"
if [ -n "$found" ]; then
  echo "simulation code calls the math library where platform/math.h has the game's own function:" >&2
  echo "$found" >&2
  exit 1
fi
echo "no simulation code calls the math library's inexact functions"
