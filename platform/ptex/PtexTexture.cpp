#include "platform/ptex/Ptexture.h"

#include "platform/ptex/PtexFile.h"

#include <cstdio>
#include <memory>

namespace quilptex {

namespace {

// Files larger than this are refused before reading.
constexpr long kMaxFileSize = 1L << 31;

bool readFile(const char* path, std::vector<uint8_t>& bytes, std::string& error)
{
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path, "rb"), std::fclose);
    if (!f) {
        error = std::string("cannot open ") + path;
        return false;
    }
    if (std::fseek(f.get(), 0, SEEK_END) != 0) {
        error = std::string("cannot read ") + path;
        return false;
    }
    long size = std::ftell(f.get());
    if (size < 0 || size > kMaxFileSize || std::fseek(f.get(), 0, SEEK_SET) != 0) {
        error = std::string("cannot read ") + path;
        return false;
    }
    bytes.resize(size_t(size));
    if (size && std::fread(bytes.data(), 1, bytes.size(), f.get()) != bytes.size()) {
        error = std::string("cannot read ") + path;
        return false;
    }
    return true;
}

}  // namespace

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
    std::vector<uint8_t> bytes;
    if (!readFile(path, bytes, error))
        return nullptr;
    PtexTexture* tex = openMemory(std::move(bytes), error);
    if (!tex)
        error = std::string(path) + ": " + error;
    return tex;
}

PtexTexture* PtexTexture::openMemory(std::vector<uint8_t> bytes, std::string& error)
{
    auto file = std::make_unique<PtexFile>();
    if (!file->load(std::move(bytes), error))
        return nullptr;
    return new PtexTexture(file.release());
}

PtexTexture::~PtexTexture() { delete _file; }

int PtexTexture::meshType() const { return _file->meshType(); }
int PtexTexture::numChannels() const { return _file->numChannels(); }
int PtexTexture::alphaChannel() const { return _file->alphaChannel(); }
int PtexTexture::numFaces() const { return _file->numFaces(); }
void PtexTexture::release() { delete this; }

}  // namespace quilptex
