#pragma once
// The game's two catalogue assets. Every component that shows or sells an item refers to these
// same two, so a stored index always means an item of the one catalogue.

namespace zv {
class SkinManager;
class MapsSkinManager;
} // namespace zv

namespace zv::catalogues {

/// The twelve plane looks ("player_skin_0" .. "player_skin_11"); item 0 costs nothing.
const SkinManager& planeSkins();
/// The six maps ("map_0" .. "map_5"); item 0 costs nothing.
const MapsSkinManager& maps();

} // namespace zv::catalogues
