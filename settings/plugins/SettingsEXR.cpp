// OpenEXR output: the EXR block of the sequence data, the writer's EXR settings and, per frame,
// the camera record for the file header.
#include "qutils/QuilRenderer.h"
#include "qutils/SettingsRecords.h"
#include "settings/plugins/ImageFormatSettings.h"
#include "settings/plugins/SettingsDesc.h"
#include "tools/descdump/CharString.h"

namespace QUtils {

// Feeds the EXR parameters to two receivers: the exr block of the sequence data and the EXR
// writer, if one is found. Sequence set-up must run before the frames, because it looks up the
// writer that setupFrameData uses. Each frame then rebuilds one camera record from the frame data
// and gives the writer its address. Without a writer the sequence block is still filled, but the
// frame step does nothing.
class SettingsEXR final : public RenderViewBase {
public:
    explicit SettingsEXR(QuilPluginDesc* desc);
    void setupSequenceData(QuilSequenceData* sequence) override;
    void setupFrameData(QuilFrameData* frame) override;

private:
    void fillCamera(QuilFrameData& frame);

    int compression = 0;
    int bitsPerChannel = 0;
    CharString extraAttributes;
    // A member, not a local, because the writer is given its address; it therefore outlives
    // setupFrameData and is overwritten in place by the next frame.
    EXRCameraRecord camera;
    // The writer's EXR interface found at the last sequence set-up; null when that set-up
    // stopped early, so a frame never reaches a writer of an earlier sequence.
    EXRWriterSettings* exrWriter = nullptr;
    // Our reference to the text handed to the sequence data: it stays valid until the next
    // set-up, whatever re-caching does to extraAttributes.
    CharString heldAttributes;
};

SettingsEXR::SettingsEXR(QuilPluginDesc* desc) : RenderViewBase(desc) {
    QuilParameterList* p = getParameterList();
    p->setParamCache("compression", &compression);
    p->setParamCache("bits_per_channel", &bitsPerChannel);
    p->setParamCache("extra_attributes", &extraAttributes);
}

void SettingsEXR::setupSequenceData(QuilSequenceData* sequence) {
    cacheAtSequenceStart();
    exrWriter = nullptr;
    heldAttributes = extraAttributes;
    // Only 16 selects half floats: 16 gives 1, while 32 or any other number gives 0. The writer
    // below receives the number itself.
    sequence->exr.halfFloat = bitsPerChannel == 16 ? 1 : 0;
    sequence->exr.compression = compression;
    sequence->exr.extraAttributes = textOrNull(heldAttributes);

    exrWriter = static_cast<EXRWriterSettings*>(
        findFormatWriter(sequence, "SettingsEXR", "EXR", EXRWriterSettings::ID));
    if (!exrWriter) return;
    exrWriter->setCompression(compression);
    exrWriter->setBitsPerChannel(bitsPerChannel);
    exrWriter->setExtraAttributes(&extraAttributes);
}

void SettingsEXR::setupFrameData(QuilFrameData* frame) {
    if (!exrWriter) return;
    fillCamera(*frame);
    exrWriter->setCameraRecord(&camera);
}

namespace {

void setRow(float (&row)[4], const Vector& v, float w) {
    row[0] = v.x;
    row[1] = v.y;
    row[2] = v.z;
    row[3] = w;
}

}  // namespace

void SettingsEXR::fillCamera(QuilFrameData& frame) {
    camera.valid = 1;
    const Matrix& axes = frame.cameraToWorld.m;
    const TracePoint& position = frame.cameraToWorld.offs;
    const TracePoint& offset = frame.originOffset;
    // The rows take the camera axes in the order 0, 2, minus 1. Identity axes thus become the rows
    // (1,0,0), (0,0,1) and (0,-1,0).
    setRow(camera.matrix[0], axes.f[0], 0.0f);
    setRow(camera.matrix[1], axes.f[2], 0.0f);
    setRow(camera.matrix[2], -axes.f[1], 0.0f);
    // The frame's position is relative to originOffset, so the offset is added back: x = 2 with an
    // offset of 100 is written as 102.
    const Vector world(float(position.x) + float(offset.x), float(position.y) + float(offset.y),
                       float(position.z) + float(offset.z));
    setRow(camera.matrix[3], world, 1.0f);
    camera.cameraValueAfterClipping = frame.cameraValueAfterClipping;
    // Radians to degrees: a fov of 1.5708 becomes about 90.
    camera.fovDegrees = 180.0f * frame.fov / 3.14159265f;
    camera.focalDistance = frame.focalDistance;
    camera.cameraValuesAfterFov[0] = frame.cameraValuesAfterFov[0];
    camera.cameraValuesAfterFov[1] = frame.cameraValuesAfterFov[1];
    // With clipping off, the frame's own distances are ignored and the range is 0 to 1e30, in
    // effect unlimited.
    camera.clipNear = frame.clippingOn ? frame.clipNear : 0.0f;
    camera.clipFar = frame.clippingOn ? frame.clipFar : 1e30f;

    const auto* physical = static_cast<PhysicalCameraRecord*>(frame.getInterface(PhysicalCameraRecord::ID));
    // All three values come from the physical camera record or, if the frame offers none, all
    // three from these constants.
    camera.filmWidth = physical ? physical->filmWidth : 36.0f;
    camera.focalLength = physical ? physical->focalLength : 40.0f;
    camera.fNumber = physical ? physical->fNumber : 8.0f;
}

SettingsEXRDesc::SettingsEXRDesc() : SettingsDesc(2007111502, "SettingsEXR") {
    params.addParamInt("compression", 0, PARAM_SINGLE,
                       "Compression for OpenEXR output (0 - default, 1 - no compression, 2 - RLE, 3 - ZIPS, 4 - "
                       "ZIP, 5 - PIZ, 6 - pxr24)");
    params.addParamInt("bits_per_channel", 16, PARAM_SINGLE, "Bits per channel (16 or 32)");
    params.addParamString("extra_attributes", "", PARAM_SINGLE, "Extra attributes to write in the header");
}

Plugin* SettingsEXRDesc::newPlugin(PluginBase*) { return new SettingsEXR(this); }

}  // namespace QUtils
