// Random placement of a texture sector per tile: two values in [0, 1) that depend only on the
// tile's integer coordinates, so a tile looks the same on every thread and in every frame.
#pragma once

struct TileJitter {
    float r1, r2;
};

TileJitter getTileJitter(int tileX, int tileY);

// cos(-23 degrees) and sin(-23 degrees), computed once in single precision.
double tileJitterCos();
double tileJitterSin();
