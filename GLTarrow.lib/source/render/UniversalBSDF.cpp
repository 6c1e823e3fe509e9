// The universal BSDF's components and the placement of their maps.
#include <GLTarrow/render/UniversalBSDF.h>

#include <Tarrow/math/Color4uint8.h>

namespace Tarrow {

// The default grey goes through 8-bit storage so it matches what an 8-bit texture of it holds.
UniversalBSDF::UniversalBSDF()
    : m_lambertian(Color4(Color4uint8(Color4(0.85f, 0.85f, 0.85f, 1.0f))), std::shared_ptr<Texture>()) {}

std::shared_ptr<UniversalBSDF> UniversalBSDF::create(const Component4& lambertian, const Component4& glossy,
                                                     const Component3& transmissive, float etaTransmit,
                                                     const Color3& extinctionTransmit, float etaReflect,
                                                     const Color3& extinctionReflect) {
    // The default constructor sets a grey lambertian term, which the assignments below replace.
    std::shared_ptr<UniversalBSDF> bsdf(new UniversalBSDF());
    bsdf->m_lambertian = lambertian;
    bsdf->m_glossy = glossy;
    bsdf->m_transmissive = transmissive;
    bsdf->m_etaTransmit = etaTransmit;
    bsdf->m_extinctionTransmit = extinctionTransmit;
    bsdf->m_etaReflect = etaReflect;
    bsdf->m_extinctionReflect = extinctionReflect;
    return bsdf;
}

// Only components that own a map have anything to place; a constant-only component is skipped.
void UniversalBSDF::setStorage(StoragePlacement placement) {
    if (m_lambertian.map()) {
        m_lambertian.map()->setStorage(placement);
    }
    if (m_transmissive.map()) {
        m_transmissive.map()->setStorage(placement);
    }
    if (m_glossy.map()) {
        m_glossy.map()->setStorage(placement);
    }
}

bool UniversalBSDF::hasMirror() const {
    const Color4& highest = m_glossy.max();
    // A mirror needs a glossy maximum with alpha exactly 1 and a colour that is not black. For
    // example, (0.04, 0.04, 0.04, 1) counts as a mirror, while (0, 0, 0, 1) or (1, 1, 1, 0.99)
    // does not.
    return highest.a == 1.0f && !(highest.r == 0.0f && highest.g == 0.0f && highest.b == 0.0f);
}

} // namespace Tarrow
