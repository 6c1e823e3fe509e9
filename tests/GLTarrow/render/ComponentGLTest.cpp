// Material components: the factor kind from the constant and the map, statistics scaled by the
// constant, and the universal BSDF built from them.
#include <GLTarrow/render/Component.h>
#include <GLTarrow/render/UniversalBSDF.h>

#include <gtest/gtest.h>

namespace Tarrow {
namespace {

using Component3 = Component<Color3, Image3>;
using Component4 = Component<Color4, Image4>;

// The two texels give a per-channel min of (0.2, 0.4, 0.2, 0.5), a max of (0.6, 0.4, 0.6, 1) and a
// mean of (0.4, 0.4, 0.4, 0.75). The statistics tests scale these numbers.
std::shared_ptr<MapComponent<Image4>> twoTexelMap() {
    auto image = Image4::create(2, 1, WrapMode::TILE);
    image->set(0, 0, Color4(0.2f, 0.4f, 0.6f, 1.0f));
    image->set(1, 0, Color4(0.6f, 0.4f, 0.2f, 0.5f));
    return MapComponent<Image4>::create(image, nullptr);
}

TEST(ComponentGLTest, factorsFollowTheConstantsColourAndTheMap) {
    const auto map = twoTexelMap();
    const struct {
        Color4 constant;
        bool withMap;
        Component4::Factors factors;
    } cases[] = {
        {Color4(0, 0, 0, 0.5f), false, Component4::FACTOR_ZERO},
        {Color4(0, 0, 0, 1), true, Component4::FACTOR_ZERO},
        {Color4(0.5f, 0, 0, 1), false, Component4::FACTOR_CONSTANT},
        {Color4(1, 1, 1, 0.5f), true, Component4::FACTOR_MAP},
        {Color4(1, 1, 0.5f, 1), true, Component4::FACTOR_MAP_TIMES_CONSTANT},
    };
    // In these cases only the constant's rgb decides. All zero gives FACTOR_ZERO, map or not. With
    // a map, all ones gives FACTOR_MAP even at alpha 0.5. Any other rgb with a map gives
    // FACTOR_MAP_TIMES_CONSTANT.
    for (const auto& c : cases) {
        const Component4 component(c.constant, c.withMap ? map : nullptr);
        EXPECT_EQ(component.factors(), c.factors) << c.constant.r << " " << c.constant.b << " " << c.withMap;
    }
    EXPECT_EQ(Component3().factors(), Component3::FACTOR_ZERO);
    EXPECT_EQ(Component3(Color3(1, 1, 1), std::shared_ptr<Texture>()).factors(), Component3::FACTOR_CONSTANT);
}

TEST(ComponentGLTest, statisticsAreTheMapsTimesTheConstant) {
    const Component4 scaled(Color4(0.5f, 1, 2, 0.5f), twoTexelMap());
    // Each bound is the map's bound times the constant, channel by channel. For example, min b =
    // 0.2 * 2 = 0.4 and max a = 1 * 0.5 = 0.5.
    EXPECT_EQ(scaled.min(), Color4(0.1f, 0.4f, 0.4f, 0.25f));
    EXPECT_EQ(scaled.max(), Color4(0.3f, 0.4f, 1.2f, 0.5f));
    // The mean is scaled the same way: r = 0.4 * 0.5 = 0.2 and a = 0.75 * 0.5 = 0.375.
    EXPECT_NEAR(scaled.mean().r, 0.2f, 1e-6f);
    EXPECT_NEAR(scaled.mean().a, 0.375f, 1e-6f);

    const Component4 zero(Color4(0, 0, 0, 0), twoTexelMap());
    // A zero constant zeroes the statistics whatever the map holds.
    EXPECT_EQ(zero.max(), Color4(0, 0, 0, 0));

    const Component3 constant(Color3(0.25f, 0.5f, 1), std::shared_ptr<Texture>());
    // Without a map, all three statistics equal the constant itself.
    EXPECT_EQ(constant.min(), constant.constant());
    EXPECT_EQ(constant.max(), constant.constant());
    EXPECT_EQ(constant.mean(), constant.constant());
    // Without a map every component answers the one shared null texture.
    EXPECT_EQ(&constant.texture(), &Component3().texture());
    EXPECT_EQ(constant.texture(), nullptr);

    // Copies share the map, so a conversion made through one serves all.
    const Component4 copy = scaled;
    EXPECT_EQ(copy.map(), scaled.map());
    EXPECT_EQ(copy.texture(), scaled.texture());
    // Reading the texture through the shared map gives RGBA8 for this Image4 source.
    EXPECT_EQ(scaled.texture()->format(), ImageFormat::RGBA8());
}

TEST(ComponentGLTest, bsdfHoldsItsComponentsAndKnowsMirrors) {
    const auto map = twoTexelMap();
    const struct {
        Component4 glossy;
        bool mirror;
    } cases[] = {
        {Component4(Color4(1, 1, 1, 1), std::shared_ptr<Texture>()), true},
        {Component4(Color4(0.2f, 0, 0, 1), std::shared_ptr<Texture>()), true},
        {Component4(Color4(0, 0, 0, 1), std::shared_ptr<Texture>()), false},
        {Component4(Color4(1, 1, 1, 0.99f), std::shared_ptr<Texture>()), false},
        {Component4(Color4(1, 1, 1, 1), map), true},
        {Component4(Color4(1, 1, 1, 0.9f), map), false},
    };
    // The cases agree with a mirror being reported when the glossy rgb is nonzero and its largest
    // alpha, the map's maximum times the constant, reaches 1. So alpha 0.99 fails, and so does a
    // map scaled by 0.9.
    for (const auto& c : cases) {
        // The fourth argument is read back as etaTransmit and the seventh as extinctionReflect.
        const auto bsdf = UniversalBSDF::create(Component4(), c.glossy, Component3(), 1, Color3(), 1, Color3());
        EXPECT_EQ(bsdf->hasMirror(), c.mirror) << c.glossy.constant().r << " " << c.glossy.constant().a;
    }

    const Component4 lambertian(Color4::one(), map);
    const auto shared = UniversalBSDF::create(lambertian, lambertian, Component3(Color3(0.5f, 0.5f, 0.5f), std::shared_ptr<Texture>()),
                                              1.5f, Color3(0.1f, 0.1f, 0.1f), 1.0f, Color3(0.2f, 0.2f, 0.2f));
    // One component passed as both lambertian and glossy leaves them sharing one map.
    EXPECT_EQ(shared->lambertian().map(), shared->glossy().map());
    EXPECT_EQ(shared->etaTransmit(), 1.5f);
    EXPECT_EQ(shared->extinctionReflect(), Color3(0.2f, 0.2f, 0.2f));
    // After moving storage to the GPU, the shared map has a texture.
    shared->setStorage(TO_GPU_ONLY);
    EXPECT_NE(map->texture(), nullptr);

    // Maps-free BSDFs have nothing to move.
    const auto constantOnly = UniversalBSDF::create(Component4(), Component4(), Component3(), 1, Color3(), 1, Color3());
    // With no maps at all, a storage change has nothing to act on, and the maps stay null.
    constantOnly->setStorage(TO_CPU_ONLY);
    EXPECT_EQ(constantOnly->lambertian().map(), nullptr);
}

} // namespace
} // namespace Tarrow
