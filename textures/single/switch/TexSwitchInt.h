// An integer that depends on the object being shaded: the value listed for the hit's object,
// else "default". The values are a plain integer list read at frame begin.
#pragma once

#include "textures/single/switch/QuilTextureInt.h"
#include "textures/single/switch/SwitchTable.h"

class TexSwitchInt : public QUtils::QuilTextureInt {
public:
    explicit TexSwitchInt(QUtils::QuilPluginDesc* desc);
    void frameBegin(QUtils::QuilRenderer* renderer) override;
    void frameEnd(QUtils::QuilRenderer* renderer) override;

    int getTexInt(QUtils::QuilContext& rc) override { return table.lookup(rc); }

private:
    QUtils::QuilPluginList nodes;
    int defaultValue = 0;
    switchtex::SwitchTable<int> table;
};

QUtils::QuilPluginDesc& texSwitchIntDesc();
