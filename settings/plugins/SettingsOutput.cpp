// The output image's description: the output-options record, the animation range, the frame
// stamp and the render-element naming at sequence set-up; image and region sizes per frame.
#include <climits>
#include <cmath>
#include <cstdint>

#include "framework/plugin/RenderSettings.h"
#include "qutils/QuilRenderer.h"
#include "qutils/SettingsRecords.h"
#include "settings/plugins/FrameStamp.h"
#include "settings/plugins/ImageFormatSettings.h"
#include "settings/plugins/SettingsDesc.h"
#include "tools/descdump/CharString.h"

namespace QUtils {

// Describes the output image to the core in two stages. At sequence set-up the parameters are
// cached, the animation range goes into the sequence, fillOutput fills the output-options record
// with its frame list and element naming, and updateFrameStamp finds or adds a stamp record. At
// frame set-up the sizes and regions given in the scene are written to the frame from the same
// cached fields, so sequence set-up has to come first. A stamp added here belongs to the plug-in
// and is removed at render end or on destruction.
class SettingsOutput final : public QuilRenderSettings {
public:
    // Frame lists longer than this are refused (a stray interval would otherwise size the
    // record's array by billions).
    static constexpr int64_t maxFrames = 1000000;

    explicit SettingsOutput(QuilPluginDesc* desc);
    ~SettingsOutput() override;
    void setupSequenceData(QuilSequenceData* sequence) override;
    void setupFrameData(QuilFrameData* frame) override;
    void renderEnd(QuilRenderer* renderer) override;

private:
    void fillOutput(QuilSequenceData& sequence, OutputOptions& record);
    void fillFrameList(QuilSequenceData& sequence, OutputOptions& record);
    void setElementNaming(OutputOptions& record);
    void updateFrameStamp(QuilSequenceData& sequence);
    void dropFrameStamp();

    int imgWidth = 0, imgHeight = 0;
    CharString imgFile, imgDir;
    double animStart = 0.0, animEnd = 0.0;
    int animFramePadding = 0, frameStart = 0;
    float framesPerSecond = 0.0f, imgPixelAspect = 0.0f;
    int imgSeparateAlpha = 0, imgNoAlpha = 0, imgFileNeedFrameNumber = 0, animRenumberOn = 0;
    float animRenumberStart = 0.0f, animRenumberStep = 0.0f, animRenFrameStart = 0.0f;
    int imgRawFile = 0, imgRawFileVFB = 0;
    // Image region as floats; the r fields below hold the bitmap region as ints. Both are read
    // only in setupFrameData, and only where the scene gives them.
    float rgnLeft = 0.0f, rgnWidth = 0.0f, rgnTop = 0.0f, rgnHeight = 0.0f;
    int bmpWidth = 0, bmpHeight = 0;
    int rLeft = 0, rWidth = 0, rTop = 0, rHeight = 0;
    int frameStampEnabled = 0;
    CharString frameStampText;
    int relementsSeparateFolders = 0;
    CharString relementsDivider;

    OutputOptions* output = nullptr;      // found at the last sequence set-up; not owned
    FrameStamp* ownStamp = nullptr;       // the stamp record this plug-in added, if any
    QuilSequenceData* stampSequence = nullptr;  // where ownStamp is listed
};

SettingsOutput::SettingsOutput(QuilPluginDesc* desc) : QuilRenderSettings(desc) {
    // "frames" is missing on purpose from these bindings: its elements may be lists, so
    // fillFrameList reads it from the parameter list directly.
    QuilParameterList* p = getParameterList();
    p->setParamCache("img_width", &imgWidth);
    p->setParamCache("img_height", &imgHeight);
    p->setParamCache("img_file", &imgFile);
    p->setParamCache("img_dir", &imgDir);
    p->setParamCache("anim_start", &animStart);
    p->setParamCache("anim_end", &animEnd);
    p->setParamCache("anim_frame_padding", &animFramePadding);
    p->setParamCache("frame_start", &frameStart);
    p->setParamCache("frames_per_second", &framesPerSecond);
    p->setParamCache("img_pixelAspect", &imgPixelAspect);
    p->setParamCache("img_separateAlpha", &imgSeparateAlpha);
    p->setParamCache("img_noAlpha", &imgNoAlpha);
    p->setParamCache("img_file_needFrameNumber", &imgFileNeedFrameNumber);
    p->setParamCache("anim_renumber_on", &animRenumberOn);
    p->setParamCache("anim_renumber_start", &animRenumberStart);
    p->setParamCache("anim_renumber_step", &animRenumberStep);
    p->setParamCache("anim_ren_frame_start", &animRenFrameStart);
    p->setParamCache("img_rawFile", &imgRawFile);
    p->setParamCache("img_rawFileVFB", &imgRawFileVFB);
    p->setParamCache("rgn_left", &rgnLeft);
    p->setParamCache("rgn_width", &rgnWidth);
    p->setParamCache("rgn_top", &rgnTop);
    p->setParamCache("rgn_height", &rgnHeight);
    p->setParamCache("bmp_width", &bmpWidth);
    p->setParamCache("bmp_height", &bmpHeight);
    p->setParamCache("r_left", &rLeft);
    p->setParamCache("r_width", &rWidth);
    p->setParamCache("r_top", &rTop);
    p->setParamCache("r_height", &rHeight);
    p->setParamCache("frame_stamp_enabled", &frameStampEnabled);
    p->setParamCache("frame_stamp_text", &frameStampText);
    p->setParamCache("relements_separateFolders", &relementsSeparateFolders);
    p->setParamCache("relements_divider", &relementsDivider);
}

// renderEnd normally took the stamp away; a plug-in deleted in mid-render still unlists it.
SettingsOutput::~SettingsOutput() { dropFrameStamp(); }

// Caching comes first because everything after it reads the fields. The animation range is written
// straight to the sequence and so does not depend on the output record being there.
void SettingsOutput::setupSequenceData(QuilSequenceData* sequence) {
    cacheAtSequenceStart();
    sequence->animStart = animStart;
    sequence->animEnd = animEnd;
    output = static_cast<OutputOptions*>(sequence->getInterface(OutputOptions::ID));
    if (output)
        fillOutput(*sequence, *output);
    else
        printSettingsMessage(sequence, "[SettingsOutput] Cannot get EXT_SDATA_OUTPUT_OPTIONS interface.\n");
    // Outside the if/else above, so the stamp is set up even when the output record is missing.
    updateFrameStamp(*sequence);
}

namespace {

// Changes the one bit and leaves the rest: flags 5 with bit 4 become 1 when on is false and stay 5
// when it is true. Clearing matters because the record may still carry the bit from an earlier
// set-up.
void setFlag(int& flags, int bit, bool on) { flags = on ? flags | bit : flags & ~bit; }

}  // namespace

// Overwrites the record's plain fields first, then calls the two helpers. imageWriterPlugin, used
// by setElementNaming, thus sees a record whose file name, folder and raw-file values are already
// current.
void SettingsOutput::fillOutput(QuilSequenceData& sequence, OutputOptions& record) {
    record.imgWidth = imgWidth;
    record.imgHeight = imgHeight;
    record.setFileName(imgFile.ptr());
    record.setFolder(imgDir.ptr());
    setFlag(record.flags, OutputOptions::FRAME_NUMBER_IN_NAME, imgFileNeedFrameNumber != 0);
    record.rawFile = imgRawFile;
    record.rawFileVFB = imgRawFileVFB;
    record.frameStart = frameStart;
    record.framesPerSecond = framesPerSecond;
    record.framePadding = animFramePadding;
    record.renumberOn = animRenumberOn != 0 ? 1 : 0;
    record.renumberStart = animRenumberStart;
    record.renumberStep = animRenumberStep;
    record.renumberFirstFrame = animRenFrameStart;
    record.pixelAspect = imgPixelAspect;
    // The sense is reversed: the parameter asks for a separate alpha file, the flag says alpha
    // stays in the main image. So 0 sets the flag and any other value clears it.
    setFlag(record.flags, OutputOptions::ALPHA_IN_MAIN_IMAGE, imgSeparateAlpha == 0);
    // Independent of the flag above; with img_separateAlpha at 0 and img_noAlpha at 1, both flags
    // are set.
    setFlag(record.flags, OutputOptions::NO_ALPHA, imgNoAlpha == 1);
    fillFrameList(sequence, record);
    setElementNaming(record);
}

namespace {

// One element of "frames": a frame, or the interval [start, end] (empty when end < start).
struct FrameRange {
    // Both ends belong to the range: {3, 5} is three frames and {5, 5} is one.
    int start, end;
    // Widening to 64 bits before subtracting keeps the extreme case right: from INT_MIN to INT_MAX
    // there are 4294967296 frames, more than an int can hold.
    int64_t count() const { return end >= start ? int64_t(end) - start + 1 : 0; }
};

// Element index as a frame number: a whole number in the int range (5.0 counts as 5).
bool readFrame(QuilPluginParameter& list, int index, int& frame) {
    // Non-numeric elements are turned away by type before a value is asked for. On each false
    // return, frame keeps its old value.
    const int type = list.getType(index, 0.0);
    if (type != TYPE_INT && type != TYPE_FLOAT && type != TYPE_DOUBLE) return false;
    // Read as a double so that the next test can judge the number before it is converted. That
    // test is written as a negation to refuse NaN too, for which every comparison is false; 5.5
    // fails on the fraction and 2147483648.0 on the range.
    const double value = list.getDouble(index, 0.0);
    if (!(value >= double(INT_MIN) && value <= double(INT_MAX)) || value != std::trunc(value)) return false;
    // Reached only with a whole number in range; converting a double outside the int range would
    // be undefined.
    frame = int(value);
    return true;
}

// Element index of "frames": a frame, or a list whose first two elements are frames. False
// for anything else.
bool readFrameRange(QuilPluginParameter& frames, int index, FrameRange& range) {
    if (frames.getType(index, 0.0) != TYPE_LIST) {
        // A single frame becomes a range with equal ends, so 7 gives [7, 7] and callers need no
        // separate case.
        if (!readFrame(frames, index, range.start)) return false;
        range.end = range.start;
        return true;
    }
    // Between enterElement and leaveElement, calls on frames address the inner list; that is why
    // indexes 0 and 1 below mean its start and end.
    void* element = frames.enterElement(index);
    if (!element) return false;
    const bool isInterval =
        frames.getCount(0.0) >= 2 && readFrame(frames, 0, range.start) && readFrame(frames, 1, range.end);
    // The result is held in a variable so that this runs whether or not the element was an
    // interval; returning early would leave frames inside the inner list. After a failure range
    // may be half written, as with a start but no valid end, so callers use it only on true.
    frames.leaveElement(element);
    return isInterval;
}

}  // namespace

// Works in two passes: the first counts the frames and finds unusable elements, the second writes
// the frames into an array of exactly that size. Both must accept the same elements, which is why
// both go through readFrameRange.
void SettingsOutput::fillFrameList(QuilSequenceData& sequence, OutputOptions& record) {
    QuilPluginParameter* frames = getParameterList()->getGivenParam("frames");
    // With no list given, the record's frames stay as they are.
    if (!frames) return;
    const int n = frames->getCount(0.0);
    const int elements = n < 0 ? 1 : n;  // a single value is a list of one
    int64_t count = 0;
    bool skipped = false;
    FrameRange range{};
    // Stops once the limit is passed, so count exceeds maxFrames by at most one interval and
    // cannot overflow 64 bits. Elements after that point are not examined.
    for (int i = 0; i < elements && count <= maxFrames; ++i) {
        // A reversed interval such as [10, 5] is well formed: it adds 0 frames and is not reported
        // as skipped.
        if (readFrameRange(*frames, i, range))
            count += range.count();
        else
            skipped = true;
    }
    // Reported once after the loop, however many elements were skipped; the usable ones still
    // count.
    if (skipped)
        printSettingsMessage(&sequence,
                             "[SettingsOutput] Elements of the frame list that are neither an integer nor a list of "
                             "two integers are skipped.\n");
    // An empty list, or one with only skipped elements or reversed intervals, leaves the record's
    // frames untouched.
    if (count == 0) return;
    // Exactly 1000000 frames are still accepted; one more and the whole list is dropped rather
    // than cut short.
    if (count > maxFrames) {
        printSettingsMessage(&sequence, "[SettingsOutput] The frame list holds more than %lld frames; it is ignored.\n",
                             static_cast<long long>(maxFrames));
        return;
    }
    // count lies between 1 and maxFrames here, so the cast to int loses nothing.
    int* out = record.replaceFrames(int(count));
    for (int i = 0; i < elements; ++i) {
        // Elements refused in the first pass are refused again, this time without a message. For
        // 1, [4, 6], [9, 8], 12 the count was 1 + 3 + 0 + 1 = 5, and the array becomes 1, 4, 5, 6,
        // 12. List order and duplicates are kept.
        if (!readFrameRange(*frames, i, range)) continue;
        // The counter is 64-bit so that an interval ending at INT_MAX terminates; an int would
        // overflow on the last step.
        for (int64_t f = range.start; f <= range.end; ++f) *out++ = int(f);
    }
}

// Passes the naming rules for render elements to the image writer chosen for this record. A writer
// without the RenderElementNaming interface is passed over without a message.
void SettingsOutput::setElementNaming(OutputOptions& record) {
    PluginBase* writer = imageWriterPlugin(record);
    auto* naming = static_cast<RenderElementNaming*>(PluginBase::getInterface(writer, RenderElementNaming::ID));
    if (!naming) return;
    // The same value as the record's framePadding, so the writer and the record are told the same
    // number of digits.
    naming->setFramePadding(animFramePadding);
    // The separator is a single character: of "_x" only '_' is used, and an empty divider falls
    // back to '.'.
    naming->setSeparator(relementsDivider.empty() ? '.' : relementsDivider.ptr()[0]);
    naming->setSeparateFolders(relementsSeparateFolders != 0 ? 1 : 0);
}

// Reuses a stamp the sequence already lists, whether this plug-in added it at an earlier set-up or
// it came from elsewhere, and adds one only if there is none. Repeated set-ups of one sequence
// therefore do not pile up stamps.
void SettingsOutput::updateFrameStamp(QuilSequenceData& sequence) {
    auto* stamp = static_cast<SequenceDataFrameStamp*>(sequence.getInterface(SequenceDataFrameStamp::ID));
    if (!stamp) {
        // Needed before ownStamp is overwritten: otherwise the old stamp would leak and stay
        // listed. It does nothing if no stamp is owned.
        dropFrameStamp();  // listed in another sequence's data
        ownStamp = new FrameStamp;
        // Remembered because removal needs the sequence the stamp was added to, and neither
        // renderEnd nor the destructor is handed one.
        stampSequence = &sequence;
        sequence.addInterface(ownStamp, 0);
        stamp = ownStamp;
    }
    // Applies to a found stamp as well as a new one, and the text is set even when the stamp is
    // disabled.
    FrameStamp::setText(*stamp, frameStampText.ptr());
    stamp->enabled = frameStampEnabled;
}

// Unlists the stamp before deleting it, so the sequence is not left with a pointer to freed
// memory. stampSequence must still exist at this point. Clearing the pointers lets a second call,
// such as the destructor's after renderEnd, return at once.
void SettingsOutput::dropFrameStamp() {
    if (!ownStamp) return;
    stampSequence->removeInterface(ownStamp);
    delete ownStamp;
    ownStamp = nullptr;
    stampSequence = nullptr;
}

// Only a stamp added by this plug-in goes away; one found in the sequence stays listed.
void SettingsOutput::renderEnd(QuilRenderer* renderer) { dropFrameStamp(); }

// Uses the fields as cached at sequence set-up. Apart from the pixel aspect, a value is written
// only if the scene gives it, so a descriptor default such as 640 does not replace a size the
// frame already has.
void SettingsOutput::setupFrameData(QuilFrameData* frame) {
    frame->pixelAspect = imgPixelAspect;
    if (isGiven("rgn_left")) frame->rgnLeft = rgnLeft;
    if (isGiven("rgn_width")) frame->rgnWidth = rgnWidth;
    if (isGiven("rgn_top")) frame->rgnTop = rgnTop;
    if (isGiven("rgn_height")) frame->rgnHeight = rgnHeight;
    // The output size counts only while the core has not sized the bitmap.
    if (frame->bmpWidth == 0 && isGiven("img_width")) frame->imgWidth = imgWidth;
    if (frame->bmpHeight == 0 && isGiven("img_height")) frame->imageHeight = imgHeight;
    // Must stay below the two image-size tests, which look at the frame's bitmap size as it came
    // in. With an incoming width of 0 and both img_width and bmp_width given, both are taken;
    // assigned earlier, a nonzero bmp_width would suppress img_width.
    if (isGiven("bmp_width")) frame->bmpWidth = bmpWidth;
    if (isGiven("bmp_height")) frame->bmpHeight = bmpHeight;
    if (isGiven("r_left")) frame->bmpRegionLeft = rLeft;
    if (isGiven("r_width")) frame->bmpRegionWidth = rWidth;
    if (isGiven("r_top")) frame->bmpRegionTop = rTop;
    if (isGiven("r_height")) frame->bmpRegionHeight = rHeight;
}

// Declares the names the constructor binds, plus "frames". The animation range is double, matching
// the animStart and animEnd fields.
SettingsOutputDesc::SettingsOutputDesc() : SettingsDesc(2005052502, "SettingsOutput") {
    params.addParamInt("img_width", 640, PARAM_SINGLE, "Output image width", "displayName=(Image width)");
    params.addParamInt("img_height", 480, PARAM_SINGLE, "Output image height", "displayName=(Image height)");
    params.addParamFloat("img_pixelAspect", 1.0f, PARAM_SINGLE, "Output image pixel aspect", "displayName=(Pixel aspect)");
    params.addParamString("img_file", "", PARAM_SINGLE, "Output image file", "displayName=(File name)");
    params.addParamString("img_dir", "", PARAM_SINGLE, "Output image dir", "displayName=(Dir name)");
    params.addParamBool("img_file_needFrameNumber", false, PARAM_SINGLE,
                        "If true, the frame number is added to the image file name");
    params.addParamBool("img_separateAlpha", false, PARAM_SINGLE,
                        "If true, the alpha channel will be written to a separate file");
    params.addParamBool("img_noAlpha", false, PARAM_SINGLE,
                        "If true, the alpha channel will not be written the final image");
    params.addParamBool("img_rawFile", false, PARAM_SINGLE,
                        "If true, Quil will render to a tiled file format (.quimg or .exr). This is automatically "
                        "turned on for file formats that only support tiled writing (like .quimg)");
    // An Int rather than a Bool because it has three settings; the number goes to the record's
    // rawFileVFB unchanged.
    params.addParamInt("img_rawFileVFB", 1, PARAM_SINGLE,
                       "If writing to a tiled file format, specifies whether a memory VFB window should be displayed "
                       "(0 - no memory VFB, 1 - full memory VFB, 2 - preview)");
    params.addParamDouble("anim_start", 0.0, PARAM_SINGLE, "Start of animation range", "displayName=(Start animation)");
    params.addParamDouble("anim_end", 1.0, PARAM_SINGLE, "End of animation range", "displayName=(End animation)");
    params.addParamInt("anim_frame_padding", 4, PARAM_SINGLE, "Animation Frame Name Padding",
                       "displayName=(Frame Padding)");
    params.addParamBool("anim_renumber_on", false, PARAM_SINGLE, "If true, frame renumbering is used");
    params.addParamFloat("anim_renumber_start", 0.0f, PARAM_SINGLE, "Start number for renumber frames",
                         "displayName=(Renumber start number)");
    params.addParamFloat("anim_renumber_step", 1.0f, PARAM_SINGLE, "Renumber frames step",
                         "displayName=(Renumber frames step)");
    params.addParamFloat("anim_ren_frame_start", 0.0f, PARAM_SINGLE, "First frame of animation range",
                         "displayName=(First frame of animation range)");
    params.addParamInt("frame_start", 0, PARAM_SINGLE, "The frame number at the start of the animation range",
                       "displayName=(Frame start)");
    params.addParamFloat("frames_per_second", 1.0f, PARAM_SINGLE, "Number of frames per unit time",
                         "displayName=(Frames per unit time)");
    // PARAM_LIST with elements that may themselves be lists, so 1, [4, 6] asks for frames 1, 4, 5
    // and 6. fillFrameList also takes a single value in place of a list.
    params.addParamInt("frames", 0, PARAM_LIST,
                       "List of frames to be rendered. May contain intervals in the form of lists with start and end "
                       "frame");
    params.addParamFloat("rgn_left", 0.0f, PARAM_SINGLE, "Image output region left coord",
                         "displayName=(Image output region left coord)");
    params.addParamFloat("rgn_width", 640.0f, PARAM_SINGLE, "Image output region width",
                         "displayName=(Image output region width)");
    params.addParamFloat("rgn_top", 0.0f, PARAM_SINGLE, "Image output region top coord",
                         "displayName=(Image output region top coord)");
    params.addParamFloat("rgn_height", 480.0f, PARAM_SINGLE, "Image output region height",
                         "displayName=(Image output region height)");
    params.addParamInt("bmp_width", 640, PARAM_SINGLE, "Output bitmap width", "displayName=(Bitmap width)");
    params.addParamInt("bmp_height", 480, PARAM_SINGLE, "Output bitmap height", "displayName=(Bitmap height)");
    params.addParamInt("r_left", 0, PARAM_SINGLE, "Bitmap output region left coord",
                       "displayName=(Bitmap output region left coord)");
    params.addParamInt("r_width", 640, PARAM_SINGLE, "Bitmap output region width",
                       "displayName=(Bitmap output region width)");
    params.addParamInt("r_top", 0, PARAM_SINGLE, "Bitmap output region top coord",
                       "displayName=(Bitmap output region top coord)");
    params.addParamInt("r_height", 480, PARAM_SINGLE, "Bitmap output region height",
                       "displayName=(Bitmap output region height)");
    params.addParamBool("frame_stamp_enabled", false, PARAM_SINGLE, "true to enable the VFB frame stamp");
    params.addParamString("frame_stamp_text", "", PARAM_SINGLE, "Frame stamp text");
    params.addParamBool("relements_separateFolders", false, PARAM_SINGLE,
                        "true to save render elements in separate folders");
    // Declared as a string, though setElementNaming uses only its first character.
    params.addParamString("relements_divider", ".", PARAM_SINGLE, "Render elements name separator");
}

// Builds a separate plug-in at each call, with its own cached fields and its own frame stamp.
Plugin* SettingsOutputDesc::newPlugin(PluginBase*) { return new SettingsOutput(this); }

}  // namespace QUtils
