// A host program with a global allocation of its own (not the framework's): every block it
// hands out carries a mark in front of it, and its delete refuses (and counts) blocks without
// the mark. Plug-ins loaded into it must meet that allocator on both sides: blocks the run-time
// library allocates for them through the host's operator new and frees through theirs, and
// blocks they allocate that the run-time frees.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "qutils/SceneHost.h"
#include "qutils/TextureInterfaces.h"

namespace {

constexpr std::size_t kHeader = 16;
const char kMark[8] = {'H', 'O', 'S', 'T', 'B', 'L', 'K', '1'};
std::atomic<long> hostAllocations{0};
std::atomic<long> foreignReleases{0};

}  // namespace

void* operator new(std::size_t size) {
    char* block = static_cast<char*>(std::malloc(size + kHeader));
    if (!block) throw std::bad_alloc();
    std::memcpy(block, kMark, sizeof kMark);
    ++hostAllocations;
    return block + kHeader;
}

void operator delete(void* pointer) noexcept {
    if (!pointer) return;
    char* block = static_cast<char*>(pointer) - kHeader;
    if (std::memcmp(block, kMark, sizeof kMark) != 0) {
        ++foreignReleases;  // not ours: left alone rather than freed at a wrong address
        return;
    }
    std::memset(block, 0, sizeof kMark);
    std::free(block);
}

// Exported as <new>'s forms are, which under clang declares no sized delete.
__attribute__((visibility("default"))) void operator delete(void* pointer, std::size_t) noexcept { ::operator delete(pointer); }

namespace {

using namespace QUtils;

TEST(ForeignHostAllocation, PluginsMeetTheHostsAllocator) {
    const long before = hostAllocations.load();
    {
        SceneHost host;
        ASSERT_NE(host.loadLibrary(QUIL_PLUGIN_DIR "/quil_TexRemap.so"), nullptr);
        ASSERT_NE(host.loadLibrary(QUIL_PLUGIN_DIR "/quil_TexNoise.so"), nullptr);
        Plugin* remap = host.createPlugin("TexRemap", "remap");
        Plugin* noise = host.createPlugin("TexNoise", "noise");
        ASSERT_NE(remap, nullptr);
        ASSERT_NE(noise, nullptr);
        host.setParam(remap, "input_value", ParamItem::fromPlugin(noise));
        host.renderBegin();
        host.frameBegin(0.0);
        QuilContext* rc = host.getRenderer().getShadeContext(0);
        rc->shadePoint = TracePoint(0.3, 0.2, 0.1);
        rc->shadePointF = Vector(0.3f, 0.2f, 0.1f);
        if (TextureInterface* texture = colorTextureOf(remap)) texture->getTexColor(*rc);
        host.frameEnd();
        host.renderEnd();
        host.deletePlugin(remap);
        host.deletePlugin(noise);
    }
    EXPECT_EQ(foreignReleases.load(), 0);
    EXPECT_GT(hostAllocations.load(), before);
}

}  // namespace
