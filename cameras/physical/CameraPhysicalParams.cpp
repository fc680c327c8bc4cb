/*
 * Registers the camera's parameters with their names, defaults and help texts, and hands out the
 * single descriptor that holds them. These defaults are what an untouched parameter gets; the
 * zeros in CameraPhysicalParams only stand until the list first fills the record. Boolean
 * parameters land in int fields there, so a changed type or position must be matched in the
 * record.
 */
#include "cameras/physical/CameraPhysicalParams.h"

#include "qutils/Parameters.h"

namespace QUtils {

namespace {

// Registered in the order of CameraPhysicalParams, whose fields they fill.
struct CameraPhysicalParamsDesc final : QuilParameterListDesc {
    CameraPhysicalParamsDesc() {
        // Chooses the shutter model in fillCameraState, and with it which shutter parameters
        // count: speed for 0, angle and offset for 1, latency for 2. Another value opens the
        // shutter for one frame.
        addParamInt("type", 0, PARAM_SINGLE, "0-still camera; 1-movie camera; 2- video camera");
        addParamFloat("film_width", 36.0f, PARAM_SINGLE, "film gate in mm");
        addParamFloat("focal_length", 40.0f, PARAM_SINGLE, "focal length in mm");
        addParamFloat("zoom_factor", 1.0f, PARAM_SINGLE, "zoom factor");
        addParamFloat("distortion", 0.0f, PARAM_SINGLE, "distortion");
        addParamInt("distortion_type", 0, PARAM_SINGLE, "0-quadratic; 1-cubic; 2-lens file");
        addParamFloat("f_number", 8.0f, PARAM_SINGLE, "f-stop");
        addParamFloat("lens_shift", 0.0f, PARAM_SINGLE, "lens shift");
        // A divisor of the second: 300 at 30 frames a second opens the shutter for 30 / 300 = 0.1
        // frame.
        addParamFloat("shutter_speed", 300.0f, PARAM_SINGLE, "the shutter speed");
        // A full turn is one frame, so 180 degrees is half a frame.
        addParamFloat("shutter_angle", 180.0f, PARAM_SINGLE, "shutter angle in degrees");
        addParamFloat("shutter_offset", 0.0f, PARAM_SINGLE, "shutter offset in degrees");
        // Adds to a base of one frame: 0 gives one frame, and 0.1 at 30 frames a second gives
        // four.
        addParamFloat("latency", 0.0f, PARAM_SINGLE);
        addParamFloat("ISO", 200.0f, PARAM_SINGLE);
        // Decides whether focus_distance or target_distance becomes the camera's focus distance.
        addParamBool("specify_focus", false, PARAM_SINGLE);
        addParamFloat("focus_distance", 200.0f, PARAM_SINGLE, "focus distance in mm");
        addParamBool("targeted", true, PARAM_SINGLE, "1-specify a target distance; 0-target distance not specified");
        addParamFloat("target_distance", 200.0f, PARAM_SINGLE, "target distance");
        addParamFloat("dof_display_threshold", 0.001f, PARAM_SINGLE, "display threshold for depth-of-field");
        addParamBool("exposure", true, PARAM_SINGLE, "1- exposure color correction; 0-disable exposure color correction");
        // Equal components leave the three exposure channels equal.
        addParamColor("white_balance", Color(1.0f, 1.0f, 1.0f), PARAM_SINGLE);
        addParamFloat("vignetting", 1.0f, PARAM_SINGLE, "Strength of vignetting effect");
        // While this is off, the camera state gets 0 blades whatever blades_num says.
        addParamBool("blades_enable", false, PARAM_SINGLE, "1- enable Bokeh effects; 0- disable Bokeh effects");
        addParamInt("blades_num", 5, PARAM_SINGLE, "number of blades - 0 means its disabled");
        addParamFloat("blades_rotation", 0.0f, PARAM_SINGLE, "blade rotation in radians");
        addParamFloat("center_bias", 0.0f, PARAM_SINGLE, "center bias");
        addParamFloat("anisotropy", 0.0f, PARAM_SINGLE, "Bokeh anisotropy");
        // This switch, use_moblur and subdivs reach the renderer through the sequence data,
        // written in PhysicalCamera::renderBegin.
        addParamBool("use_dof", false, PARAM_SINGLE);
        addParamBool("use_moblur", false, PARAM_SINGLE);
        addParamInt("subdivs", 6, PARAM_SINGLE);
        addParamBool("dont_affect_settings", false, PARAM_SINGLE,
                     "This is here so we can suppress a PhysicalCamera node from affecting the main QuilRenderer "
                     "sequence and frame data.");
        addParamString("lens_file", "", PARAM_SINGLE, "LENS file with camera lens-type image distortion description");
        addParamBool("specify_fov", false, PARAM_SINGLE,
                     "true to use explicit field of view and false to use the focal length");
        addParamFloat("fov", 0.5f * 3.14159274f, PARAM_SINGLE,
                      "the FOV value (in radians) to use when specify_fov is true");
        addParamFloat("horizontal_shift", 0.0f, PARAM_SINGLE, "the horizontal lens shift");
        addParamFloat("horizontal_offset", 0.0f, PARAM_SINGLE, "The horizontal offset");
        addParamFloat("vertical_offset", 0.0f, PARAM_SINGLE, "The vertical offset");
    }
};

}  // namespace

QuilParameterListDesc* cameraPhysicalParamDesc() {
    // Built once, on the first call. Later calls return the same object, which stays owned by this
    // function.
    static CameraPhysicalParamsDesc desc;
    return &desc;
}

}  // namespace QUtils
