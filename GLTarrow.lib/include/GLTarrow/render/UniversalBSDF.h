// How a universal material scatters light: diffuse and glossy reflection, transmission, and the
// refraction indices and extinction on its two sides.
#pragma once

#include <GLTarrow/render/Component.h>
#include <Tarrow/core/ReferenceCountedObject.h>
#include <Tarrow/math/Color3.h>

#include <memory>

namespace Tarrow {

/**
 Built once by the material factories or a model loader, then shared read-only by the material,
 the surface passes and the CPU scattering code. Only the placement of its maps changes later.
*/
class UniversalBSDF : public ReferenceCountedObject {
public:
    using Component3 = Component<Color3, Image3>;
    using Component4 = Component<Color4, Image4>;

    /** The components share their map objects with the caller's copies. */
    static std::shared_ptr<UniversalBSDF> create(const Component4& lambertian, const Component4& glossy,
                                                 const Component3& transmissive, float etaTransmit,
                                                 const Color3& extinctionTransmit, float etaReflect,
                                                 const Color3& extinctionReflect);

    /** Moves the lambertian, transmissive and glossy maps, those that exist. */
    virtual void setStorage(StoragePlacement placement);

    /** RGB diffuse reflectance; alpha coverage (1 opaque). */
    const Component4& lambertian() const { return m_lambertian; }
    /** RGB glossy reflectance; alpha smoothness, 1 a perfect mirror. */
    const Component4& glossy() const { return m_glossy; }
    const Component3& transmissive() const { return m_transmissive; }
    float etaTransmit() const { return m_etaTransmit; }
    const Color3& extinctionTransmit() const { return m_extinctionTransmit; }
    float etaReflect() const { return m_etaReflect; }
    const Color3& extinctionReflect() const { return m_extinctionReflect; }

    /** Somewhere the glossy lobe is a perfect mirror of a colour that is not black. */
    bool hasMirror() const;

protected:
    UniversalBSDF();

private:
    Component4 m_lambertian;
    Component4 m_glossy;
    Component3 m_transmissive;
    float m_etaTransmit = 1.0f;
    Color3 m_extinctionTransmit;
    float m_etaReflect = 1.0f;
    Color3 m_extinctionReflect;
};

} // namespace Tarrow
