/*
 * Opens a texture from a path or from bytes in memory. Both routes wrap their input in a
 * PtexSource and hand it to load, which builds a texture only around a file that loaded; a
 * reported failure is a null result with the reason in error.
 */
#include "platform/ptex/Ptexture.h"

#include "platform/ptex/PtexFile.h"

#include <memory>
#include <utility>

namespace quilptex {

PtexTexture* PtexTexture::open(const char* path, std::string& error, bool premultiply)
{
    if (!path || !*path) {
        error = "no file name";
        return nullptr;
    }
    if (premultiply) {
        error = "premultiplied alpha is not supported";
        return nullptr;
    }
    std::unique_ptr<PtexSource> source = PtexSource::openFile(path, error);
    if (!source)
        return nullptr;
    PtexTexture* tex = load(std::move(source), error);
    // Only load's messages gain the path here; openFile was given it, and openMemory has none.
    if (!tex)
        error = std::string(path) + ": " + error;
    return tex;
}

PtexTexture* PtexTexture::openMemory(std::vector<uint8_t> bytes, std::string& error)
{
    return load(std::make_unique<PtexSource>(std::move(bytes)), error);
}

PtexTexture* PtexTexture::load(std::unique_ptr<PtexSource> source, std::string& error)
{
    auto file = std::make_shared<PtexFile>();
    try {
        // On either failure the shared pointer frees the partly loaded file.
        if (!file->load(std::move(source), error))
            return nullptr;
    } catch (...) {  // std::bad_alloc, or the text of a plug-in's allocation report
        error = "not enough memory for the file's tables";
        return nullptr;
    }
    return new PtexTexture(std::move(file));
}

int PtexTexture::meshType() const { return _file->meshType(); }
int PtexTexture::numChannels() const { return _file->numChannels(); }
int PtexTexture::alphaChannel() const { return _file->alphaChannel(); }
int PtexTexture::numFaces() const { return _file->numFaces(); }
// Matches the new in load, so the pointer is dead after this call.
void PtexTexture::release() { delete this; }

}  // namespace quilptex
