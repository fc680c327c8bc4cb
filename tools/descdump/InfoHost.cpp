/*
 * Prints a plug-in's name, or its parameters with types, defaults and help, when the parameters
 * satisfy an input and an output type filter. addPluginDesc gathers matches as two bits, one for
 * each side, and a plug-in passes when both are set, whether by one parameter or by several.
 * Parameters that pass go to printParameter, which calls printDefault for single values that have
 * a default to show. The mode bits choose between names and parameters and decide when the header
 * is written.
 */
#include "tools/descdump/InfoHost.h"

#include "framework/plugin/Table.h"
#include "tools/descdump/TextOrEmpty.h"

namespace {

// showsDefault and printDefault switch on the same numbers, so a new type has to be considered in
// all three. A number not listed prints as "unknown".
const char* typeName(int type) {
    switch (type) {
        case 0: return "integer";
        case 1: return "float";
        case 2: return "double";
        case 3: return "bool";
        case 4: return "vector";
        case 5: return "color";
        case 6: return "acolor";
        case 7: return "matrix";
        case 8: return "transform";
        case 9: return "string";
        case 10: return "plugin";
        case 11: return "acolor texture";
        case 12: return "list";
        case 13: return "float texture";
        case 14: return "integer texture";
        case 15: return "vector texture";
        case 16: return "matrix texture";
        case 17: return "transform texture";
        case 1000: return "output acolor texture";
        case 1001: return "output float texture";
        case 1002: return "output integer texture";
        case 1003: return "output vector texture";
        case 1004: return "output matrix texture";
        case 1005: return "output transform texture";
        default: return "unknown";
    }
}

// A side whose filter is OTHER_SIDE_ONLY counts as met before any parameter is seen.
int sidesMetFromStart(int inputFilter, int outputFilter) {
    // With an input filter of 1 and OTHER_SIDE_ONLY for the output this gives 2, so one parameter
    // of type 1 completes the 3 that addPluginDesc asks for.
    return (inputFilter == InfoHost::OTHER_SIDE_ONLY ? 1 : 0) + (outputFilter == InfoHost::OTHER_SIDE_ONLY ? 2 : 0);
}

// Bit 0: the parameter matches the input side; bit 1: the output side.
int sidesMatched(int type, int inputFilter, int outputFilter) {
    // With filters 1 and 1001, a parameter of type 1 gives 1 and one of type 1001 gives 2; a
    // plug-in having both reaches 3. With NO_FILTER on both sides any parameter gives 3 at once,
    // but a plug-in without parameters stays at 0.
    return (inputFilter == InfoHost::NO_FILTER || inputFilter == type ? 1 : 0) |
           (outputFilter == InfoHost::NO_FILTER || outputFilter == type ? 2 : 0);
}

// Texture inputs show a default only when one was given; matrices, transforms, plug-ins,
// lists and outputs never do.
bool showsDefault(int type, bool hasDefault) {
    switch (type) {
        case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 9:
            return true;
        case 11: case 13: case 14: case 15:
            return hasDefault;
        default:
            return false;
    }
}

}  // namespace

void InfoHost::addPluginDesc(QUtils::QuilPluginDesc* desc) {
    const char* name = textOrEmpty(desc->getName());
    const QUtils::QuilParameterListDesc* params = desc->getParameterDesc();
    const int numParams = params ? params->getNumParams() : 0;
    int met = sidesMetFromStart(inputFilter, outputFilter);

    // In this mode only the name is printed, and only for plug-ins that satisfy both sides.
    if (!(mode & PRINT_PARAMETERS)) {
        for (int i = 0; i < numParams; ++i)
            met |= sidesMatched(params->getParamDesc(i)->getType(), inputFilter, outputFilter);
        if (met == 3)
            std::fprintf(out, "Plugin: '%s'\n", name);
        return;
    }

    // With PRINT_HEADER the line is written before the filters are applied, so plug-ins that fail
    // them are named too. Without it the same line follows further down, only for plug-ins that
    // pass.
    if (mode & PRINT_HEADER)
        std::fprintf(out, "Parameters for plugin '%s'\n", name);
    if (!params)
        return;
    // Whether anything may be printed is known only after the last parameter, so matching indices
    // are collected first and printed in a second pass. Parameters matching neither side are left
    // out.
    QUtils::Table<int> selected(100);
    for (int i = 0; i < numParams; ++i) {
        const int sides = sidesMatched(params->getParamDesc(i)->getType(), inputFilter, outputFilter);
        if (sides) {
            met |= sides;
            selected.append(i);
        }
    }
    if (met != 3)
        return;
    if (!(mode & PRINT_HEADER))
        std::fprintf(out, "Parameters for plugin '%s'\n", name);
    for (int i = 0; i < selected.count(); ++i)
        printParameter(*params->getParamDesc(selected[i]));
}

// A float "gain" with default 0.5 and help "Scale" prints as "  gain: float = 0.5, Scale"; with a
// count of 3 it is "  gain: float, list of 3 elements, Scale".
void InfoHost::printParameter(const QUtils::QuilParamDesc& param) {
    std::fprintf(out, "  %s: %s", textOrEmpty(param.getName()), typeName(param.getType()));
    const int count = param.getCount();
    // A count of -1 means a single value, 0 a list without a fixed length, and other values the
    // number of elements.
    if (count != -1) {
        if (count != 0)
            std::fprintf(out, ", list of %i elements", count);
        else
            std::fprintf(out, ", unlimited list");
    }

    if (count == -1 && showsDefault(param.getType(), param.getHasDefault() != 0))
        printDefault(param);
    if (const char* help = param.getHelp())
        std::fprintf(out, ", %s", help);
    std::fprintf(out, "\n");
}

// Expects a type that showsDefault accepts; others print nothing. Texture types share the getter
// and format of their plain type, so 14 prints like 0 and 11 like 6.
void InfoHost::printDefault(const QUtils::QuilParamDesc& param) {
    switch (param.getType()) {
        case 0:
        case 14:
            std::fprintf(out, " = %i", param.getIntDefault());
            break;
        case 1:
        case 13:
            std::fprintf(out, " = %g", double(param.getFloatDefault()));
            break;
        case 2:
            std::fprintf(out, " = %g", param.getDoubleDefault());
            break;
        case 3:
            // A bool default is read through the integer getter; any value but 0 prints as true.
            std::fprintf(out, " = %s", param.getIntDefault() ? "true" : "false");
            break;
        case 4:
        case 15: {
            const QUtils::Vector& v = param.getVectorDefault();
            std::fprintf(out, " = Vector(%g, %g, %g)", double(v.x), double(v.y), double(v.z));
            break;
        }
        case 5: {
            const QUtils::Color& c = param.getColorDefault();
            std::fprintf(out, " = Color(%g, %g, %g)", double(c.r), double(c.g), double(c.b));
            break;
        }
        case 6:
        case 11: {
            const QUtils::AColor& c = param.getAColorDefault();
            std::fprintf(out, " = AColor(%g, %g, %g, %g)", double(c.color.r), double(c.color.g), double(c.color.b),
                         double(c.alpha));
            break;
        }
        case 9:
            std::fprintf(out, " = \"%s\"", textOrEmpty(param.getStringDefault()));
            break;
    }
}
