// The container that creates, places and owns controls: every window has one as its root, and
// panes nest. Each new child goes below the others, or right of the previous one while a row is
// open; the pane and its ancestors grow to fit.
#pragma once

#include <GLTarrow/draw/TFont.h>
#include <GLTarrow/gui/GuiContainer.h>
#include <GLTarrow/gui/GuiMorph.h>
#include <GLTarrow/gui/GuiTheme.h>
#include <Tarrow/core/Array.h>
#include <Tarrow/core/Pointer.h>
#include <Tarrow/math/Spline.h>

#include <limits>
#include <string>

namespace Tarrow {

class GuiButton;
class GuiCheckBox;
class GuiDropDownList;
class GuiFrameBox;
class GuiFunctionBox;
class GuiLabel;
template <class T>
class GuiNumberBox;
class GuiRadioButton;
class GuiScrollPane;
class GuiTabPane;
class GuiTextBox;
class GuiTextureBox;
class Texture;

/**
 Placement: a new child starts at (4, the lowest bottom edge of all children, at least 4), or at
 the top-right corner of the previous control while a row is open (beginRow) or when the new
 control is tool-style. Children are 215 wide unless setNewChildSize says otherwise. The children's
 rectangles are in the pane's client coordinates.
*/
class GuiPane : public GuiContainer {
public:
    /** A window's root pane. */
    GuiPane(GuiWindow* window, const GuiText& caption, const Rect2D& rect, GuiTheme::PaneStyle style);
    /** A pane inside another container. */
    GuiPane(GuiContainer* parent, const GuiText& caption, const Rect2D& rect, GuiTheme::PaneStyle style);
    /** Deletes the containers, then the controls, then the labels. */
    ~GuiPane() override;

    void setCaption(const GuiText& caption) override;
    /** The client area follows from the theme's pane frame and the caption. */
    void setRect(const Rect2D& r) override;
    void findControlUnderMouse(const Vector2& point, GuiControl*& control) override;
    void render(RenderDevice* renderDevice, const std::shared_ptr<GuiTheme>& theme) const override;

    virtual void morphTo(const Rect2D& target);
    /** Opens a row: the next child starts a new line, the ones after it go to its right. */
    virtual void beginRow();
    virtual void endRow();
    /** Sizes forced on children added next; -1 leaves a value to the factory or the child. */
    virtual void setNewChildSize(float width = -1.0f, float height = -1.0f, float captionWidth = -1.0f,
                                 float captionHeight = -1.0f);

    /** Shrinks to the frame, packs child panes, then grows back around the children. */
    void pack();
    /** The maximum corner over all children (labels and hidden ones included), at least (0, 0). */
    Vector2 contentsExtent() const;

    /** Places a control this pane's factory made (default height h), grows, files and returns it. */
    template <class T>
    T* addControl(T* control, float defaultHeight = 25.0f) {
        placeControl(control, defaultHeight);
        return control;
    }

    GuiButton* addButton(const GuiText& caption, const Callback& callback = Callback(),
                         GuiTheme::ButtonStyle style = GuiTheme::ButtonStyle::NORMAL);
    GuiButton* addButton(const GuiText& caption, GuiTheme::ButtonStyle style) {
        return addButton(caption, Callback(), style);
    }
    GuiCheckBox* addCheckBox(const GuiText& caption, const Pointer<bool>& value,
                             GuiTheme::CheckBoxStyle style = GuiTheme::CheckBoxStyle::NORMAL);
    GuiRadioButton* addRadioButton(const GuiText& caption, int id, const Pointer<int>& value,
                                   GuiTheme::RadioButtonStyle style = GuiTheme::RadioButtonStyle::NORMAL);
    /** The same over a plain int, with the sizes of buttons made for plain variables. */
    GuiRadioButton* addRadioButton(const GuiText& caption, int id, int* value,
                                   GuiTheme::RadioButtonStyle style = GuiTheme::RadioButtonStyle::NORMAL);
    GuiLabel* addLabel(const GuiText& caption, TFont::HorizontalAnchor xAlign = TFont::ANCHOR_LEFT,
                       TFont::VerticalAnchor yAlign = TFont::ANCHOR_MIDDLE);
    GuiPane* addPane(const GuiText& caption = GuiText(), GuiTheme::PaneStyle style = GuiTheme::PaneStyle::SIMPLE);
    /** A number box over a plain float, placed at height 25. */
    GuiNumberBox<float>* addNumberBox(const GuiText& caption, float* value, const GuiText& units = GuiText(),
                                      GuiTheme::SliderScale scale = GuiTheme::SliderScale::NO_SLIDER,
                                      float min = -std::numeric_limits<float>::infinity(),
                                      float max = std::numeric_limits<float>::infinity(), float roundIncrement = 0.0f,
                                      GuiTheme::TextBoxStyle style = GuiTheme::TextBoxStyle::NORMAL);
    /** A drop-down list at height 25; a null index binding lets the list keep its own index. */
    GuiDropDownList* addDropDownList(const GuiText& caption, const Array<GuiText>& items,
                                     const Pointer<int>& index = Pointer<int>(), const Callback& callback = Callback());
    /** The same with plain-text items. */
    GuiDropDownList* addDropDownList(const GuiText& caption, const Array<std::string>& items,
                                     const Pointer<int>& index = Pointer<int>(), const Callback& callback = Callback());
    /** A text box at height 25. */
    GuiTextBox* addTextBox(const GuiText& caption, const Pointer<std::string>& value, int update = 1,
                           GuiTheme::TextBoxStyle style = GuiTheme::TextBoxStyle::NORMAL);
    /** A scroll pane moved to the next position, keeping the size it was made with. */
    GuiScrollPane* addScrollPane(bool verticalScroll = true, bool horizontalScroll = false, int style = 0);
    /** A tab pane placed as a scroll pane is; a null binding lets it keep its own selection. */
    GuiTabPane* addTabPane(const Pointer<int>& index = Pointer<int>());
    /** A number box over any float or int binding (adapters, accessors), placed at height 25. */
    GuiNumberBox<float>* addNumberBox(const GuiText& caption, const Pointer<float>& value, const GuiText& units,
                                      GuiTheme::SliderScale scale, float min, float max, float roundIncrement = 0.0f,
                                      GuiTheme::TextBoxStyle style = GuiTheme::TextBoxStyle::NORMAL);
    GuiNumberBox<int>* addNumberBox(const GuiText& caption, const Pointer<int>& value, const GuiText& units,
                                    GuiTheme::SliderScale scale, int min, int max, int roundIncrement = 0,
                                    GuiTheme::TextBoxStyle style = GuiTheme::TextBoxStyle::NORMAL);
    /** A curve editor 215 wide at its own height; new-child sizes do not apply and it ends no row. */
    GuiFunctionBox* addFunctionBox(const GuiText& caption, Spline<float>* spline);
    /** A frame editor placed at height 25. */
    GuiFrameBox* addFrameBox(const Pointer<CoordinateFrame>& value, bool allowRoll = true,
                             GuiTheme::TextBoxStyle style = GuiTheme::TextBoxStyle::NORMAL);
    /** A texture view placed at height 240. */
    GuiTextureBox* addTextureBox(const GuiText& caption, const std::shared_ptr<Texture>& texture,
                                 bool embeddedMode = false);
    /** A control the caller made with this pane as parent: moved to the next position, size kept. */
    GuiControl* addCustom(GuiControl* control);

    GuiTheme::PaneStyle style() const { return m_style; }
    const GuiMorph& morph() const { return m_morph; }
    int numControls() const { return m_controls.size(); }
    int numContainers() const { return m_containers.size(); }
    int numLabels() const { return m_labels.size(); }
    GuiControl* control(int i) const { return m_controls[i]; }
    GuiContainer* container(int i) const { return m_containers[i]; }
    GuiLabel* label(int i) const { return m_labels[i]; }

protected:
    /** Labels, controls, then containers, inside the client rectangle. */
    void renderChildren(RenderDevice* renderDevice, const std::shared_ptr<GuiTheme>& theme) const;

private:
    void placeControl(GuiControl* control, float defaultHeight);
    /** The next position: withToolTest lets tool-style controls continue a row. */
    Vector2 nextPosition(const GuiControl* control, bool withToolTest) const;
    /** Files a child in the controls or the containers. */
    void file(GuiControl* control);
    /** The minimum button size from the window's theme; (0, 0) without a theme. */
    Vector2 minButtonSize(const GuiText& caption, GuiTheme::ButtonStyle style) const;

    mutable GuiMorph m_morph;
    GuiTheme::PaneStyle m_style;
    Array<GuiControl*> m_controls;
    Array<GuiContainer*> m_containers;
    Array<GuiLabel*> m_labels;
    int m_verticalLayout = 1;
    GuiControl* m_lastControl = nullptr;
    float m_newChildCaptionWidth = -1.0f;
    float m_newChildCaptionHeight = -1.0f;
    float m_newChildWidth = -1.0f;
    float m_newChildHeight = -1.0f;
};

} // namespace Tarrow
