// The sky's OpenCL text for the core's GPU path: the table of sky colours for the material
// description, the include file, the helper functions and the colour code of the sky model.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "lights/point/sunsky/SkyData.h"
#include "qutils/ShaderSource.h"

namespace QUtils {

namespace {

constexpr int TABLE_SIZE = 100;

// Does in one call what getSkyColor does with two perez calls: lvz is the zenith value, and den is
// the function at theta = 0, where exp(B / cos(theta)) becomes exp(B).
const char* const perezFunctionText =
    "float PerezFunction(float coeffs[5], float theta, float gamma, float thetaS, float lvz) {\n\tfloat A = "
    "coeffs[0], B = coeffs[1], C = coeffs[2], D = coeffs[3], E = coeffs[4];\n\tfloat "
    "cos_gamma=cos(gamma);\n\tfloat cos_thetaS=cos(thetaS);\n\tfloat num = (1.0f + A * exp(B / cos(theta))) * "
    "(1.0f + C * exp(D * gamma) + E * float_sqr(cos_gamma));\n\tfloat den = (1.0f + A * exp(B)) * (1.0f + C * "
    "exp(D * thetaS) + E * float_sqr(cos_thetaS));\n\treturn (lvz * num / den);\n}\n";

// Gives unscaled luminance with the same numbers as getSkyColor; the emitted colour code
// multiplies it by CIEmul. A change to either formula must be made in both.
const char* const sampleCIESkyText =
    "float SampleCIESky(int skymodel, float costh, float gamma, float cs)//30.09.09\n{\n\tswitch(skymodel){\n\t\tcase "
    "0: return 0;\n\t\tcase 1: return (1 -exp(-0.32f/costh)) * (1 + 10.98f*exp(-3*gamma) + 0.4945f * "
    "float_sqr(cs));\n\t\tcase 2: return (1+2*costh);\n\t}\n\treturn 0.0f;\n}\n";

const char* const chromaToColorText =
    "float4 chromaToColor(float x, float y)\n{\n\tfloat4 XYZ = (float4)(x/y, 1.0f, (1.0f-x-y)/y, 0.0f);\n\tfloat4 "
    "rgb = XYZtoRGB(XYZ);\n\tfloat intens = intensityFloat4( rgb );\n\tif (intens<1e-6f) return (float4)(0.0f, "
    "0.0f, 0.0f, 0.0f);\n\treturn (rgb * (1.0f/intens));\n}\n";

// As B goes to 0 the quotient tends to x, so for small B * x the text returns x, avoiding 0 / 0.
// With x = 1e6 and B = 1e-9 it returns 1e6, where the formula gives about 999,500.
const char* const atmosFuncText =
    "float atmosFunc(float B, float x) {\n\tif (fabs(B*x)<0.01f) return x;\n\treturn (1.0f-exp(-B*x))/B;\n\t}\n";

// A printf format with four %f: the first and third take one falloff rate, for constTerm_1 and
// beta_p, the second and fourth the other, for constTerm_2 and beta_m.
const char* const atmosphericAttenuationFormat =
    "float4 atmosphericAttenuation( float4 upDir, float4 dir, float4 beta_m, float4 beta_p ) {\n\tfloat "
    "h0=1000.0f;\n\tfloat s=1e6f;\n\tfloat costheta=dot( upDir, dir );\n\tfloat B_1=%f*costheta;\n\tfloat "
    "B_2=%f*costheta;\n\tfloat constTerm_1=exp(-%f*h0)*atmosFunc(B_1, s);\n\tfloat "
    "constTerm_2=exp(-%f*h0)*atmosFunc(B_2, s);\n\treturn exp(-beta_p*constTerm_1)*exp(-beta_m*constTerm_2);\n}\n";

void printCoefficients(ShaderSource& s, const char* name, const float c[5]) {
    s.printf("float %s[5] = { %f, %f, %f, %f, %f };\n", name, c[0], c[1], c[2], c[3], c[4]);
}

}  // namespace

// Writes the steps of getSkyColor as text with the current field values baked in, so it must run
// after init, and again whenever init has changed the fields.
void _SkyData::appendColorSource(const char* resultName, ShaderSource& s) const {
    const Vector& up = desc.upDir;
    const Vector& sun = desc.sunDir;
    // The zero fourth component keeps the four-part dot products equal to the three-part ones.
    s.printf("float4 dir = rayState->rayDir;\nfloat4 upDir = (float4)(%f, %f, %f, 0.0f);\n", up.x, up.y, up.z);
    s.printf("float4 sunDir = (float4)(%f, %f, %f, 0.0f);\n", sun.x, sun.y, sun.z);
    // The emitted sunColor holds the sunRadiance field, which init has already scaled, not the
    // sunColor field.
    s.printf("float4 sunColor = (float4)(%f, %f, %f, 0.0f);\n", sunRadiance.r, sunRadiance.g, sunRadiance.b);
    // Below the horizon costh is held at 0.001 while dir itself is unchanged, so cs and gamma use
    // the original direction.
    s.append("float costh=clamp(dot(upDir,dir), 1e-3f, 1.0f);\nfloat theta=acos(costh);\nfloat cs=dot( dir, sunDir "
             ");\nfloat gamma;\nif (cs<=-1.0f){gamma=pi();cs=-1.0f;}\nelse if (cs>=1.0f){gamma=0.0f;cs=1.0f;}\nelse "
             "gamma=acos(cs);\n");
    s.append("float x;float y;float Y;\n");
    s.printf("// NOTE: SkyModel = %d\n", desc.skyModel);
    const bool knownModel = desc.skyModel >= 0 && desc.skyModel <= 2;
    if (desc.skyModel == 0 || desc.skyModel == 1) {
        printCoefficients(s, "perez_x", perezX);
        // The names differ by case: perez_y is for the chromaticity y, from perezYy, and perez_Y
        // for the luminance, from perezY.
        printCoefficients(s, "perez_y", perezYy);
        printCoefficients(s, "perez_Y", perezY);
    }
    if (desc.skyModel == 1 || desc.skyModel == 2)
        s.printf("float CIEmul = %f;\n", cieNorm);
    if (desc.skyModel == 0 || desc.skyModel == 1) {
        s.printf("x=PerezFunction(perez_x, theta, gamma, %f, %f);\n", thetaS, xz);
        s.printf("y=PerezFunction(perez_y, theta, gamma, %f, %f);\n", thetaS, yz);
    }
    if (desc.skyModel == 0)
        s.printf("Y=PerezFunction(perez_Y, theta, gamma, %f, %f);\n", thetaS, Yz);
    if (desc.skyModel == 2)
        s.append("x=0.31;\ny=0.33;\n");
    if (desc.skyModel == 1 || desc.skyModel == 2)
        s.printf("Y=CIEmul*SampleCIESky( %d, costh,gamma,cs);\n", desc.skyModel);
    // Any other model is a black sky, as on the CPU: values instead of undefined ones.
    if (!knownModel)
        s.append("x=0.31;\ny=0.33;\nY=0.0;\n");
    s.append("float4 skyColor_RGB;\n");
    s.printf("float4 tintCorrection = (float4)(%f, %f, %f, 0.0f);\n", 1.0f, 1.0f, 1.0f);
    if (desc.specMode) {
        s.append("float4 XYZ = (float4)(x*Y/y, Y, (1.0f-x-y)*Y/y, 0.0f);\nfloat4 base_XYZ = getE_XYZ() / "
                 "CIE_1964_wavelength_step;\nXYZ *= 1.0f / base_XYZ.y;\nskyColor_RGB=XYZtoRGB(XYZ)*tintCorrection;\n");
    } else {
        // beta_m takes the Rayleigh colour and beta_p the Mie colour.
        s.printf("float4 beta_m = (float4)(%f, %f, %f, 0.0f );\n", betaRayleigh.r, betaRayleigh.g, betaRayleigh.b);
        s.printf("float4 beta_p = (float4)(%f, %f, %f, 0.0f );\n", betaMie.r, betaMie.g, betaMie.b);
        s.append("skyColor_RGB = chromaToColor(x, y)*Y;\n");
    }
    s.append("float4 skycolor=skyColor_RGB;\n");
    if (desc.skyModel == 0)
        s.printf("skycolor *= ( %f * %f );\n", desc.intensityMult, desc.photometricScale);
    else
        s.printf("skycolor *= %f;\n", desc.photometricScale);
    if (!desc.sunInvisible && knownModel) {
        // Repeats sunDiscDensity in text, so both need the same threshold and fallback.
        s.printf("float probLight=(%f<1.0f-1e-6f)? (1.0f/(1.0f-%f)) : 1e18f;\n", cosSunRadius, cosSunRadius);
        s.append("float probReflection = rayState->rayMiscParams3.y;\n");
        s.append("float k=getLightWeight(probLight, probReflection);\n");
        s.printf("if (k>0.0f && dot(sunDir,dir)>%f) skycolor+=sunColor*k;\n", cosSunRadius);
    }
    s.append("skycolor.x = max( skycolor.x, 0.0f );\nskycolor.y = max( skycolor.y, 0.0f );\nskycolor.z = max( "
             "skycolor.z, 0.0f );\n");
    s.printf("%s = skycolor;\n", resultName);
}

// Samples a sphere around Z: theta runs from 0 to just short of pi, phi from -pi to just short of
// pi. For i = 50 and j = 50 theta is pi / 2 and phi is 0, so the direction is about (0, -1, 0) and
// the cell starts at float 20,200.
void _SkyData::addSkyTable(OCLData& data) const {
    std::vector<float> table(TABLE_SIZE * TABLE_SIZE * 4);
    const float pi = 3.14159265f;
    for (int i = 0; i < TABLE_SIZE; ++i) {
        const float theta = pi * float(i) / float(TABLE_SIZE);
        for (int j = 0; j < TABLE_SIZE; ++j) {
            const float phi = (2.0f * float(j) / float(TABLE_SIZE) - 1.0f) * pi;
            const Vector dir(std::sin(phi) * std::sin(theta), -std::cos(phi) * std::sin(theta), std::cos(theta));
            // With skipSun true the 1e18 has no effect and the table holds the sky without the
            // disc.
            const Color c = getSkyColor(dir, 1e18f, true);
            float* cell = &table[(i * TABLE_SIZE + j) * 4];
            cell[0] = c.r;
            cell[1] = c.g;
            cell[2] = c.b;
            cell[3] = 0.0f;
        }
    }
    // The name must match the array_id line that getSource writes.
    data.addFloatArray("sky", table.data(), int(table.size()));
}

// A MaterialDescriptor target is handled first: it accepts only "parameters" and refuses other
// parts without a message. For other targets, or none, part selects the text, and a null part is
// treated as an empty name.
int _SkyData::getSource(const char* part, const char* resultName, const char* target, ShaderSource& source,
                        OCLData& data) const {
    if (target && std::strcmp(target, "MaterialDescriptor") == 0) {
        if (!part || std::strcmp(part, "parameters") != 0)
            return 0;
        source.printf("width %i\n", TABLE_SIZE);
        source.printf("height %i\n", TABLE_SIZE);
        source.append("array_id sky\n");
        source.append("env_mapping 5\n");
        addSkyTable(data);
        return 1;
    }
    const char* name = part ? part : "";
    if (std::strcmp(name, "additionalIncludes") == 0) {
        source.append("#include \"spectrum.cl\"\n");
        return 1;
    }
    if (std::strcmp(name, "otherFunctions") == 0) {
        source.append(perezFunctionText);
        source.append(sampleCIESkyText);
        source.append(chromaToColorText);
        source.append(atmosFuncText);
        source.printf(atmosphericAttenuationFormat, 0.0008333181, 0.00011360016, 0.0008333181, 0.00011360016);
        return 1;
    }
    // A color request without resultName falls through to the message below and returns 0.
    if (std::strcmp(name, "color") == 0 && resultName) {
        appendColorSource(resultName, source);
        return 1;
    }
    std::printf("<_SkyData::getSource>: unknown source part: %s\n", name);
    return 0;
}

}  // namespace QUtils
