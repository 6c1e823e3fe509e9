// A small tool window that edits one motion spline: its control points (picked in the 3-D view and
// moved with third-person handles), their times and frames as text, and the spline's modes.
#pragma once

#include <GLTarrow/gui/GuiWindow.h>
#include <GLTarrow/render/Surface.h>
#include <Tarrow/math/PhysicsFrameSpline.h>

#include <memory>
#include <string>

namespace Tarrow {

class GuiControl;
class GuiDropDownList;
class GuiPane;
class Ray;
class ThirdPersonManipulator;

/**
 Always holds at least one control point, with as many times as points. The owner hands it a
 spline with setSpline, switches it with setEnabled and copies spline() back while it is enabled;
 the editor's handles live in the same widget manager as the editor (see setManager).
*/
class PhysicsFrameSplineEditor : public GuiWindow {
public:
    /** Draws the edited spline, its control points and the selected one, in world space. */
    class SplineSurface : public Surface {
    public:
        explicit SplineSurface(const PhysicsFrameSplineEditor* editor) : m_editor(editor) {}
        String name() const override { return "PhysicsFrameSplineEditor"; }
        void getCoordinateFrame(CoordinateFrame& cframe, bool previous = false) const override;
        void getObjectSpaceBoundingBox(AABox& box, bool previous = false) const override;
        void getObjectSpaceBoundingSphere(Sphere& sphere, bool previous = false) const override;
        void renderHomogeneous(RenderDevice* rd, const Array<std::shared_ptr<Surface>>& surfaces,
                               const LocalLightingEnvironment& environment) const override;
        void render(RenderDevice* rd, const LocalLightingEnvironment& environment) const override;
        void renderWireframeHomogeneous(RenderDevice* rd, const Array<std::shared_ptr<Surface>>& surfaces,
                                        const Color4& color, bool previous) const override;
        bool canRenderIntoGBuffer() const override { return false; }
        /** The spline has no triangles to send. */
        void sendGeometry(RenderDevice* rd) const override;

    private:
        const PhysicsFrameSplineEditor* m_editor;
    };

    /**
     Builds into dockPane when one is given (the editor's own window then stays hidden). A null
     theme means the theme loaded last; with none loaded this is a contract failure.
    */
    static std::shared_ptr<PhysicsFrameSplineEditor> create(const GuiText& caption, GuiPane* dockPane = nullptr,
                                                            const std::shared_ptr<GuiTheme>& theme = nullptr);
    ~PhysicsFrameSplineEditor() override;

    void onPose(Array<std::shared_ptr<Surface>>& posedArray, Array<std::shared_ptr<Surface2D>>& posed2DArray) override;
    void onSimulation(double realTimeStep, double simulationTimeStep, double idealSimulationTimeStep) override;
    /** The handles follow the editor into (and out of) its manager. */
    void setManager(WidgetManager* manager) override;

    /** Clamped to the control points; the handles move to the selected point. */
    virtual void setSelectedControlPointIndex(int i);
    /** Copies the spline (an empty one becomes one identity point at time 0) and refills the list. */
    virtual void setSpline(const PhysicsFrameSpline& spline);
    /** An enabled undocked editor also shows its window; disabling leaves visibility to the owner. */
    virtual void setEnabled(bool enabled);

    /** Selects the lowest-index control point whose 0.2-radius ball the world-space ray hits. */
    bool pickControlPoint(const Ray& ray);

    const PhysicsFrameSpline& spline() const { return m_spline; }
    int selectedControlPointIndex() const { return m_selectedControlPointIndex; }
    const std::shared_ptr<ThirdPersonManipulator>& manipulator() const { return m_manipulator; }
    const std::shared_ptr<SplineSurface>& surface() const { return m_surface; }
    bool isDocked() const { return m_isDocked; }
    GuiDropDownList* controlPointList() const { return m_controlPointList; }
    GuiControl* removeButton() const { return m_removeButton; }
    GuiControl* finalIntervalControl(int i) const { return m_finalIntervalControls[i]; }

    /** The selected point's time; 0 when the selection is out of range. */
    float selectedControlPointTime() const;
    /** Kept between the neighbouring points' times, since evaluation relies on ascending times. */
    void setSelectedControlPointTime(float t);
    /** The selected frame as a frame expression, recomputed only when the point changed. */
    std::string selectedControlPointText() const;
    /** Text that does not read as a frame is ignored. */
    void setSelectedControlPointText(const std::string& text);
    int extrapolationMode() const { return int(m_spline.extrapolationMode); }
    void setExtrapolationMode(int mode);
    int interpolationMode() const { return int(m_spline.interpolationMode); }
    void setInterpolationMode(int mode);

    void onControlPointSelected();
    /** Inserts a point after the selection (see the source for where it goes) and selects it. */
    void addControlPoint();
    /** Removes the selected point unless it is the only one. */
    void removeControlPoint();
    void updateControlPointList();

protected:
    PhysicsFrameSplineEditor(const GuiText& caption, GuiPane* dockPane, const std::shared_ptr<GuiTheme>& theme);

private:
    bool selectionInRange() const;
    /** Appends with the spline's automatic timing: 0, then t[0] + 1, then 2 t[n-1] - t[n-2]. */
    void appendAutomatic(const PhysicsFrame& frame);

    std::shared_ptr<SplineSurface> m_surface;
    int m_selectedControlPointIndex = 0;
    std::shared_ptr<ThirdPersonManipulator> m_manipulator;
    GuiControl* m_removeButton = nullptr;
    bool m_isDocked = false;
    PhysicsFrameSpline m_spline;
    GuiControl* m_finalIntervalControls[3] = {nullptr, nullptr, nullptr};
    GuiDropDownList* m_controlPointList = nullptr;
    mutable PhysicsFrame m_cachedControlPointFrame;
    mutable std::string m_cachedControlPointText;
};

} // namespace Tarrow
