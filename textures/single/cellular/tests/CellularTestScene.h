// The cellular texture with red centre, green edge and blue background colours, and its
// components output.
#pragma once

#include "textures/single/common/tests/ProceduralTestScene.h"

class CellularScene : public ProceduralTestScene {
public:
    CellularScene() : ProceduralTestScene("TexCellular") {
        setColor(texture, "center_color", QUtils::AColor(1.0f, 0.0f, 0.0f, 1.0f));
        setColor(texture, "edge_color", QUtils::AColor(0.0f, 1.0f, 0.0f, 1.0f));
        setColor(texture, "bg_color", QUtils::AColor(0.0f, 0.0f, 1.0f, 1.0f));
    }

    QUtils::TextureVectorInterface* components() {
        return static_cast<QUtils::TextureVectorInterface*>(outputOf(texture, "components"));
    }
    QUtils::Vector componentsAt(const QUtils::Vector& p) {
        QUtils::QuilContext rc = context();
        rc.shadePoint = QUtils::TracePoint(p.x, p.y, p.z);
        return components()->getTexVector(rc);
    }
};

// (F1, F2, F3) at (0.37, 1.21, -0.53) with size 0.2, spread 0.5, density 4; the nearest point's
// chess parity there is 0. From an independent script of the search.
const QUtils::Vector cellularSample(0.37f, 1.21f, -0.53f);
const QUtils::Vector cellularSampleF(0.34962279f, 0.56085837f, 0.61896324f);
