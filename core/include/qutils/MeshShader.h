// Callback through which a mesh shades a point of its surface for a caller outside the render
// (baking, mesh lights): the mesh prepares the shading context as for a hit and calls shade.
#pragma once

namespace QUtils {
class QuilContext;
}

class MeshShader {
public:
    virtual ~MeshShader() {}
    virtual void shade(QUtils::QuilContext& rc) = 0;
};
