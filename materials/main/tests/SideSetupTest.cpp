// The layered BRDF's per-hit and per-side set-up: sharp and glossy lobes from the glossiness,
// the Fresnel weight by side, total internal reflection by depth, how reflection takes from
// refraction and both from diffuse in colour and monochrome mode, the GI clamp, the sides of a
// double-sided material and the IORs relative to the media around the hit.
#include <cmath>
#include <functional>
#include <random>

#include "LayeredHit.h"

namespace side_setup_test {

using namespace QUtils;
using quiltest::LayeredHit;
using quiltest::expectColor;

// A default-constructed Color is zero in each channel, so it serves as the expected value for a
// layer that gets no weight.
const Color white(1.0f, 1.0f, 1.0f), black;

TEST(LayeredBRDFHit, GlossinessGivesEachModelItsLobeParameter) {
    const struct {
        int type;
        float param;  // of glossiness 0.5
    } cases[] = {{0, 10.313708f}, {1, 10.313708f}, {2, 0.25f}, {3, 0.5f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        LayeredHit h(c.type);
        h.set("reflect", ParamItem::fromColor(white));
        h.set("reflect_glossiness", ParamItem::fromFloat(0.5f));
        h.set("refract_glossiness", ParamItem::fromFloat(0.5f));
        LayeredBRDFBase* b = h.shade();
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->baseReflectGlossy, 1);
        EXPECT_EQ(b->baseHilightGlossy, 1);
        // The tolerance is relative because the parameters differ in scale from 0.25 to above 10.
        EXPECT_NEAR(b->baseReflectParam, c.param, 1e-5f * c.param);
        // On an ordinary front hit the per-side values equal the base ones; internal reflection is
        // a case where they part.
        EXPECT_NEAR(b->reflectParam, c.param, 1e-5f * c.param);
        EXPECT_NEAR(b->hilightParam, c.param, 1e-5f * c.param);
        EXPECT_EQ(b->refractGlossy, 1);
        EXPECT_NEAR(b->refractExponent, 10.313708f, 1e-4f);  // the Phong form in every model
    }
}

// One row of the table: setup changes a fresh hit before it is shaded, side is the side asked for,
// and check inspects the finished BRDF.
struct SideCase {
    const char* what;
    std::function<void(LayeredHit&)> setup;
    int side;
    std::function<void(const LayeredBRDFBase&)> check;
};

// Seen from below at 60 degrees, leaving a one-sided glass of IOR 1.5: total internal reflection.
void leaveGlassSteeply(LayeredHit& h) {
    // The ray climbs along the normal with cosine 0.5, so its sine of 0.866 times 1.5 is 1.299,
    // past the critical angle. option_double_sided keeps its default here, while the cases with
    // only a reflection switch it off to shade the back as side 0.
    h.set("refract", ParamItem::fromColor(white));
    h.set("refract_ior", ParamItem::fromFloat(1.5f));
    h.sc.backSide = 1;
    h.sc.rayDir = Vector(0.8660254f, 0.0f, 0.5f);
}

// Lists the media the ray is inside, outermost first, so the last entry is the one it travels in.
// own is the medium of the surface that was hit, which may or may not be on that list. Only
// pointers are stored, so the volumes must outlive the shading.
void withVolumes(LayeredHit& h, std::initializer_list<QuilVolume*> stack, QuilVolume* own) {
    h.sc.numVolumes = 0;
    for (QuilVolume* v : stack) h.sc.volumes[h.sc.numVolumes++] = v;
    h.sc.hitVolume = own;
}

TEST(LayeredBRDFHit, SetupSideTable) {
    // Declared ahead of the table because its lambdas capture them by reference. Water at 1.25
    // under glass at 1.5 gives the round ratio 1.2 that the cases look for.
    ScriptedVolume water(1.25f), glass(1.5f), oil(1.4f);
    const SideCase cases[] = {
        {"glossiness 0.99999 reflects sharply",
         [](LayeredHit& h) {
             h.set("reflect", ParamItem::fromColor(white));
             // Together with the next case this pins the cutoff: 0.99999 already counts as a
             // mirror, while 0.99998 still gets a lobe.
             h.set("reflect_glossiness", ParamItem::fromFloat(0.99999f));
         },
         0,
         [](const LayeredBRDFBase& b) {
             EXPECT_EQ(b.baseReflectGlossy, 0);
             EXPECT_EQ(b.reflectGlossy, 0);
             EXPECT_EQ(b.baseHilightGlossy, 0);
         }},
        {"glossiness 0.99998 stays glossy",
         [](LayeredHit& h) {
             h.set("reflect", ParamItem::fromColor(white));
             h.set("reflect_glossiness", ParamItem::fromFloat(0.99998f));
         },
         0,
         [](const LayeredBRDFBase& b) {
             EXPECT_EQ(b.reflectGlossy, 1);
             EXPECT_EQ(b.hilightGlossy, 1);
             // At 0.99998 the exponent is about 2.8e16, so a very narrow lobe must pass through
             // without being capped at a low value.
             EXPECT_GT(b.reflectParam, 1e15f);
         }},
        {"sharp refraction without dispersion",
         [](LayeredHit& h) { h.set("refract", ParamItem::fromColor(white)); }, 0,
         [](const LayeredBRDFBase& b) { EXPECT_EQ(b.refractGlossy, 0); }},
        {"dispersion keeps a sharp refraction glossy, with the lobe of 0.9999",
         [](LayeredHit& h) {
             h.set("refract", ParamItem::fromColor(white));
             h.set("dispersion_on", ParamItem::fromBool(true));
         },
         0,
         [](const LayeredBRDFBase& b) {
             // The refraction glossiness is not set, and without dispersion the same material
             // refracts sharply, as the case above shows.
             EXPECT_EQ(b.refractGlossy, 1);
             // The exponent falls a little short of 1e14 because 0.9999 is rounded when stored as
             // a float, and 1 - g magnifies that error.
             EXPECT_NEAR(b.refractExponent, 9.9941957e13f, 1e-5f * 9.9941957e13f);
         }},
        {"Fresnel at normal incidence with IOR 1.5: 0.04, refraction takes the rest, diffuse nothing",
         [](LayeredHit& h) {
             h.set("reflect", ParamItem::fromColor(white));
             h.set("refract", ParamItem::fromColor(white));
             h.set("diffuse", ParamItem::fromColor(white));
             h.set("refract_ior", ParamItem::fromFloat(1.5f));
             h.set("fresnel", ParamItem::fromBool(true));
         },
         0,
         [](const LayeredBRDFBase& b) {
             EXPECT_NEAR(b.fresnelCoeff, 0.04f, 1e-6f);
             expectColor(b.params.reflectWeight, Color(0.04f, 0.04f, 0.04f));
             // The traced reflection takes 0.04 and refraction gets the remaining 1 - 0.04 = 0.96.
             // The filter checked next stays at the full refraction colour, so the reduction shows
             // only in the weight.
             expectColor(b.params.refractWeight, Color(0.96f, 0.96f, 0.96f));
             expectColor(b.params.refractFilter, white);
             // Diffuse gets what refraction leaves, and a white refraction colour leaves 1 - 1 =
             // 0, however bright the diffuse colour is.
             expectColor(b.params.diffuseWeight, black);
             EXPECT_EQ(b.refractDir, Vector(0.0f, 0.0f, -1.0f));
             EXPECT_EQ(b.reflectDir, Vector(0.0f, 0.0f, 1.0f));
         }},
        {"a Fresnel IOR within 1e-6 of 1 reflects nothing",
         [](LayeredHit& h) {
             h.set("reflect", ParamItem::fromColor(white));
             // Only the refraction index is set, and it drives the Fresnel term here too. The
             // result has to be exactly 0, as in fresnelReflectance.
             h.set("refract_ior", ParamItem::fromFloat(1.0000005f));
             h.set("fresnel", ParamItem::fromBool(true));
         },
         0,
         [](const LayeredBRDFBase& b) {
             EXPECT_EQ(b.fresnelCoeff, 0.0f);
             EXPECT_EQ(b.params.reflectWeight, black);
         }},
        {"Fresnel off reflects fully on the front", [](LayeredHit& h) { h.set("reflect", ParamItem::fromColor(white)); },
         0, [](const LayeredBRDFBase& b) { EXPECT_EQ(b.fresnelCoeff, 1.0f); }},
        {"Fresnel off: nothing on the back of a one-sided material",
         [](LayeredHit& h) {
             h.set("reflect", ParamItem::fromColor(white));
             h.set("option_double_sided", ParamItem::fromBool(false));
             // The flag and the ray direction have to agree: a ray along +z meets the surface from
             // behind, as the shading normal points to +z.
             h.sc.backSide = 1;
             h.sc.rayDir = Vector(0.0f, 0.0f, 1.0f);
         },
         0,
         [](const LayeredBRDFBase& b) {
             // A one-sided material keeps the back flag, and that is what switches the reflection
             // off when Fresnel is off.
             EXPECT_EQ(b.params.backSide, 1);
             EXPECT_EQ(b.fresnelCoeff, 0.0f);
             EXPECT_EQ(b.params.reflectWeight, black);
         }},
        {"Fresnel off with option_reflect_on_back reflects on the back",
         [](LayeredHit& h) {
             h.set("reflect", ParamItem::fromColor(white));
             h.set("option_double_sided", ParamItem::fromBool(false));
             h.set("option_reflect_on_back", ParamItem::fromBool(true));
             h.sc.backSide = 1;
             h.sc.rayDir = Vector(0.0f, 0.0f, 1.0f);
         },
         0, [](const LayeredBRDFBase& b) { EXPECT_EQ(b.fresnelCoeff, 1.0f); }},
        {"the back of a double-sided material is a front: Fresnel off reflects",
         [](LayeredHit& h) {
             h.set("reflect", ParamItem::fromColor(white));
             h.sc.backSide = 1;
             h.sc.rayDir = Vector(0.0f, 0.0f, 1.0f);
         },
         1,
         [](const LayeredBRDFBase& b) {
             // Side 1 is set up as a front of its own: the back flag is cleared and the normal is
             // turned to -z, towards the arriving ray. The reflection therefore goes back along
             // -z.
             EXPECT_EQ(b.params.backSide, 0);
             EXPECT_EQ(b.params.normal, Vector(0.0f, 0.0f, -1.0f));
             EXPECT_EQ(b.fresnelCoeff, 1.0f);
             EXPECT_EQ(b.reflectDir, Vector(0.0f, 0.0f, -1.0f));
         }},
        {"internal reflection below the refraction depth turns the refraction into a mirror",
         leaveGlassSteeply, 0,
         [](const LayeredBRDFBase& b) {
             EXPECT_EQ(b.params.internalReflection, 1);
             EXPECT_EQ(b.fresnelCoeff, 1.0f);
             // No reflection colour was set, so the white comes from the refraction colour: the
             // whole refraction layer moves into the reflection, and its own weight and filter
             // drop to black to avoid counting it twice.
             EXPECT_EQ(b.params.reflectWeight, white);
             EXPECT_EQ(b.params.refractWeight, black);
             EXPECT_EQ(b.params.refractFilter, black);
             EXPECT_EQ(b.params.sideReflectTrace, 1);
             // The moved layer is a perfect mirror whatever lobes the material had, so both glossy
             // flags are cleared and the parameter becomes 1.
             EXPECT_EQ(b.reflectGlossy, 0);
             EXPECT_EQ(b.hilightGlossy, 0);
             EXPECT_EQ(b.reflectParam, 1.0f);
             // Both relative indices become 1 once the mirror has taken over, so nothing later
             // bends the ray or applies Fresnel to it a second time.
             EXPECT_EQ(b.relRefractIOR, 1.0f);
             EXPECT_EQ(b.relFresnelIOR, 1.0f);
         }},
        {"internal reflection at the refraction depth: no reflection, the refraction keeps its weight",
         [](LayeredHit& h) {
             leaveGlassSteeply(h);
             // Depth 5 reaches the refraction limit of this set-up. The previous case leaves the
             // depth alone, stays below the limit and gets the mirror.
             h.sc.rayDepth = 5;
         },
         0,
         [](const LayeredBRDFBase& b) {
             EXPECT_EQ(b.params.internalReflection, 1);
             EXPECT_EQ(b.fresnelCoeff, 0.0f);
             EXPECT_EQ(b.params.reflectWeight, black);
             // The weight stays with refraction although the hit is still flagged as internal
             // reflection, so code that reads the flag can't assume a mirror.
             EXPECT_EQ(b.params.refractWeight, white);
             EXPECT_EQ(b.relRefractIOR, 1.0f);
         }},
        {"internal reflection with dispersion only drops the reflection",
         [](LayeredHit& h) {
             leaveGlassSteeply(h);
             h.set("dispersion_on", ParamItem::fromBool(true));
         },
         0,
         [](const LayeredBRDFBase& b) {
             EXPECT_EQ(b.fresnelCoeff, 0.0f);
             EXPECT_EQ(b.params.refractWeight, white);
             // Unlike the two cases above, the index is kept at 1.5 rather than reset to 1 when
             // dispersion is on.
             EXPECT_EQ(b.relRefractIOR, 1.5f);
         }},
        {"a white traced reflection leaves refraction no filter",
         [](LayeredHit& h) {
             // Reflection is served first and takes 1 in each channel, so 1 - 1 = 0 is left and
             // the filter goes black as well.
             h.set("reflect", ParamItem::fromColor(white));
             h.set("refract", ParamItem::fromColor(white));
         },
         0, [](const LayeredBRDFBase& b) { EXPECT_EQ(b.params.refractFilter, black); }},
        {"colour mode: reflection (0.8, 0.2, 0.2) leaves refraction 0.2, 0.8, 0.8",
         [](LayeredHit& h) {
             h.set("reflect", ParamItem::fromColor(Color(0.8f, 0.2f, 0.2f)));
             h.set("refract", ParamItem::fromColor(white));
         },
         0,
         [](const LayeredBRDFBase& b) {
             // Each channel is reduced on its own: 1 - 0.8 = 0.2 in red and 1 - 0.2 = 0.8 in green
             // and blue. A red reflection thus tints the refraction towards cyan.
             expectColor(b.params.refractWeight, Color(0.2f, 0.8f, 0.8f));
             expectColor(b.params.refractFilter, white);
             expectColor(b.params.diffuseWeight, black);
         }},
        {"monochrome mode: the same reflection leaves 0.6 of the refraction",
         [](LayeredHit& h) {
             h.set("reflect", ParamItem::fromColor(Color(0.8f, 0.2f, 0.2f)));
             h.set("refract", ParamItem::fromColor(white));
             // Mode 1 takes the same amount from all channels, the mean of the reflection: (0.8 +
             // 0.2 + 0.2) / 3 = 0.4, which leaves 0.6 and no tint.
             h.set("option_energy_mode", ParamItem::fromInt(1));
         },
         0, [](const LayeredBRDFBase& b) { expectColor(b.params.refractWeight, Color(0.6f, 0.6f, 0.6f)); }},
        {"untraced reflection takes nothing from the layers below",
         [](LayeredHit& h) {
             h.set("reflect", ParamItem::fromColor(Color(0.8f, 0.2f, 0.2f)));
             h.set("refract", ParamItem::fromColor(Color(0.5f, 0.5f, 0.5f)));
             h.set("diffuse", ParamItem::fromColor(Color(0.5f, 0.5f, 0.5f)));
             h.set("reflect_trace", ParamItem::fromBool(false));
         },
         0,
         [](const LayeredBRDFBase& b) {
             EXPECT_EQ(b.params.refractWeight, Color(0.5f, 0.5f, 0.5f));
             EXPECT_EQ(b.params.refractFilter, Color(0.5f, 0.5f, 0.5f));
             // Only refraction is taken off: 0.5 * (1 - 0.5) = 0.25. If the reflection counted
             // too, red would fall to 0.25 * 0.2 = 0.05.
             EXPECT_EQ(b.params.diffuseWeight, Color(0.25f, 0.25f, 0.25f));
         }},
        {"a GI ray clamps the weights at 0.95",
         [](LayeredHit& h) {
             h.set("diffuse", ParamItem::fromColor(Color(2.0f, 2.0f, 2.0f)));
             h.set("reflect", ParamItem::fromColor(Color(2.0f, 0.5f, 2.0f)));
             // Tracing is off so that the bright reflection takes nothing from diffuse, and the
             // clamp can be seen on both layers at once.
             h.set("reflect_trace", ParamItem::fromBool(false));
             h.sc.rayFlags = QuilContext::RAY_GI;
         },
         0,
         [](const LayeredBRDFBase& b) {
             EXPECT_EQ(b.params.diffuseWeight, Color(0.95f, 0.95f, 0.95f));
             // The clamp works per channel: 2 falls to 0.95 while 0.5 passes untouched. A limit
             // below 1 makes each GI bounce lose some energy.
             EXPECT_EQ(b.params.reflectWeight, Color(0.95f, 0.5f, 0.95f));
         }},
        {"other rays clamp at 1",
         [](LayeredHit& h) {
             h.set("diffuse", ParamItem::fromColor(Color(2.0f, 2.0f, 2.0f)));
             h.set("reflect", ParamItem::fromColor(Color(2.0f, 0.5f, 2.0f)));
             h.set("reflect_trace", ParamItem::fromBool(false));
         },
         0,
         [](const LayeredBRDFBase& b) {
             // The same colours as in the GI case but without the ray flag, so the limit is
             // exactly 1.
             EXPECT_EQ(b.params.diffuseWeight, white);
             EXPECT_EQ(b.params.reflectWeight, Color(1.0f, 0.5f, 1.0f));
         }},
        {"front: both IORs over the medium the ray travels in",
         [&](LayeredHit& h) {
             h.set("refract", ParamItem::fromColor(white));
             h.set("refract_ior", ParamItem::fromFloat(1.5f));
             // The ray is in water and has not entered the glass, so glass is the surface's medium
             // but not on the stack: 1.5 / 1.25 = 1.2.
             withVolumes(h, {&water}, &glass);
         },
         0,
         [](const LayeredBRDFBase& b) {
             EXPECT_FLOAT_EQ(b.relRefractIOR, 1.2f);
             EXPECT_FLOAT_EQ(b.relFresnelIOR, 1.2f);
         }},
        {"back inside the surface's own medium: over the medium behind it",
         [&](LayeredHit& h) {
             h.set("refract", ParamItem::fromColor(white));
             h.set("refract_ior", ParamItem::fromFloat(1.5f));
             h.sc.backSide = 1;
             h.sc.rayDir = Vector(0.0f, 0.0f, 1.0f);
             // The top of the stack is the surface's own glass, so the ray is about to leave it.
             // The entry below, water, is what lies beyond, and the ratio is again 1.5 / 1.25 =
             // 1.2.
             withVolumes(h, {&water, &glass}, &glass);
         },
         0, [](const LayeredBRDFBase& b) { EXPECT_FLOAT_EQ(b.relRefractIOR, 1.2f); }},
        {"back inside its own medium with nothing behind: the IORs stay",
         [&](LayeredHit& h) {
             h.set("refract", ParamItem::fromColor(white));
             h.set("refract_ior", ParamItem::fromFloat(1.5f));
             h.sc.backSide = 1;
             h.sc.rayDir = Vector(0.0f, 0.0f, 1.0f);
             // With the glass alone on the stack there is no medium below it to divide by, so 1.5
             // is used as it is.
             withVolumes(h, {&glass}, &glass);
         },
         0, [](const LayeredBRDFBase& b) { EXPECT_EQ(b.relRefractIOR, 1.5f); }},
        {"back inside another medium: the surface neither bends nor reflects",
         [&](LayeredHit& h) {
             h.set("refract", ParamItem::fromColor(white));
             h.set("refract_ior", ParamItem::fromFloat(1.5f));
             h.sc.backSide = 1;
             h.sc.rayDir = Vector(0.0f, 0.0f, 1.0f);
             // The ray travels in oil, not in the glass whose back it meets, so this boundary must
             // have no effect. Both ratios become 1: the first stops the bending and the second
             // the Fresnel reflection.
             withVolumes(h, {&water, &oil}, &glass);
         },
         0,
         [](const LayeredBRDFBase& b) {
             EXPECT_EQ(b.relRefractIOR, 1.0f);
             EXPECT_EQ(b.relFresnelIOR, 1.0f);
         }},
    };
    for (const SideCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new hit for each row keeps the parameters, depth, flags and volumes of one case from
        // leaking into the next.
        LayeredHit h;
        c.setup(h);
        LayeredBRDFBase* b = h.shade(c.side);
        // A null result ends the whole test, not just this row, since check needs an object to
        // look at; the trace names the row that failed.
        ASSERT_NE(b, nullptr);
        c.check(*b);
    }
}

TEST(LayeredBRDFHit, BackHitsOfOneSidedAndDoubleSidedMaterials) {
    LayeredHit h;
    h.set("reflect", ParamItem::fromColor(white));
    h.set("option_double_sided", ParamItem::fromBool(false));
    h.sc.backSide = 1;
    LayeredBRDFBase* b = h.element();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getBRDF(1), nullptr);  // one-sided: no back
    // getBRDF returns the element itself, set up for the side asked for, so per-side values such
    // as fresnelCoeff are read after this call.
    ASSERT_EQ(b->getBRDF(0), b);
    EXPECT_EQ(b->fresnelCoeff, 0.0f);

    LayeredHit twoSided;
    twoSided.sc.backSide = 1;
    LayeredBRDFBase* d = twoSided.element();
    ASSERT_NE(d, nullptr);
    // The sides exclude each other: a double-sided material hit from behind answers only for side
    // 1, while the one-sided one above answered only for side 0.
    EXPECT_EQ(d->getBRDF(0), nullptr);
    ASSERT_EQ(d->getBRDF(1), d);
    EXPECT_EQ(d->side, 1);
}

TEST(LayeredBRDFHit, LightSampleWeightingComesFromTheLightManager) {
    LayeredHit h;
    h.lights.misWeights = 1;
    EXPECT_EQ(h.shade()->lightMisWeights, 1);
    // The same hit is shaded again after the change, so the flag has to be read at each set-up and
    // not remembered from the first one.
    h.lights.misWeights = 0;
    EXPECT_EQ(h.shade()->lightMisWeights, 0);
}

// Random hits in colour mode, reflection and refraction traced, without translucency: no layer
// weight is negative, and the three never give away more than the light that arrives.
TEST(LayeredBRDFHit, RandomHitsShareAtMostTheArrivingEnergy) {
    // One hit serves all iterations, so what the loop doesn't overwrite stays at its default
    // throughout.
    LayeredHit h;
    std::mt19937 rng(67);
    // Colours run past both ends of 0 to 1, so that negative and overbright inputs reach the
    // clamps. The indices lie on both sides of 1, which brings in internal reflection as well.
    std::uniform_real_distribution<float> unit(0.0f, 1.0f), colour(-0.2f, 1.3f), ior(0.5f, 2.5f);
    std::normal_distribution<float> gauss;
    const auto randomColor = [&] { return Color(colour(rng), colour(rng), colour(rng)); };
    // Normalising three independent Gaussian values gives directions spread evenly over the
    // sphere, with no bias towards the axes.
    const auto randomDir = [&] { return normalize(Vector(gauss(rng), gauss(rng), gauss(rng))); };
    for (int i = 0; i < 3000; ++i) {
        h.sc.rayDir = randomDir();
        // Depths run from 0 to past 5, so hits fall on both sides of the limit where internal
        // reflection stops acting as a mirror.
        h.sc.rayDepth = int(unit(rng) * 7.0f);
        h.sc.rayFlags = unit(rng) < 0.3f ? QuilContext::RAY_GI : 0;
        // The callback changes the parameters directly on the element, and the getBRDF call
        // further down then derives the weights from them.
        LayeredBRDFBase* b = h.element(0, [&](LayeredBRDFParams& p) {
            p.diffuseColor = randomColor();
            p.reflectionColor = randomColor();
            p.refractionColor = randomColor();
            p.fresnel = unit(rng) < 0.5f;
            p.refractIOR = ior(rng);
            p.fresnelIOR = ior(rng);
            p.orientedNormal = randomDir();
            // The geometric normal leans away from the shading normal by at most about 17 degrees,
            // the arcsine of 0.3, so the two disagree as on a smoothed or bumped mesh.
            p.orientedGNormal = normalize(p.orientedNormal + randomDir() * 0.3f);
            // Drawn independently of the ray direction, so the sum must also hold where the flag
            // and the geometry contradict each other.
            p.orientedBackSide = unit(rng) < 0.5f;
            p.doubleSided = unit(rng) < 0.5f;
            p.reflectOnBack = unit(rng) < 0.5f;
            p.dispersionOn = unit(rng) < 0.2f;
            p.reflectGlossiness = unit(rng);
            p.refractGlossiness = unit(rng);
            // The bound needs both layers traced. An untraced reflection takes nothing from the
            // others, so in the case above red adds up to 0.8 + 0.5 + 0.25 = 1.55.
            p.reflectTraceParam = p.refractTraceParam = 1;
            p.translucencyMode = 0;
            p.energyMode = 0;
        });
        ASSERT_NE(b, nullptr);
        // The side has to match the hit, or getBRDF returns null. It is worked out from the
        // element's own parameters, not from the random draws.
        const int side = b->params.doubleSided && b->params.orientedBackSide ? 1 : 0;
        ASSERT_EQ(b->getBRDF(side), b);
        const LayeredBRDFParams& p = b->params;
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(testing::Message() << "hit " << i << " channel " << k);
            EXPECT_GE(p.diffuseWeight[k], 0.0f);
            EXPECT_GE(p.reflectWeight[k], 0.0f);
            EXPECT_GE(p.refractWeight[k], 0.0f);
            // Each layer takes from what the ones above it left, so the sum can't pass 1 except by
            // float rounding, which the 1e-5 allows for.
            EXPECT_LE(p.diffuseWeight[k] + p.reflectWeight[k] + p.refractWeight[k], 1.0f + 1e-5f);
        }
    }
}

}  // namespace side_setup_test
