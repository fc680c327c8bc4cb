// What the particle plug-in hands its instances and primitives: the non-list settings at one
// time, the positions and motion of one time, and the per-particle shading channels of one time.
// The arrays are shared handles: copying a record shares its lists.
#pragma once

#include "framework/plugin/RefArray.h"
#include "qutils/Types.h"

struct ParticleSettings {
    float spriteWidth = 1.0f;
    float spriteHeight = 1.0f;
    float spriteTwist = 0.0f;  // degrees
    float multiRadius = 1.0f;
    float pointSize = 1.0f;
    float lineWidth = 1.0f;
    float tailLength = 1.0f;
};

// Part bits of readParticleSnapshot.
enum ParticleSnapshotParts { SnapshotPositions = 1, SnapshotVelocities = 2, SnapshotRadii = 4, SnapshotIds = 8 };

struct ParticleSnapshot {
    QUtils::RefArray<QUtils::Vector> positions;
    QUtils::RefArray<QUtils::Vector> velocities;
    QUtils::RefArray<float> radii;
    QUtils::RefArray<int> ids;
};

struct ParticleData {
    enum { colorChannels = 8, floatChannels = 8 };
    // acceleration, colour, emission, user colours 1 to 5
    QUtils::RefArray<QUtils::Color> colors[colorChannels];
    // age, lifespan, opacity, user floats 1 to 5
    QUtils::RefArray<float> floats[floatChannels];
};
