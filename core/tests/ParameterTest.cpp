// Parameter descriptions as a listing tool reads them, and parameter values as plug-ins read
// them: keyed values, lists handed over as shared arrays, lists of lists, defaults.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/tests/TestPluginPath.h"
#include "qutils/QuilContext.h"
#include "qutils/SceneHost.h"
#include "tools/descdump/CharString.h"
#include "qutils/TextureInterfaces.h"

using namespace QUtils;

namespace {

// The rows below follow the order in which the fixture declares its parameters, so a row's
// position is also the index the later checks use: row 8 is p_transform, row 21 is out_vector.
// Moving or inserting a parameter means updating both the table and those indices.
TEST(ParameterDesc, EveryTypeCodeReadsBackFromTheLoadedDescriptor) {
    SceneHost host;
    ASSERT_NE(host.loadLibrary(testPlugin("quil_CoreFixtures.so").c_str()), nullptr);
    QuilPluginDesc* desc = host.findPluginDesc("FixtureAllTypes");
    ASSERT_NE(desc, nullptr);
    const QuilParameterListDesc* params = desc->getParameterDesc();
    ASSERT_NE(params, nullptr);

    // One expected parameter. A count of -1 marks a single value; the list rows carry 0 (p_list)
    // or their fixed length, 3 for p_float_list3.
    struct Row {
        const char* name;
        int type, count;
        bool hasDefault;
    };
    // Input codes run from 0 to 17 and outputs from 1000 to 1005. The last row repeats code 1 with
    // a count of 3, so a list of floats differs from a single float by its count, not by its type.
    const Row rows[] = {
        {"p_int", 0, -1, true},          {"p_float", 1, -1, true},          {"p_double", 2, -1, true},
        {"p_bool", 3, -1, true},         {"p_vector", 4, -1, true},         {"p_color", 5, -1, true},
        {"p_acolor", 6, -1, true},       {"p_matrix", 7, -1, true},         {"p_transform", 8, -1, true},
        {"p_string", 9, -1, true},       {"p_plugin", 10, -1, false},       {"p_texture", 11, -1, true},
        {"p_list", 12, 0, false},        {"p_texture_float", 13, -1, false}, {"p_texture_int", 14, -1, true},
        {"p_texture_vector", 15, -1, true}, {"p_texture_matrix", 16, -1, false}, {"p_texture_transform", 17, -1, false},
        {"out_texture", 1000, -1, false}, {"out_float", 1001, -1, false},   {"out_int", 1002, -1, false},
        {"out_vector", 1003, -1, false}, {"out_matrix", 1004, -1, false},  {"out_transform", 1005, -1, false},
        {"p_float_list3", 1, 3, true},
    };
    // This has to be an ASSERT: the loop runs to the descriptor's own count, and a larger count
    // than the table's would read past the end of rows.
    ASSERT_EQ(params->getNumParams(), int(std::size(rows)));
    for (int i = 0; i < params->getNumParams(); ++i) {
        const QuilParamDesc* p = params->getParamDesc(i);
        SCOPED_TRACE(rows[i].name);
        EXPECT_STREQ(p->getName(), rows[i].name);
        EXPECT_EQ(p->getType(), rows[i].type);
        EXPECT_EQ(p->getCount(), rows[i].count);
        EXPECT_EQ(p->getHasDefault() != 0, rows[i].hasDefault);
    }
    // Both ends are probed, one before the first index and one past the last; each answers null
    // instead of a neighbouring entry.
    EXPECT_EQ(params->getParamDesc(-1), nullptr);
    EXPECT_EQ(params->getParamDesc(params->getNumParams()), nullptr);

    EXPECT_STREQ(params->getParamDesc(0)->getHelp(), "An integer");
    // A parameter declared without help reads null, which a listing tool must check before
    // printing it.
    EXPECT_EQ(params->getParamDesc(1)->getHelp(), nullptr);
    EXPECT_STREQ(params->getParamDesc(21)->getHelp(), "Vector output");
    EXPECT_EQ(params->getParamDesc(0)->getIntDefault(), 7);
    EXPECT_EQ(params->getParamDesc(1)->getFloatDefault(), 0.25f);
    EXPECT_EQ(params->getParamDesc(2)->getDoubleDefault(), 1e-3);
    // A bool has no getter of its own here: its default true is read as the int 1.
    EXPECT_EQ(params->getParamDesc(3)->getIntDefault(), 1);
    EXPECT_EQ(params->getParamDesc(4)->getVectorDefault(), Vector(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(params->getParamDesc(5)->getColorDefault(), Color(0.1f, 0.2f, 0.3f));
    EXPECT_EQ(params->getParamDesc(6)->getAColorDefault(), AColor(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_STREQ(params->getParamDesc(9)->getStringDefault(), "text");
    // Texture parameters keep a plain default of the matching kind: a colour with alpha for
    // p_texture, an int for p_texture_int, a vector for p_texture_vector.
    EXPECT_EQ(params->getParamDesc(11)->getAColorDefault(), AColor(1.0f, 0.5f, 0.25f, 1.0f));
    EXPECT_EQ(params->getParamDesc(14)->getIntDefault(), 4);
    EXPECT_EQ(params->getParamDesc(15)->getVectorDefault(), Vector(0.0f, 1.0f, 0.0f));
    // The lookup ignores case, so the upper-case spelling finds p_transform at index 8; an unknown
    // name gives -1, which is no valid index.
    EXPECT_EQ(params->findParam("P_TRANSFORM"), 8);
    EXPECT_EQ(params->findParam("missing"), -1);
}

TEST(ParamValue, KeyedValuesInterpolateNumbersAndHoldTheRest) {
    QuilParamValue number("n"), integer("i"), text("s"), color("c");
    // The later key goes in first on purpose, so the reads below fail if the keys stay in
    // insertion order.
    number.setKey(1.0, ParamItem::fromFloat(10.0f));
    number.setKey(0.0, ParamItem::fromFloat(0.0f));  // keys are sorted by time
    // After this, two keys remain, 0 at time 0 and 20 at time 1. Had the 10 survived, the read at
    // 0.25 would not give 5.
    number.setKey(1.0, ParamItem::fromFloat(20.0f));  // same time replaces
    integer.setKey(0.0, ParamItem::fromInt(1));
    integer.setKey(1.0, ParamItem::fromInt(3));
    text.setKey(0.0, ParamItem::fromString("early"));
    text.setKey(1.0, ParamItem::fromString("late"));
    color.setKey(0.0, ParamItem::fromColor(Color(0.0f, 0.0f, 0.0f)));
    color.setKey(2.0, ParamItem::fromColor(Color(1.0f, 2.0f, 4.0f)));

    // What the three values should read at one time. Before the first key and after the last, the
    // nearest key's value holds; between them the float is linear (0.999 * 20 = 19.98), while int
    // and string keep the earlier key until the next is reached.
    struct Case {
        double time;
        float number;
        int integer;
        const char* text;
    };
    for (Case c : {Case{-1.0, 0.0f, 1, "early"}, Case{0.0, 0.0f, 1, "early"}, Case{0.25, 5.0f, 1, "early"},
                   Case{0.999, 19.98f, 1, "early"}, Case{1.0, 20.0f, 3, "late"}, Case{7.0, 20.0f, 3, "late"}}) {
        SCOPED_TRACE(c.time);
        EXPECT_FLOAT_EQ(number.getFloat(0, c.time), c.number);
        EXPECT_EQ(integer.getInt(0, c.time), c.integer);
        EXPECT_STREQ(text.getString(0, c.time), c.text);
        // Being animated does not turn a single value into a list: the count stays -1 at each of
        // these times.
        EXPECT_EQ(number.getCount(c.time), -1);
    }
    // The keys lie at 0 and 2, so time 0.5 is a quarter of the way: (1, 2, 4) * 0.25 = (0.25, 0.5,
    // 1).
    EXPECT_EQ(color.getColor(0, 0.5), Color(0.25f, 0.5f, 1.0f));
    // A colour read with alpha is given an alpha of 1.
    EXPECT_EQ(color.getAColor(0, 0.5), AColor(0.25f, 0.5f, 1.0f, 1.0f));
    EXPECT_EQ(color.getFloat(0, 0.5), 0.0f);   // no conversion from colours to numbers
    EXPECT_EQ(number.getInt(1, 0.5), 0);       // index out of range of a single value
    EXPECT_EQ(text.getObject(0, 0.5), nullptr);
}

TEST(ParamValue, PackedListsAreSharedNotCopied) {
    QuilParamValue faces("faces"), vertices("vertices");
    // Set without a key, so the same list answers at any time; the reads at 0 and 5 below can
    // therefore share one array.
    faces.setValue(ParamItem::intList({0, 1, 2, 2, 1, 3}));
    vertices.setKey(0.0, ParamItem::vectorList({Vector(0, 0, 0), Vector(2, 0, 0)}));
    vertices.setKey(1.0, ParamItem::vectorList({Vector(0, 2, 0), Vector(4, 0, 0)}));

    RefArray<int> first = faces.getIntList(0.0);
    RefArray<int> second = faces.getIntList(5.0);
    ASSERT_NE(first.data, nullptr);
    EXPECT_EQ(first.data, second.data);
    EXPECT_EQ(first.count, 6);
    EXPECT_EQ(first.owner->refCount, 3);  // the stored value and two handles
    // Giving back one handle lowers the count by one and leaves the array alive for the stored
    // value and the other handle.
    second.release();
    EXPECT_EQ(first.owner->refCount, 2);
    EXPECT_EQ(faces.getCount(0.0), 6);
    // Single elements can be read straight from a packed list, here the sixth int.
    EXPECT_EQ(faces.getInt(5, 0.0), 3);
    EXPECT_EQ(faces.getType(0, 0.0), TYPE_INT);
    EXPECT_EQ(faces.getVectorList(0.0).data, nullptr);  // not a vector list

    // A time between keys needs values that no key holds, so a separate array is built element by
    // element: halfway from (0,0,0) to (0,2,0) is (0,1,0), and from (2,0,0) to (4,0,0) is (3,0,0).
    RefArray<Vector> atKey = vertices.getVectorList(1.0);
    RefArray<Vector> between = vertices.getVectorList(0.5);
    ASSERT_EQ(between.count, 2);
    EXPECT_NE(between.data, atKey.data);
    EXPECT_EQ(between[0], Vector(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(between[1], Vector(3.0f, 0.0f, 0.0f));
    // Reading one element at a time must agree with the interpolated list above.
    EXPECT_EQ(vertices.getVector(1, 0.5), Vector(3.0f, 0.0f, 0.0f));
}

TEST(ParamValue, ListsOfListsAreEnteredElementByElement) {
    QuilParamValue channels("map_channels");
    // Two channels of unequal length: the first holds an int, a packed vector list and a packed
    // int list, the second just an int. The differing counts 2, 3 and 1 show below which level is
    // being read.
    channels.setValue(ParamItem::list({
        ParamItem::list({ParamItem::fromInt(1), ParamItem::vectorList({Vector(0, 0, 0), Vector(1, 0, 0)}),
                         ParamItem::intList({0, 1, 1})}),
        ParamItem::list({ParamItem::fromInt(2)}),
    }));
    EXPECT_EQ(channels.getCount(0.0), 2);
    EXPECT_EQ(channels.getType(0, 0.0), TYPE_LIST);

    // Entering moves the value's own read position: until the matching leave, counts, types and
    // indices refer to the entered list. The returned pointer is the token for leaveElement, and
    // nested levels are left innermost first.
    void* outer = channels.enterElement(0);
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(channels.getCount(0.0), 3);
    EXPECT_EQ(channels.getInt(0, 0.0), 1);
    void* verts = channels.enterElement(1);
    ASSERT_NE(verts, nullptr);
    EXPECT_EQ(channels.getCount(0.0), 2);
    EXPECT_EQ(channels.getVectorList(0.0).count, 2);
    EXPECT_EQ(channels.getVector(1, 0.0), Vector(1.0f, 0.0f, 0.0f));
    // A failed enter returns null and does not move the position, so there is nothing to leave:
    // the next leave still closes verts and brings back the count of 3.
    EXPECT_EQ(channels.enterElement(0), nullptr);  // a packed element is a number, not a list
    channels.leaveElement(verts);
    EXPECT_EQ(channels.getCount(0.0), 3);
    channels.leaveElement(outer);
    EXPECT_EQ(channels.getCount(0.0), 2);

    // Indices past the end or below zero are refused as well, and the position stays on the
    // outermost list, where the next call picks element 1.
    EXPECT_EQ(channels.enterElement(2), nullptr);
    EXPECT_EQ(channels.enterElement(-1), nullptr);
    // getElement and releaseElement pair up like enter and leave: the position moves into the
    // second channel, and the release restores the outer count of 2.
    void* second = channels.getElement(1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(channels.getCount(0.0), 1);
    EXPECT_EQ(channels.getInt(0, 0.0), 2);
    channels.releaseElement(second);
    EXPECT_EQ(channels.getCount(0.0), 2);
}

// Doubles read as int and float in a defined way, whatever their value.
TEST(ParamValue, NumbersConvertToIntAndFloatWithoutOverflow) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const float finf = std::numeric_limits<float>::infinity();
    // Ints are cut towards zero, and a value outside the int range reads -1, the same as a genuine
    // -1 would. Floats round to the nearest, so 2147483647 becomes 2147483648, and magnitudes
    // beyond the float range become infinity with the sign kept. INT_MIN is spelled as a
    // difference because 2147483648 does not fit an int literal.
    struct Case {
        double value;
        int asInt;
        float asFloat;
    } cases[] = {
        {3.9, 3, 3.9f},
        {-3.9, -3, -3.9f},
        {2147483647.0, 2147483647, 2147483648.0f},
        {-2147483648.0, -2147483647 - 1, -2147483648.0f},
        {2147483648.0, -1, 2147483648.0f},
        {-2147483649.0, -1, -2147483648.0f},
        {1e300, -1, finf},
        {-1e300, -1, -finf},
        {inf, -1, finf},
        {-inf, -1, -finf},
        {double(std::numeric_limits<float>::max()), -1, std::numeric_limits<float>::max()},
    };
    for (const Case& c : cases) {
        QuilParamValue v("n");
        v.setValue(ParamItem::fromDouble(c.value));
        EXPECT_EQ(v.getInt(0, 0.0), c.asInt) << c.value;
        // Exact comparison is fine here, infinities included, since equal infinities compare
        // equal. NaN equals nothing, itself included, so it is checked apart with isnan.
        EXPECT_EQ(v.getFloat(0, 0.0), c.asFloat) << c.value;
    }
    QuilParamValue v("n");
    // Elements inside a list follow the same conversion rules as single values: NaN reads -1 as an
    // int, and -7.5 is cut to -7.
    v.setValue(ParamItem::list({ParamItem::fromDouble(nan), ParamItem::fromDouble(-7.5)}));
    EXPECT_EQ(v.getInt(0, 0.0), -1);
    EXPECT_TRUE(std::isnan(v.getFloat(0, 0.0)));
    EXPECT_EQ(v.getInt(1, 0.0), -7);
}

TEST(ParamValue, UnsetValuesReadTheDescriptionsDefaults) {
    QuilParameterListDesc desc;
    desc.addParamFloat("width", 2.5f);
    desc.addParamTransform("tm", 1, Transform(Matrix(3.0f), Vector(1, 2, 3)));
    desc.addParam("faces", TYPE_INT, PARAM_LIST);
    desc.addParamTexture("tex");
    desc.addParamTextureFloat("amount", 0.5f);
    QuilParameterList* list = desc.newParameterList();

    EXPECT_EQ(list->getParam("width")->getFloat(0, 0.0), 2.5f);
    EXPECT_EQ(list->getParam("tm")->getTransform(0, 0.0), Transform(Matrix(3.0f), Vector(1, 2, 3)));
    // An unset list is empty, with count 0 and null data, where an unset single value would report
    // -1.
    EXPECT_EQ(list->getParam("faces")->getCount(0.0), 0);
    EXPECT_EQ(list->getParam("faces")->getIntList(0.0).data, nullptr);
    // A texture without a default has no type at all, while amount, a float texture with one, can
    // be read as a plain number.
    EXPECT_EQ(list->getParam("tex")->getType(0, 0.0), TYPE_UNSPECIFIED);
    EXPECT_EQ(list->getParam("amount")->getFloat(0, 0.0), 0.5f);
    EXPECT_EQ(list->getParam("missing"), nullptr);
    // This lookup ignores case too: "TM" finds the parameter added as tm.
    EXPECT_EQ(list->isObjectTransform("TM"), 1);
    EXPECT_EQ(list->isObjectTransform("width"), 0);

    QuilParamValue width("width");
    width.setValue(ParamItem::fromInt(4));  // numbers convert
    EXPECT_EQ(list->setParameter(&width), 1);
    EXPECT_EQ(list->getParam("width")->getFloat(0, 0.0), 4.0f);
    // A name the description does not know is refused with 0, so callers can tell a misspelled
    // parameter from a stored one.
    QuilParamValue unknown("height");
    EXPECT_EQ(list->setParameter(&unknown), 0);
    // The list goes back to the description that created it, so desc has to outlive it.
    desc.deleteParameterList(list);
}

TEST(ParameterList, StringCachesTakeANewBufferAndGivenParametersAreTheSetOnes) {
    QuilParameterListDesc desc;
    desc.addParamString("name", "first");
    desc.addParamInt("count", 3);
    QuilParameterList* list = desc.newParameterList();
    CharString cached;
    list->setParamCache("name", &cached);
    // setParamCache just registers the address; the variable is filled when cacheParams runs, and
    // again on each later call.
    list->cacheParams(0.0);
    ASSERT_STREQ(cached.ptr(), "first");
    EXPECT_EQ(list->getGivenParam("name"), nullptr);  // the default is no given value

    const CharString kept = cached;  // a second reference, as a plug-in keeps for the core
    const char* keptText = kept.ptr();
    QuilParamValue name("name");
    name.setValue(ParamItem::fromString("second"));
    ASSERT_EQ(list->setParameter(&name), 1);
    // The cache has to switch to another buffer here. Overwriting the old one in place would
    // change the text under every other reference to it, such as kept.
    list->cacheParams(0.0);
    EXPECT_STREQ(cached.ptr(), "second");
    EXPECT_STREQ(kept.ptr(), "first");
    // The address is compared as well as the text, since equal text could also sit in a buffer
    // that had been moved.
    EXPECT_EQ(kept.ptr(), keptText);
    EXPECT_NE(list->getGivenParam("name"), nullptr);
    EXPECT_EQ(list->getGivenParam("count"), nullptr);
    EXPECT_EQ(list->getGivenParam("missing"), nullptr);
    desc.deleteParameterList(list);
}

// The core's parameters answer the settable-parameter interface: a single value (index 0) takes
// a key at the setter's time; other indices and list parameters are left as they are.
TEST(ParamValue, SettableInterfaceStoresSingleValuesAtATime) {
    // Values written through the interface are read back in two ways: directly from the list's
    // parameter, and through cache variables, which need a cacheParams call after each change.
    QuilParameterListDesc desc;
    desc.addParamFloat("last", 0.0f);
    desc.addParamBool("enabled", true);
    desc.addParam("weights", TYPE_FLOAT, PARAM_LIST);
    desc.addParamString("name", "first");
    QuilParameterList* list = desc.newParameterList();
    EXPECT_EQ(getSettableParam(nullptr), nullptr);

    QuilSettableParamInterface* last = getSettableParam(list->getParam("last"));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->getInterfaceID(), 0xBABADED3u);
    EXPECT_STREQ(last->getInterfaceName(), "EXT_SETTABLE_PARAM");
    EXPECT_EQ(last->getPlugin(), nullptr);
    last->setFloat(4.0f, 0, 0.0);
    // Index 1 does not exist on a single value, so this write is dropped and the read below still
    // gives 4.
    last->setFloat(5.0f, 1, 0.0);
    EXPECT_EQ(list->getParam("last")->getFloat(0, 0.0), 4.0f);
    // With 4 at time 0 and 8 at time 1, the read at 0.5 gives 6.
    last->setFloat(8.0f, 0, 1.0);  // a second key: the value is now animated
    EXPECT_EQ(list->getParam("last")->getFloat(0, 0.5), 6.0f);

    // Starts at 1 so that the 0 read below must have been written by cacheParams. A bool parameter
    // is cached into an int.
    int enabled = 1;
    list->setParamCache("enabled", &enabled);
    getSettableParam(list->getParam("enabled"))->setInt(0, 0, 0.0);
    list->cacheParams(0.0);
    EXPECT_EQ(enabled, 0);

    getSettableParam(list->getParam("weights"))->setFloat(1.0f, 0, 0.0);
    EXPECT_EQ(list->getParam("weights")->getCount(0.0), 0);

    // A string that holds no text reads null; the empty text reads "".
    CharString name;
    list->setParamCache("name", &name);
    QuilSettableParamInterface* nameSetter = getSettableParam(list->getParam("name"));
    // Setting null is a value in its own right: the read gives null and does not fall back to the
    // default "first".
    nameSetter->setString(nullptr, 0, 0.0);
    list->cacheParams(0.0);
    EXPECT_EQ(list->getParam("name")->getString(0, 0.0), nullptr);
    EXPECT_EQ(name.ptr(), nullptr);
    nameSetter->setString("", 0, 0.0);
    list->cacheParams(0.0);
    ASSERT_NE(name.ptr(), nullptr);
    EXPECT_STREQ(name.ptr(), "");
    QuilParamValue given("name");
    // The same no-text value given through setParameter is accepted, and it replaces the empty
    // text stored just before.
    given.setValue(ParamItem::noText());
    ASSERT_EQ(list->setParameter(&given), 1);
    EXPECT_EQ(list->getParam("name")->getString(0, 0.0), nullptr);
    desc.deleteParameterList(list);
}

// A plug-in that is a UVW generator only, and one that is a colour texture only; both answer
// 0x77780002.
class OnlyUVWGen : public PluginBase, public UVWGenInterface {
public:
    // The object registers itself as the provider of its interface and takes itself out in the
    // destructor, which runs before the PluginBase part is destroyed.
    OnlyUVWGen() { addInterface(this, 0); }
    ~OnlyUVWGen() override { removeInterface(this); }
    PluginBase* getPlugin() override { return this; }
    Vector getUVW(QuilContext&, bool*) override { return Vector(); }
    Vector getUVWDerivBox(QuilContext&, bool*) override { return Vector(); }
    Transform getUVWTransform(QuilContext&, bool*) override { return Transform(); }
};
class OnlyColour : public PluginBase, public TextureInterface {
public:
    OnlyColour() { addInterface(this, 0); }
    ~OnlyColour() override { removeInterface(this); }
    PluginBase* getPlugin() override { return this; }
    AColor getTexColor(QuilContext&) override { return AColor(1.0f, 1.0f, 1.0f, 1.0f); }
    void getTexColorBounds(AColor&, AColor&) override {}
};

TEST(ParameterBinding, PlainNumbersOnFloatTexturesAndColourSlotsApartFromGenerators) {
    QuilParameterListDesc desc;
    desc.addParamTextureFloat("no_default");
    desc.addParamTextureFloat("with_default", 0.5f);
    desc.addParamTexture("colour");
    desc.addParamPlugin("uvwgen", 0x77780002);
    QuilParameterList* list = desc.newParameterList();
    // Each cache variable has the interface type its slot delivers. cacheParams writes through
    // these addresses, so the variables must stay in place while the list is cached.
    TextureFloatInterface *noDefault = nullptr, *withDefault = nullptr;
    TextureInterface* colour = nullptr;
    UVWGenInterface* uvwgen = nullptr;
    list->setParamCache("no_default", &noDefault);
    list->setParamCache("with_default", &withDefault);
    list->setParamCache("colour", &colour);
    list->setParamCache("uvwgen", &uvwgen);
    QuilContext sc;

    list->cacheParams(0.0);
    EXPECT_EQ(noDefault, nullptr);  // unset without a default: absent
    // The default 0.5 arrives wrapped in a texture object, so the reader can call getTexFloat
    // without asking whether a map or a number was given.
    ASSERT_NE(withDefault, nullptr);
    EXPECT_EQ(withDefault->getTexFloat(sc), 0.5f);
    // Being set means a value was given: with_default is bound to a usable texture and still
    // counts as unset.
    EXPECT_EQ(list->isParamSet("no_default"), 0);
    EXPECT_EQ(list->isParamSet("with_default"), 0);
    EXPECT_EQ(list->isParamSet("missing"), 0);

    OnlyUVWGen generator;
    OnlyColour texture;
    QuilParamValue number("no_default"), colourSlot("colour"), uvwSlot("uvwgen");
    number.setValue(ParamItem::fromFloat(0.25f));
    // Both classes answer the same ID, so an ID check alone would accept these swapped plug-ins.
    // Each slot must tell by the actual interface and bind null; a wrongly typed pointer would
    // send calls to the wrong virtual functions.
    colourSlot.setValue(ParamItem::fromPlugin(&generator));  // a generator in a colour slot
    uvwSlot.setValue(ParamItem::fromPlugin(&texture));       // a colour texture as generator
    list->setParameter(&number);
    list->setParameter(&colourSlot);
    list->setParameter(&uvwSlot);
    list->cacheParams(0.0);
    ASSERT_NE(noDefault, nullptr);  // a plain number binds as a constant, default or not
    EXPECT_EQ(noDefault->getTexFloat(sc), 0.25f);
    EXPECT_EQ(list->isParamSet("no_default"), 1);
    EXPECT_EQ(colour, nullptr);
    EXPECT_EQ(uvwgen, nullptr);

    // The same slots now get fitting plug-ins, showing that an earlier mismatch does not block a
    // later binding.
    colourSlot.setValue(ParamItem::fromPlugin(&texture));
    uvwSlot.setValue(ParamItem::fromPlugin(&generator));
    list->setParameter(&colourSlot);
    list->setParameter(&uvwSlot);
    list->cacheParams(0.0);
    // The casts matter: with two base classes, the interface part can lie at another address than
    // the object, and the cache must hold the interface's address.
    EXPECT_EQ(colour, static_cast<TextureInterface*>(&texture));
    EXPECT_EQ(uvwgen, static_cast<UVWGenInterface*>(&generator));
    desc.deleteParameterList(list);
}

}  // namespace
