// Scene registry of the game.
