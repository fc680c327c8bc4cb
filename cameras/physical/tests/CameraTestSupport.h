// The physical camera under test without its plug-in: a parameter list over the plug-in's
// parameters bound to a record, a PhysicalCamera on it and a stand-in renderer of 640 × 480.
#pragma once

#include <cmath>

#include "cameras/physical/PhysicalCamera.h"
#include "qutils/ParamValue.h"
#include "qutils/Parameters.h"
#include "qutils/SceneHost.h"
#include "qutils/SettingsRecords.h"

namespace cameratest {

using namespace QUtils;

struct CameraFixture {
    CameraFixture() {
        list._setParamCacheStruct(&params);
        camera.bind(&params, &list);
        renderer.frame.imgWidth = 640;
        renderer.frame.imageHeight = 480;
    }

    void set(const char* name, const ParamItem& value) {
        static_cast<QuilParamValue*>(list.getParam(name))->setValue(value);
    }
    // Render and frame begin as the core runs them for an installed camera.
    void begin(double frameTime = 0.0) {
        list.cacheParams(0.0);
        camera.renderBegin(&renderer);
        renderer.frame.frameTime = frameTime;
        camera.frameBegin(&renderer);
    }
    CameraState state() {
        CameraState s;
        camera.stateAt(0.0, s);
        return s;
    }

    StandInRenderer renderer;
    QuilParameterList list{cameraPhysicalParamDesc()};
    CameraPhysicalParams params;
    PhysicalCamera camera;
};

// The film-to-lens distance of the default camera (40 mm focused at 200 units, metres).
constexpr double defaultImageDistance = 0.04 * 200.0 / (200.0 - 0.04);

}  // namespace cameratest
