// Per-face texture files: a reader of the Ptex container (version 1) and its filters, offering the
// calls the Ptex texture plug-in makes. Files are untrusted input: open() checks every section,
// offset and size before use and rejects what does not fit; face data is read from the file and
// inflated on use, and kept in a cache of bounded size (PtexFile::kCacheBytes).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quilptex {

class PtexFile;
class PtexSource;

// An open per-face texture file. Not copyable; released with release(). Its filters share the
// file: it is freed once the texture and every filter of it are released, in any order.
class PtexTexture {
public:
    // Opens and checks a file; null with an error text when it cannot be read or is malformed.
    // Premultiplied alpha is not supported (premultiply must be false).
    static PtexTexture* open(const char* path, std::string& error, bool premultiply = false);
    // The same from the file's bytes already in memory.
    static PtexTexture* openMemory(std::vector<uint8_t> bytes, std::string& error);

    int meshType() const;      // 1 quad, 0 triangle
    int numChannels() const;
    int alphaChannel() const;  // -1 when none
    int numFaces() const;
    void release();

    PtexFile& file() { return *_file; }
    // A share of the file, which keeps it open while held.
    std::shared_ptr<PtexFile> shareFile() const { return _file; }

private:
    static PtexTexture* load(std::unique_ptr<PtexSource> source, std::string& error);
    explicit PtexTexture(std::shared_ptr<PtexFile> file) : _file(std::move(file)) {}
    ~PtexTexture() = default;
    PtexTexture(const PtexTexture&) = delete;
    PtexTexture& operator=(const PtexTexture&) = delete;
    std::shared_ptr<PtexFile> _file;
};

// A filter writes its own look-up state (the faces it claims, its sums) at every evaluation, and
// threads evaluate a filter each: every filter starts on a cache line and fills whole lines, so
// that no two filters, nor a filter and another block, share one.
class alignas(64) PtexFilter {
public:
    enum FilterType {
        f_point, f_bilinear, f_box, f_gaussian, f_bicubic, f_bspline, f_catmullrom, f_mitchell
    };
    struct Options {
        int filter = f_point;
        bool lerp = false;     // blend between mipmap levels
        float sharpness = 0;   // general bicubic only: 0 B-spline .. 1 Catmull-Rom
    };

    // A filter for the texture; null for an unknown filter type or no texture.
    static PtexFilter* getFilter(PtexTexture* tex, const Options& opts);

    // Filters the face's texels around (u, v) with the footprint spanned by (uw1, vw1) and
    // (uw2, vw2), writes nChannels floats from firstChan on. False (result untouched) for a bad
    // face ID or channel range, or face data that cannot be read, decoded or allocated. Not
    // reentrant per filter.
    virtual bool eval(float* result, int firstChan, int nChannels, int faceid, float u, float v,
                      float uw1, float vw1, float uw2, float vw2, float width = 1,
                      float blur = 0) = 0;
    virtual void release() { delete this; }

protected:
    virtual ~PtexFilter() = default;
};

}  // namespace quilptex
