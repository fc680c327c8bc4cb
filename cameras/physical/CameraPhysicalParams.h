// The parameter record of the CameraPhysical plug-in. The parameter list binds it as a whole,
// field by field in registration order (see CameraPhysical.cpp): keep the two in step.
#pragma once

#include "qutils/Types.h"
#include "tools/descdump/CharString.h"

namespace QUtils {

class QuilParameterListDesc;

struct CameraPhysicalParams {
    int type = 0;  // 0 still, 1 movie, 2 video
    float filmWidth = 0.0f;    // millimetres
    float focalLength = 0.0f;  // millimetres
    float zoomFactor = 0.0f;
    float distortion = 0.0f;
    int distortionType = 0;  // 0 quadratic, 1 cubic, 2 lens file
    float fNumber = 0.0f;
    float lensShift = 0.0f;
    float shutterSpeed = 0.0f;
    float shutterAngle = 0.0f;   // degrees
    float shutterOffset = 0.0f;  // degrees
    float latency = 0.0f;        // seconds
    float iso = 0.0f;
    int specifyFocus = 0;
    float focusDistance = 0.0f;
    int targeted = 0;
    float targetDistance = 0.0f;
    float dofDisplayThreshold = 0.0f;
    int exposure = 0;
    Color whiteBalance;
    float vignetting = 0.0f;
    int bladesEnable = 0;
    int bladesNum = 0;
    float bladesRotation = 0.0f;  // degrees
    float centerBias = 0.0f;
    float anisotropy = 0.0f;
    int useDof = 0;
    int useMoblur = 0;
    int subdivs = 0;
    int dontAffectSettings = 0;
    CharString lensFile;
    int specifyFov = 0;
    float fov = 0.0f;  // radians
    float horizontalShift = 0.0f;
    float horizontalOffset = 0.0f;
    float verticalOffset = 0.0f;
};

// The parameters of CameraPhysical in the order of the record (made on first use, so that the
// plug-in's static descriptor can be built over it).
QuilParameterListDesc* cameraPhysicalParamDesc();

}  // namespace QUtils
