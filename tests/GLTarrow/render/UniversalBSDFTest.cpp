// The universal BSDF without maps: what the factory keeps, and when the glossy term is a mirror.
#include <GLTarrow/render/UniversalBSDF.h>

#include <Tarrow/image/Image4.h>

#include <gtest/gtest.h>

namespace Tarrow {
namespace {

using Component3 = UniversalBSDF::Component3;
using Component4 = UniversalBSDF::Component4;

const std::shared_ptr<Texture> none;

// Builds a BSDF in which only the glossy term varies. The lambertian term is an opaque mid grey,
// the transmissive term is empty, both etas are 1 and both extinctions are zero, so hasMirror can
// depend on the glossy constant alone.
std::shared_ptr<UniversalBSDF> withGlossy(const Color4& glossy) {
    return UniversalBSDF::create(Component4(Color4(0.5f, 0.5f, 0.5f, 1), none), Component4(glossy, none),
                                 Component3(), 1.0f, Color3::zero(), 1.0f, Color3::zero());
}

// Every value differs from the others, so a term stored in another term's slot fails its check.
// For example, eta 1.5 against 1.25 tells transmit from reflect, and extinction (1, 2, 3) against
// (4, 5, 6) does the same.
TEST(UniversalBSDFTest, theFactoryKeepsEveryTermInItsOwnPlace) {
    const auto bsdf = UniversalBSDF::create(Component4(Color4(0.1f, 0.2f, 0.3f, 0.4f), none),
                                            Component4(Color4(0.5f, 0.6f, 0.7f, 0.8f), none),
                                            Component3(Color3(0.9f, 0.8f, 0.7f), none), 1.5f, Color3(1, 2, 3), 1.25f,
                                            Color3(4, 5, 6));
    EXPECT_EQ(bsdf->lambertian().constant(), Color4(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_EQ(bsdf->glossy().constant(), Color4(0.5f, 0.6f, 0.7f, 0.8f));
    EXPECT_EQ(bsdf->transmissive().constant(), Color3(0.9f, 0.8f, 0.7f));
    EXPECT_EQ(bsdf->etaTransmit(), 1.5f);
    EXPECT_EQ(bsdf->extinctionTransmit(), Color3(1, 2, 3));
    EXPECT_EQ(bsdf->etaReflect(), 1.25f);
    EXPECT_EQ(bsdf->extinctionReflect(), Color3(4, 5, 6));
}

/** Shows what the factory starts from. */
class DefaultBSDF : public UniversalBSDF {
public:
    // Defaulted, so the members keep their own initial values and no factory argument touches
    // them.
    DefaultBSDF() = default;
};

TEST(UniversalBSDFTest, theDefaultIsAnOpaqueGreyStoredInEightBitsAndNothingElse) {
    const DefaultBSDF bsdf;
    for (int channel = 0; channel < 3; ++channel) {
        // 217/255 is the expected grey in eight-bit steps, and the 1e-6 tolerance absorbs float
        // rounding of that quotient.
        EXPECT_NEAR(bsdf.lambertian().constant()[channel], 217.0f / 255.0f, 1e-6f) << channel;
    }
    EXPECT_EQ(bsdf.lambertian().constant().a, 1.0f);
    EXPECT_EQ(bsdf.lambertian().map(), nullptr);
    EXPECT_EQ(bsdf.glossy().factors(), Component4::FACTOR_ZERO);
    EXPECT_EQ(bsdf.glossy().constant(), Color4::zero());
    EXPECT_EQ(bsdf.transmissive().factors(), Component3::FACTOR_ZERO);
    EXPECT_EQ(bsdf.etaTransmit(), 1.0f);
    EXPECT_EQ(bsdf.etaReflect(), 1.0f);
    EXPECT_EQ(bsdf.extinctionTransmit(), Color3::zero());
    EXPECT_EQ(bsdf.extinctionReflect(), Color3::zero());
}

// A mirror needs an alpha of exactly 1 and at least one colour channel above zero. The 0.99 case
// fails the first rule and the black case fails the second, each alone.
TEST(UniversalBSDFTest, aMirrorIsFullySmoothAndReflectsInSomeChannel) {
    const struct {
        Color4 glossy;
        bool mirror;
    } cases[] = {
        {Color4(0.5f, 0, 0, 1), true},      {Color4(0, 0.5f, 0, 1), true},  {Color4(0, 0, 0.5f, 1), true},
        {Color4(0.5f, 0.5f, 0.5f, 0.99f), false}, {Color4(0, 0, 0, 1), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(withGlossy(c.glossy)->hasMirror(), c.mirror) << c.glossy.r << " " << c.glossy.g << " " << c.glossy.b
                                                               << " " << c.glossy.a;
    }

    // With a map the highest texel counts, times the constant: one fully smooth texel makes a mirror.
    const auto image = Image4::create(2, 1);
    // Texel 0 has smoothness 0.25 and texel 1 has smoothness 1, so the map's highest alpha is 1.
    image->set(0, 0, Color4(0.5f, 0.5f, 0.5f, 0.25f));
    image->set(1, 0, Color4(0.5f, 0.5f, 0.5f, 1.0f));
    const auto map = MapComponent<Image4>::create(image, nullptr);
    // The highest texel alpha times the constant alpha decides: 1 * 1 = 1 makes a mirror, and 1 *
    // 0.5 = 0.5 does not.
    for (const float constantAlpha : {1.0f, 0.5f}) {
        const auto bsdf = UniversalBSDF::create(Component4(), Component4(Color4(1, 1, 1, constantAlpha), map),
                                                Component3(), 1.0f, Color3::zero(), 1.0f, Color3::zero());
        EXPECT_EQ(bsdf->hasMirror(), constantAlpha == 1.0f) << constantAlpha;
    }
}

} // namespace
} // namespace Tarrow
