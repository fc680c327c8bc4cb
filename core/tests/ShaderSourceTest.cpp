// The GPU source builder: locale-independent formatting, unbounded growth, indentation, the
// function list, the kernel data block and asking another texture for its source.
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "CommaLocale.h"
#include "qutils/ShaderSource.h"
#include "qutils/TextureInterfaces.h"

using namespace QUtils;

namespace {

// The expected text holds both threads' output in a fixed order: the first printf is done before
// the thread starts, and join() returns before the text is read. The second thread is there
// because a locale can be set for one thread as well as for the whole process.
TEST(ShaderSource, PrintfUsesADecimalPointUnderACommaLocaleOnEveryThread) {
    CommaLocale comma;
    if (!comma.active()) GTEST_SKIP() << "no comma-decimal locale can be made here";
    ShaderSource source;
    source.printf("%f %g %s=%d;\n", 0.5, 1.25, "x", -3);
    std::thread other([&source] { source.printf("%.2ff\n", 2.5); });
    other.join();
    EXPECT_EQ(source.text(), "0.500000 1.25 x=-3;\n2.50f\n");
    // A control: plain snprintf still writes a comma, so the decimal points above come from
    // printf's own handling and not from an inactive locale.
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", 0.5);
    EXPECT_STREQ(text, "0,5") << "the process locale is left as it was";
}

TEST(ShaderSource, PrintfGrowsWithoutLimit) {
    // The result is 200003 characters long (two names, "=" and ";\n"), so a fixed formatting
    // buffer would cut it short.
    const std::string longName(100000, 'v');
    ShaderSource source;
    source.printf("%s=%s;\n", longName.c_str(), longName.c_str());
    EXPECT_EQ(source.text(), longName + "=" + longName + ";\n");
}

TEST(ShaderSource, IndentPrefixesTwoSpacesPerLevelToEachNewLine) {
    ShaderSource inner;
    inner.append("a;\nb;\n");
    ShaderSource source;
    source.append("{\n");
    source.indent(1);
    source.printf("int %s;", "x");
    source.append(" int y;\n\n");  // continues the line; the empty line stays empty
    source.indent(1);
    // The level is now 2, so each line of inner gets four spaces, though inner itself was written
    // at level 0.
    source.append(inner);
    source.deindent(5);  // never below 0
    source.append("}\n");
    EXPECT_EQ(source.getIndentLevel(), 0);
    EXPECT_EQ(source.text(), "{\n  int x; int y;\n\n    a;\n    b;\n}\n");
    // Source and destination are the same object, so the append must not read from text that moves
    // or grows while it is written. At level 0 the copy gets no extra prefix.
    source.append(source);
    EXPECT_EQ(source.text(), "{\n  int x; int y;\n\n    a;\n    b;\n}\n{\n  int x; int y;\n\n    a;\n    b;\n}\n");
}

TEST(ShaderSource, FunctionListFindsAddsTakesOverAndClears) {
    ShaderSource main, temp;
    EXPECT_EQ(main.findFunctionIndex("f"), -1);
    EXPECT_EQ(main.addFunction("f", "void f() {}\n"), 0);
    EXPECT_EQ(temp.addFunction("g", "void g() {}\n"), 0);
    EXPECT_EQ(temp.addFunction("h", "void h() {}\n"), 1);
    // The functions move over in order behind the existing one: f stays at 0, g becomes 1 and h
    // becomes 2. The giving list ends up empty.
    main.appendShaderSourceFunctions(temp);
    EXPECT_EQ(temp.getNumFunctions(), 0);
    ASSERT_EQ(main.getNumFunctions(), 3);
    EXPECT_EQ(main.findFunctionIndex("h"), 2);
    EXPECT_STREQ(main.getFunctionBody(1), "void g() {}\n");
    // Index 3 is one past the last function and gives null; an unknown or null name gives -1
    // instead.
    EXPECT_EQ(main.getFunctionName(3), nullptr);
    EXPECT_EQ(main.findFunctionIndex(nullptr), -1);
    main.clearFunctions();
    EXPECT_EQ(main.findFunctionIndex("f"), -1);
    EXPECT_EQ(main.text(), "") << "functions are not part of the running text";
}

// Offsets count floats, not bytes. Three values fill 0 to 2, the unnamed float takes 3, noise_grad
// takes 4 and 5, and the next array starts at 6.
TEST(OCLData, ArraysAndFloatsArePlacedOneAfterAnother) {
    OCLData data;
    const float perm[3] = {1, 2, 3};
    EXPECT_EQ(data.getFloatArrayOffset("noise_perm"), -1);
    EXPECT_EQ(data.addFloatArray("noise_perm", perm, 3), 0);
    EXPECT_EQ(data.addFloat(7.5f), 3);
    EXPECT_EQ(data.addFloatArray("noise_grad", perm, 2), 4);
    // A repeated name is still stored as new data at its own offset, but lookup by name goes on
    // giving the first one.
    EXPECT_EQ(data.addFloatArray("noise_perm", perm, 1), 6);
    EXPECT_EQ(data.getFloatArrayOffset("noise_perm"), 0) << "the first array of a name";
    EXPECT_EQ(data.getFloatArrayOffset("noise_grad"), 4);
    EXPECT_EQ(data.getFloats(), (std::vector<float>{1, 2, 3, 7.5f, 1, 2, 1}));
    data.addIncludeFile("noise.cl");
    data.addIncludeFile("noise.cl");
    EXPECT_EQ(data.getIncludeFiles(), (std::vector<std::string>{"noise.cl", "noise.cl"}));
}

// A texture object whose GPU interface, when present, writes one recognisable line.
class Owner : public PluginBase {};

class ColorPart : public TextureInterface {
public:
    explicit ColorPart(PluginBase* owner) : owner(owner) {}
    PluginBase* getPlugin() override { return owner; }
    AColor getTexColor(QuilContext&) override { return AColor(); }
    void getTexColorBounds(AColor&, AColor&) override {}

private:
    PluginBase* owner;
};

// Writes its three string arguments as one line, so the test can see that they arrive unchanged
// and in order. The 7 is an arbitrary mark that shows the return value is passed through.
class GPUPart : public RTTexInterface {
public:
    PluginBase* getPlugin() override { return nullptr; }
    int getSource(const char* output, const char* result, const char* target, ShaderSource& source,
                  OCLData&) override {
        source.printf("%s|%s|%s\n", output, result, target);
        return 7;
    }
};

TEST(RTTexInterface, SubTextureSourceGoesThroughTheOwnersGPUInterface) {
    GPUPart asking;
    Owner withGPU, withoutGPU;
    GPUPart gpu;
    withGPU.addInterface(&gpu, 0);
    ColorPart color(&withGPU), plainColor(&withoutGPU);
    ShaderSource source;
    OCLData data;
    // A null texture and an owner without a GPU interface both give 0 and leave the source empty.
    // The asking object's own getSource is not used as a fallback.
    EXPECT_EQ(asking.getRTTexInterfaceSource(nullptr, "color", "r", "OCL", source, data), 0);
    EXPECT_EQ(asking.getRTTexInterfaceSource(&plainColor, "color", "r", "OCL", source, data), 0);
    EXPECT_EQ(source.text(), "");
    EXPECT_EQ(asking.getRTTexInterfaceSource(&color, "color", "r", "OCL", source, data), 7);
    EXPECT_EQ(source.text(), "color|r|OCL\n");
    // gpu is declared after withGPU and so is destroyed first; removing it keeps the owner's list
    // from holding a pointer to a dead object.
    withGPU.removeInterface(&gpu);
}

}  // namespace
