// Random triangles for the face-tree tests and benchmarks: a face type that stores its
// corners, as the UV tree's faces do, and a seeded generator of such faces.
#pragma once

#include <random>
#include <vector>

namespace treetest {

// A triangle that stores its corners, like the UV tree's faces.
struct TestFace {
    float c[3][3];
    int id;

    void getCorners(void*, float corners[3][3]) const {
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 3; ++k) corners[i][k] = c[i][k];
    }
    void getCornerAndEdges(void*, float corner[3], float edge1[3], float edge2[3]) const {
        for (int k = 0; k < 3; ++k) {
            corner[k] = c[0][k];
            edge1[k] = c[1][k] - c[0][k];
            edge2[k] = c[2][k] - c[0][k];
        }
    }
};

typedef std::vector<TestFace> Faces;

// Random triangles with corners on a 1/1024 grid, so corner + edge is exact.
inline Faces randomFaces(int n, float extent, float size, unsigned seed, float origin = 0.0f) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> place(0, static_cast<int>(extent * 1024));
    std::uniform_int_distribution<int> offset(-static_cast<int>(size * 1024), static_cast<int>(size * 1024));
    Faces faces;
    for (int i = 0; i < n; ++i) {
        TestFace f{};
        float base[3];
        for (int k = 0; k < 3; ++k) base[k] = origin + place(rng) / 1024.0f;
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) f.c[j][k] = base[k] + (j == 0 ? 0.0f : offset(rng) / 1024.0f);
        f.id = i;
        faces.push_back(f);
    }
    return faces;
}

}  // namespace treetest
