// Render regions (buckets): a region generator cuts the image rectangle into a grid of regions
// and hands them to the render threads in its order. The core drives the generator that the
// sequence data names (QuilSequenceData::regionGenerator) through the virtual operations below,
// in this slot order, and reads RenderRegion's fields in this order. The base operations are
// built with the generators (settings/regions/); a generator takes no lock, so the core calls
// it from one thread at a time.
#pragma once

namespace QUtils {

// One grid cell. right = left + width and bottom = top + height lie outside the region.
struct RenderRegion {
    int left, top, right, bottom;
    int width, height;
    unsigned char taken;
    int key;  // 0 after arrange; only findByKey reads it
};

// A core object that a generator may consult while handing out regions (not owned).
class RegionPointCallback {
public:
    virtual ~RegionPointCallback() = default;
    // Nonzero: next hands out the region nearest to the reference point.
    virtual int preferNearest() = 0;
    // The point from which nextNearest measures, in the coordinates of the region corners.
    virtual void getReferencePoint(int& x, int& y) = 0;
};

class RegsGen {
public:
    RegsGen() = default;
    RegsGen(const RegsGen&) = delete;
    RegsGen& operator=(const RegsGen&) = delete;

    virtual ~RegsGen();
    // Lays out the grid for a rectangle (mode 0: a × b pixel cells; mode 1: a columns, b rows)
    // and allocates its regions, unarranged. -1 and no regions for an empty rectangle, a cell
    // size or count below 1, another mode, more regions than an int counts, or a right or
    // bottom edge beyond the int range.
    virtual int init(int left, int top, int width, int height, int a, int b, int mode);
    virtual int freeRegions();  // -1 when there are none
    virtual int getCurrent();
    // Copies the name as a bounded string copy does: no terminator when it fills the buffer.
    virtual int getName(char* buffer, int size) = 0;
    // Fills every region in the generator's order, taken and key 0.
    virtual int arrange() = 0;
    // Starts a pass: clears the taken flags; the next region is 0, or count - 1 in reverse.
    virtual int reset(int reverse);
    // Null and index -1 when every region is taken; null without writing the index when there
    // are no regions.
    virtual RenderRegion* nextNearest(int& index);
    virtual RenderRegion* next(int& index);
    virtual RenderRegion* findByKey(int key, int& index, int after);
    virtual RenderRegion* getRegion(int index);
    virtual int getType() = 0;

    // The core may set the callback (null: none); the generator never does.
    void setPointCallback(RegionPointCallback* callback) { pointCallback = callback; }

protected:
    // Writes the region of grid cell (column, row) at array position.
    void placeCell(int position, int column, int row);
    // A bounded copy of name into buffer, in the manner of strncpy.
    static int copyName(const char* name, char* buffer, int size);

    RenderRegion* regions = nullptr;
    int current = -1;
    int count = 0;
    int left = 0, top = 0;
    int columns = 0, rows = 0;
    int cellWidth = 0, cellHeight = 0;
    int imageWidth = 0, imageHeight = 0;
    RegionPointCallback* pointCallback = nullptr;  // not owned
    int reverse = 0;
};

}  // namespace QUtils
