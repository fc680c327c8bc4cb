// "MayaMultiplyDivide": two colours combined channel by channel by multiplication, guarded
// division or power. The result is the output object "color"; the node's own colour interface
// answers the same by forwarding to it.
#pragma once

#include "framework/texture/QuilTexture.h"

namespace QUtils {

class MultiplyDivideParams : public QuilParameterListDesc {
public:
    MultiplyDivideParams();
};

// The output "color": evaluates from its own copies of the inputs, refreshed at frame begin.
// It belongs to no plug-in's interface list and answers no owner.
class MultiplyDivideTex final : public TextureInterface {
public:
    PluginBase* getPlugin() override { return nullptr; }
    AColor getTexColor(QuilContext& rc) override;
    void getTexColorBounds(AColor& min, AColor& max) override;

    TextureInterface* color1 = nullptr;
    TextureInterface* color2 = nullptr;
    int operation = 1;
};

class MultiplyDivide : public QuilTexture {
public:
    explicit MultiplyDivide(QuilPluginDesc* desc);

    void frameBegin(QuilRenderer* renderer) override;
    AColor getTexColor(QuilContext& rc) override { return output.getTexColor(rc); }
    void getTexColorBounds(AColor& min, AColor& max) override { output.getTexColorBounds(min, max); }

private:
    MultiplyDivideTex output;
    TextureInterface* color1 = nullptr;
    TextureInterface* color2 = nullptr;
    int operation = 1;
};

}  // namespace QUtils
