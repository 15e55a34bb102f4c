#!/usr/bin/env bash
# The include check passes on the source tree, and fails on a small tree of the same table where
# one include goes against it (an upward include, a game file reaching SDL, a folder with no row).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
CHECK="$ROOT/tools/check-includes.py"
python3 "$CHECK" "$ROOT"

tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
expect_fault() { # expect_fault FILE LINE WHAT: the check of a tree with LINE in FILE says WHAT
  rm -rf "$tree"/*
  mkdir -p "$tree/docs" "$tree/level" "$tree/server" "$tree/player"
  cp "$ROOT/docs/engine.md" "$tree/docs/"
  echo '#pragma once' >"$tree/level/game_manager.h"
  echo '#include "recording/recording.h"' >"$tree/server/fine.cpp"
  mkdir -p "$(dirname "$tree/$1")"
  echo "$2" >>"$tree/$1"
  if out="$(python3 "$CHECK" "$tree" 2>&1)"; then
    echo "no fault found for '$2' in $1:"; echo "$out"; exit 1
  fi
  grep -qF "$3" <<<"$out" || { echo "expected '$3' for '$2' in $1, got:"; echo "$out"; exit 1; }
}
expect_fault server/api.cpp '#include "level/game_manager.h"' 'server/ may not include level/game_manager.h'
expect_fault player/player.cpp '#include <SDL2/SDL.h>' 'player/ includes <SDL2/SDL.h>'
expect_fault platform/world.h '#include "player/player.h"' 'platform/ may not include player/player.h'
expect_fault nowhere/thing.cpp '#include "platform/world.h"' 'nowhere/thing.cpp: its folder has no row'
echo "include check: the tree passes, each planted fault is found"
