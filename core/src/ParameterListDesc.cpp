/*
 * Builds an ordered list of parameter descriptions and offers it to a plugin host. Each addParam
 * or addOutputParam variant goes through add(), which appends one entry with the common fields;
 * where a default is passed in, the variant then stores it in the field suited to the type and
 * raises hasDefault. An entry's position in params is its index, which the caller gets back on
 * adding and the host receives in registerParameters(). Nothing here removes or reorders entries,
 * so indices follow the order of the add calls.
 */
#include <strings.h>

#include "framework/plugin/QuilPlugin.h"
#include "qutils/Parameters.h"

namespace QUtils {

QuilParameterListDesc::QuilParameterListDesc() {}

QuilParameterListDesc::~QuilParameterListDesc() {}

// Linear search that ignores case and returns the first match, so of two entries whose names
// differ only in case the later one can be reached by index alone. A null or unknown name gives
// -1.
int QuilParameterListDesc::findParam(const char* name) const {
    if (!name) return -1;
    for (int i = 0; i < int(params.size()); ++i)
        if (strcasecmp(params[i].name.c_str(), name) == 0) return i;
    return -1;
}

// Appends without looking for an entry of the same name. The returned reference points into
// params, so the caller must finish with it before the next add, which may move the entries.
QuilParamDesc& QuilParameterListDesc::add(const char* name, int type, int count, const char* help, const char* hints) {
    params.emplace_back();
    QuilParamDesc& p = params.back();
    // A null pointer must not be assigned to a string, so a missing name is stored as an empty
    // one.
    p.name = name ? name : "";
    p.type = type;
    p.count = count;
    // Tells an absent help text from an empty one: passing "" sets the flag, passing null does
    // not.
    p.hasHelp = help != nullptr;
    if (help) p.help = help;
    if (hints) p.hints = hints;
    // Entries of these two types can also come in through addParam(), which sets no default, so
    // they start from the identity. The typed variants overwrite it afterwards.
    if (type == TYPE_TRANSFORM) p.transformDefault.makeIdentity();
    if (type == TYPE_MATRIX) p.matrixDefault.makeIdentity();
    return p;
}

// Adds an entry of a given type without touching hasDefault. The new entry is the last one, hence
// the index: the fourth entry added returns 3.
int QuilParameterListDesc::addParam(const char* name, int type, int count, const char* help, const char* hints) {
    add(name, type, count, help, hints);
    return getNumParams() - 1;
}

int QuilParameterListDesc::addParamInt(const char* name, int def, int count, const char* help, const char* hints) {
    QuilParamDesc& p = add(name, TYPE_INT, count, help, hints);
    p.intDefault = def;
    // With the flag set, a default of 0 can be told from no default at all.
    p.hasDefault = 1;
    return getNumParams() - 1;
}

int QuilParameterListDesc::addParamFloat(const char* name, float def, int count, const char* help, const char* hints) {
    QuilParamDesc& p = add(name, TYPE_FLOAT, count, help, hints);
    p.floatDefault = def;
    p.hasDefault = 1;
    return getNumParams() - 1;
}

int QuilParameterListDesc::addParamDouble(const char* name, double def, int count, const char* help, const char* hints) {
    QuilParamDesc& p = add(name, TYPE_DOUBLE, count, help, hints);
    p.doubleDefault = def;
    p.hasDefault = 1;
    return getNumParams() - 1;
}

// Shares intDefault with the integer parameters, holding 1 or 0; the entry's type tells the two
// apart.
int QuilParameterListDesc::addParamBool(const char* name, bool def, int count, const char* help, const char* hints) {
    QuilParamDesc& p = add(name, TYPE_BOOL, count, help, hints);
    p.intDefault = def ? 1 : 0;
    p.hasDefault = 1;
    return getNumParams() - 1;
}

int QuilParameterListDesc::addParamVector(const char* name, const Vector& def, int count, const char* help, const char* hints) {
    QuilParamDesc& p = add(name, TYPE_VECTOR, count, help, hints);
    p.vectorDefault = def;
    p.hasDefault = 1;
    return getNumParams() - 1;
}

int QuilParameterListDesc::addParamColor(const char* name, const Color& def, int count, const char* help, const char* hints) {
    QuilParamDesc& p = add(name, TYPE_COLOR, count, help, hints);
    p.colorDefault = def;
    p.hasDefault = 1;
    return getNumParams() - 1;
}

int QuilParameterListDesc::addParamAColor(const char* name, const AColor& def, int count, const char* help, const char* hints) {
    QuilParamDesc& p = add(name, TYPE_ACOLOR, count, help, hints);
    p.acolorDefault = def;
    p.hasDefault = 1;
    return getNumParams() - 1;
}

int QuilParameterListDesc::addParamMatrix(const char* name, const Matrix& def, int count, const char* help, const char* hints) {
    QuilParamDesc& p = add(name, TYPE_MATRIX, count, help, hints);
    p.matrixDefault = def;
    p.hasDefault = 1;
    return getNumParams() - 1;
}

// Stores objectTransform unchanged next to the default, and def replaces the identity that add()
// put there.
int QuilParameterListDesc::addParamTransform(const char* name, int objectTransform, const Transform& def, int count,
                                             const char* help, const char* hints) {
    QuilParamDesc& p = add(name, TYPE_TRANSFORM, count, help, hints);
    p.objectTransform = objectTransform;
    p.transformDefault = def;
    p.hasDefault = 1;
    return getNumParams() - 1;
}

// A null def is stored as an empty string and still counts as a default, so null does not mean "no
// default" here.
int QuilParameterListDesc::addParamString(const char* name, const char* def, int count, const char* help, const char* hints) {
    QuilParamDesc& p = add(name, TYPE_STRING, count, help, hints);
    p.stringDefault = def ? def : "";
    p.hasDefault = 1;
    return getNumParams() - 1;
}

// Records which interface a plugin must offer; there is no default to store, so hasDefault stays
// as add() left it.
int QuilParameterListDesc::addParamPlugin(const char* name, InterfaceID iface, int count, const char* help, const char* hints) {
    QuilParamDesc& p = add(name, TYPE_PLUGIN, count, help, hints);
    p.pluginInterface = iface;
    return getNumParams() - 1;
}

int QuilParameterListDesc::addParamTexture(const char* name, int count, const char* help, const char* hints) {
    return addParam(name, TYPE_TEXTURE, count, help, hints);
}

// The default colour goes into acolorDefault, the same field that addParamAColor() uses. The
// overload without def leaves hasDefault alone.
int QuilParameterListDesc::addParamTexture(const char* name, const AColor& def, int count, const char* help, const char* hints) {
    QuilParamDesc& p = add(name, TYPE_TEXTURE, count, help, hints);
    p.acolorDefault = def;
    p.hasDefault = 1;
    return getNumParams() - 1;
}

int QuilParameterListDesc::addParamTextureFloat(const char* name, int count, const char* help, const char* hints) {
    return addParam(name, TYPE_TEXTURE_FLOAT, count, help, hints);
}

int QuilParameterListDesc::addParamTextureFloat(const char* name, float def, int count, const char* help, const char* hints) {
    QuilParamDesc& p = add(name, TYPE_TEXTURE_FLOAT, count, help, hints);
    p.floatDefault = def;
    p.hasDefault = 1;
    return getNumParams() - 1;
}

int QuilParameterListDesc::addParamTextureInt(const char* name, int count, const char* help, const char* hints) {
    return addParam(name, TYPE_TEXTURE_INT, count, help, hints);
}

// With two integers after the name, the first is the default and the second the count; in the
// overload above, the integer after the name is the count.
int QuilParameterListDesc::addParamTextureInt(const char* name, int def, int count, const char* help, const char* hints) {
    QuilParamDesc& p = add(name, TYPE_TEXTURE_INT, count, help, hints);
    p.intDefault = def;
    p.hasDefault = 1;
    return getNumParams() - 1;
}

int QuilParameterListDesc::addParamTextureVector(const char* name, int count, const char* help, const char* hints) {
    return addParam(name, TYPE_TEXTURE_VECTOR, count, help, hints);
}

int QuilParameterListDesc::addParamTextureVector(const char* name, const Vector& def, int count, const char* help, const char* hints) {
    QuilParamDesc& p = add(name, TYPE_TEXTURE_VECTOR, count, help, hints);
    p.vectorDefault = def;
    p.hasDefault = 1;
    return getNumParams() - 1;
}

int QuilParameterListDesc::addParamTextureMatrix(const char* name, int count, const char* help, const char* hints) {
    return addParam(name, TYPE_TEXTURE_MATRIX, count, help, hints);
}

int QuilParameterListDesc::addParamTextureTransform(const char* name, int count, const char* help, const char* hints) {
    return addParam(name, TYPE_TEXTURE_TRANSFORM, count, help, hints);
}

// add() presets the identity for TYPE_TRANSFORM but not for this type, so the value comes from def
// alone.
int QuilParameterListDesc::addParamTextureTransform(const char* name, const Transform& def, int count, const char* help,
                                                    const char* hints) {
    QuilParamDesc& p = add(name, TYPE_TEXTURE_TRANSFORM, count, help, hints);
    p.transformDefault = def;
    p.hasDefault = 1;
    return getNumParams() - 1;
}

// Output entries have a fixed count of PARAM_SINGLE and no default. They share the list, and so
// the numbering, with the input parameters.
int QuilParameterListDesc::addOutputParamTexture(const char* name, const char* help, const char* hints) {
    return addParam(name, TYPE_OUTPUT_TEXTURE, PARAM_SINGLE, help, hints);
}

int QuilParameterListDesc::addOutputParamTextureFloat(const char* name, const char* help, const char* hints) {
    return addParam(name, TYPE_OUTPUT_TEXTURE_FLOAT, PARAM_SINGLE, help, hints);
}

int QuilParameterListDesc::addOutputParamTextureInt(const char* name, const char* help, const char* hints) {
    return addParam(name, TYPE_OUTPUT_TEXTURE_INT, PARAM_SINGLE, help, hints);
}

int QuilParameterListDesc::addOutputParamTextureVector(const char* name, const char* help, const char* hints) {
    return addParam(name, TYPE_OUTPUT_TEXTURE_VECTOR, PARAM_SINGLE, help, hints);
}

int QuilParameterListDesc::addOutputParamTextureMatrix(const char* name, const char* help, const char* hints) {
    return addParam(name, TYPE_OUTPUT_TEXTURE_MATRIX, PARAM_SINGLE, help, hints);
}

int QuilParameterListDesc::addOutputParamTextureTransform(const char* name, const char* help, const char* hints) {
    return addParam(name, TYPE_OUTPUT_TEXTURE_TRANSFORM, PARAM_SINGLE, help, hints);
}

// A refused parameter does not stop the loop, and its index is not reused: if the host refuses
// index 1 of three, it still sees index 2 and the result is 2. A result below getNumParams()
// therefore shows that something was refused, but not what. A null host gives 0.
int QuilParameterListDesc::registerParameters(QuilPluginHost* host, QuilPluginDesc* desc) {
    if (!host) return 0;
    int accepted = 0;
    for (int i = 0; i < getNumParams(); ++i) {
        const QuilParamDesc& p = params[i];
        if (host->registerParam(desc, i, p.getName(), p.type, p.count, p.getHelp())) ++accepted;
    }
    return accepted;
}

// The caller owns the new list and returns it through deleteParameterList(), which keeps new and
// delete in the same module. No record of it is kept here.
QuilParameterList* QuilParameterListDesc::newParameterList() { return new QuilParameterList(this); }

// Accepts null, on which delete does nothing.
void QuilParameterListDesc::deleteParameterList(QuilParameterList* list) { delete list; }

}  // namespace QUtils
