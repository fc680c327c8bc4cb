// The DarkTree material as the renderer drives it: quil_BRDFSimbiont.so loaded through the scene
// host (with the stand-in engine beside it, reset to a fresh process), the plug-in made by name,
// a material file written for the test, and a hit on the plane z = 0 seen from above.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "materials/brdfs/darktree/MyBSDF.h"
#include "materials/brdfs/tests/BSDFPluginScene.h"
#include "platform/dte_wrapper/DarkTreeTestHook.h"
#include "qutils/MaterialSettings.h"
#include "qutils/ProgressCallback.h"

namespace quiltest {

// A scratch material file, removed with the object.
struct MaterialFile {
    explicit MaterialFile(const std::string& text) {
        char name[] = "/tmp/darktree_XXXXXX";
        const int fd = mkstemp(name);
        path = name;
        if (fd >= 0) {
            if (write(fd, text.data(), text.size()) != ssize_t(text.size())) path.clear();
            close(fd);
        }
    }
    ~MaterialFile() { std::remove(path.c_str()); }
    std::string path;
};

// A material with every channel the plug-in asks for, each value distinct.
inline std::string fullMaterial() {
    return "type 4\n"
           "channel 0 0.2 0.4 0.6\n"
           "channel 3 0.5\n"
           "channel 5 0.25\n"
           "channel 6 0.3\n"
           "channel 9 0.6\n"
           "channel 10 0.5\n"
           "channel 11 0.5\n"
           "channel 12 1 0 0\n"
           "channel 13 0.4\n"
           "channel 15 0\n"
           "channel 16 1.3\n"
           "channel 17 0.5\n"
           "channel 18 0.2\n"
           "channel 19 0.01\n"
           "channel 20 0.5\n"
           "channel 21 0 0 1\n"
           "channel 22 0.75\n";
}

struct DarkTreeScene : BSDFPluginScene {
    explicit DarkTreeScene(const std::string& material = fullMaterial(), int threads = 1)
        : BSDFPluginScene("BRDFSimbiont", threads), file(material) {
        dteTestReset();
        dteTestRecord(true);
        for (int t = 0; t < threads; ++t) aimAtPlane(context(t));
        host.getRenderer().sequence.addInterface(&settings, 0);
        create("BRDFSimbiont", "darktree");
        set("file", QUtils::ParamItem::fromString(file.path.c_str()));
    }
    ~DarkTreeScene() {
        end();
        host.getRenderer().sequence.removeInterface(&settings);
        dteTestReset();
    }
    static void aimAtPlane(QUtils::QuilContext& sc) {
        sc.bumpedNormal = sc.geomNormal = sc.smoothNormal = QUtils::Vector(0.0f, 0.0f, 1.0f);
        sc.rayDir = QUtils::Vector(0.0f, 0.6f, -0.8f);
        sc.shadePoint = QUtils::TracePoint(1.0, 2.0, 0.0);
        sc.dPdx = QUtils::Vector(0.5f, 0.0f, 0.0f);
        sc.dPdy = QUtils::Vector(0.0f, 0.25f, 0.0f);
        sc.raySerial = 7;
    }
    // The layered BSDF of a hit (newBSDF hands out the bump wrapper around it).
    QUtils::MyBSDF* layers(QUtils::BSDFSampler* bsdf) {
        return static_cast<QUtils::MyBSDF*>(static_cast<QUtils::BumpBRDFSampler*>(bsdf)->wrappedBSDF);
    }
    QUtils::MyBSDF* hit(int flags = 0, int thread = 0) {
        QUtils::BSDFSampler* bsdf = bsdfs->newBSDF(context(thread), flags);
        return bsdf ? layers(bsdf) : nullptr;
    }
    void release(QUtils::MyBSDF* bsdf, int thread = 0) { bsdfs->deleteBSDF(context(thread), &bsdf->bump); }
    // The calls recorded since the last take, and the channels evaluated among them.
    std::vector<DteCallRecord> takeCalls() {
        std::vector<DteCallRecord> calls = dteTestCalls();
        std::vector<DteCallRecord> fresh(calls.begin() + long(seen), calls.end());
        seen = calls.size();
        return fresh;
    }
    static std::vector<int> channels(const std::vector<DteCallRecord>& calls) {
        std::vector<int> out;
        for (const DteCallRecord& c : calls)
            if (c.call == DteCall::Evaluate) out.push_back(c.input.channel);
        return out;
    }
    std::vector<QUtils::ProgressCallback::Message> messages() {
        return host.getRenderer().getSequenceData()->progress->getMessages();
    }

    MaterialFile file;
    QUtils::MaterialSettings settings;
    size_t seen = 0;
};

}  // namespace quiltest
