// The output objects of TexVectorOp. Each keeps the input references it reads, captured at
// frame begin: vector_a, vector_b (zero when unconnected) and mult_a, mult_b (1 when
// unconnected). The scalar behind a vector operand's bump vector is its length.
#pragma once

#include "qutils/TextureInterfaces.h"

namespace samplerops {

struct VectorOpInputs {
    QUtils::TextureVectorInterface* vectorA = nullptr;
    QUtils::TextureVectorInterface* vectorB = nullptr;
    QUtils::TextureFloatInterface* multA = nullptr;
    QUtils::TextureFloatInterface* multB = nullptr;
};

// (ma * mb) * (va . vb); no bump vector.
class DotProdTex : public QUtils::TextureFloatInterface {
public:
    PluginBase* getPlugin() override { return nullptr; }
    void capture(const VectorOpInputs& in) { inputs = in; }
    float getTexFloat(QUtils::QuilContext& rc) override;
    void getTexFloatBounds(float& min, float& max) override;

private:
    VectorOpInputs inputs;
};

// Vector results over both operands: cross product, sum, difference.
class VectorPairTex : public QUtils::TextureVectorInterface {
public:
    PluginBase* getPlugin() override { return nullptr; }
    void capture(const VectorOpInputs& in) { inputs = in; }

protected:
    VectorOpInputs inputs;
};

// (va x vb) * (ma * mb); no bump vector.
class CrossProdTex : public VectorPairTex {
public:
    QUtils::Vector getTexVector(QUtils::QuilContext& rc) override;
    void getTexVectorBounds(QUtils::Vector& min, QUtils::Vector& max) override;
};

class AddTex : public VectorPairTex {
public:
    QUtils::Vector getTexVector(QUtils::QuilContext& rc) override;
    void getTexVectorBounds(QUtils::Vector& min, QUtils::Vector& max) override;
    QUtils::Vector getTexBumpVector(QUtils::QuilContext& rc) override;
};

class SubTex : public VectorPairTex {
public:
    QUtils::Vector getTexVector(QUtils::QuilContext& rc) override;
    void getTexVectorBounds(QUtils::Vector& min, QUtils::Vector& max) override;
    QUtils::Vector getTexBumpVector(QUtils::QuilContext& rc) override;
};

// One scaled vector (result_a or result_b).
class MulTex : public QUtils::TextureVectorInterface {
public:
    PluginBase* getPlugin() override { return nullptr; }
    void capture(QUtils::TextureVectorInterface* v, QUtils::TextureFloatInterface* m) {
        vector = v;
        mult = m;
    }
    QUtils::Vector getTexVector(QUtils::QuilContext& rc) override;
    void getTexVectorBounds(QUtils::Vector& min, QUtils::Vector& max) override;
    QUtils::Vector getTexBumpVector(QUtils::QuilContext& rc) override;

private:
    QUtils::TextureVectorInterface* vector = nullptr;
    QUtils::TextureFloatInterface* mult = nullptr;
};

// One component (0 x, 1 y, 2 z) of vector_a * mult_a.
class VectorComponentTex : public QUtils::TextureFloatInterface {
public:
    explicit VectorComponentTex(int component) : component(component) {}
    PluginBase* getPlugin() override { return nullptr; }
    void capture(QUtils::TextureVectorInterface* v, QUtils::TextureFloatInterface* m) {
        vector = v;
        mult = m;
    }
    float getTexFloat(QUtils::QuilContext& rc) override;
    void getTexFloatBounds(float& min, float& max) override;
    QUtils::Vector getTexBumpVector(QUtils::QuilContext& rc) override;

private:
    int component;
    QUtils::TextureVectorInterface* vector = nullptr;
    QUtils::TextureFloatInterface* mult = nullptr;
};

class XTex : public VectorComponentTex {
public:
    XTex() : VectorComponentTex(0) {}
};
class YTex : public VectorComponentTex {
public:
    YTex() : VectorComponentTex(1) {}
};
class ZTex : public VectorComponentTex {
public:
    ZTex() : VectorComponentTex(2) {}
};

}  // namespace samplerops
