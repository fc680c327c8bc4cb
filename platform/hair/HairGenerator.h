// What fur faces ask of the fur generator that owns them (beyond HairGeneratorBase): the fur's
// parameters and each single hair, rebuilt from its seeds whenever it is needed; and the texture
// look-ups at a hair's root.
#pragma once

#include "platform/hair/HairGeneratorBase.h"
#include "qutils/Types.h"

namespace QUtils {

class HairGenerator : public HairGeneratorBase {
public:
    virtual float getThicknessBase() = 0;  // 6
    virtual Vector getGravity() = 0;       // 7
    virtual float getLengthBase() = 0;     // 8
    virtual float getBend() = 0;           // 9
    virtual float getTaper() = 0;          // 10
    virtual float getLengthVar() = 0;      // 11
    virtual float getDirVar() = 0;         // 12
    virtual float getThicknessVar() = 0;   // 13
    virtual float getGravityVar() = 0;     // 14
    // Hair `hair` of the face: K knot positions and, when both axis outputs are given, the two
    // cross-section axes of every knot. 1 when the hair exists, 0 when it is rejected.
    virtual int generateHair(int faceId, int hair, const Vector corners[3], const Vector normals[3], Vector* positions,
                             Vector* axesS, Vector* axesU) = 0;  // 15
    // The hair's root as barycentric coordinates of its face.
    virtual void getRootCoords(Vector& bary, int faceId, int hair) = 0;  // 16

protected:
    ~HairGenerator() {}
};

// Texture look-ups at a hair's root (face index, barycentric coordinates, root point, normal).
// Without a texture: factor 1, or the given normal for the directions.
class HairMapper {
public:
    virtual float mapLength(int face, const Vector& bary, const Vector& root, const Vector& normal) = 0;
    virtual void mapBendDirection(Vector& out, int face, const Vector& bary, const Vector& root,
                                  const Vector& normal) = 0;
    virtual void mapInitialDirection(Vector& out, int face, const Vector& bary, const Vector& root,
                                     const Vector& normal) = 0;
    virtual float mapBend(int face, const Vector& bary, const Vector& root, const Vector& normal) = 0;
    virtual float mapGravity(int face, const Vector& bary, const Vector& root, const Vector& normal) = 0;
    virtual float mapDensity(int face, const Vector& bary, const Vector& root, const Vector& normal) = 0;
    virtual float mapThickness(int face, const Vector& bary, const Vector& root, const Vector& normal) = 0;

protected:
    ~HairMapper() {}
};

}  // namespace QUtils
