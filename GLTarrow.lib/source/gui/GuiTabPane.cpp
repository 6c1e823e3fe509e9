// Tab panes: tabs as radio buttons over one bound id, the content pane of the selected tab, and a
// drop-down list of the tabs when their buttons do not fit.
#include <GLTarrow/gui/GuiTabPane.h>

#include <GLTarrow/gui/GuiDropDownList.h>
#include <GLTarrow/gui/GuiPane.h>
#include <GLTarrow/gui/GuiRadioButton.h>
#include <GLTarrow/gui/GuiTheme.h>

namespace Tarrow {

namespace {

// The tab buttons overlap the top of the view pane's frame by this much.
constexpr float frameOverlap = 10.0f;

// An empty rect counts as zero wide or high, so layout never reads the size of an empty rect.
float widthOfTab(const Rect2D& r) {
    return r.isEmpty() ? 0.0f : r.width();
}

float heightOfTab(const Rect2D& r) {
    return r.isEmpty() ? 0.0f : r.height();
}

} // namespace

// With a null index the pane binds to its own m_myInt, so the tab buttons, the drop-down and the
// content visibility always share one id.
GuiTabPane::GuiTabPane(GuiContainer* parent, const Pointer<int>& index)
    : GuiContainer(parent, GuiText()), m_indexValue(index.isNull() ? Pointer<int>(&m_myInt) : index) {
    m_tabButtonPane = new GuiPane(this, GuiText(), Rect2D::xyxy(0.0f, 0.0f, 0.0f, 25.0f), GuiTheme::PaneStyle::NONE);
    m_tabDropDown = new GuiDropDownList(this, GuiText(), m_indexValue, Array<GuiText>());
    m_viewPane = new GuiPane(this, GuiText(), Rect2D::xyxy(0.0f, 0.0f, 10.0f, 25.0f), GuiTheme::PaneStyle::ORNATE);
    // This runs last because setRect lays out the three child panes and must find them already
    // created.
    setRect(Rect2D::xyxy(0.0f, 0.0f, 215.0f, 35.0f));
}

GuiTabPane::~GuiTabPane() {
    // The content panes belong to the view pane.
    delete m_viewPane;
    delete m_tabDropDown;
    delete m_tabButtonPane;
}

void GuiTabPane::setRect(const Rect2D& r) {
    m_rect = r;
    m_clickRect = r;
    m_clientRect = r;
    const float w = widthOfTab(r);
    const float h = heightOfTab(r);
    // The view pane starts below the button bar minus the overlap: with a bar 25 high and the
    // initial rect of 215 by 35 this gives 15, so the view pane spans (0,15)-(215,35) and the
    // drop-down (0,0)-(107.5,15).
    const float a = heightOfTab(m_tabButtonPane->rect()) - frameOverlap;
    m_viewPane->setRect(Rect2D::xyxy(0.0f, a, w, h));
    m_tabDropDown->setRect(Rect2D::xyxy(0.0f, 0.0f, w / 2.0f, a));
}

GuiPane* GuiTabPane::addTab(const GuiText& caption, int id) {
    // An id of -1 becomes the number of tabs added so far, so the third such tab gets 2.
    if (id == -1) {
        id = m_contentPaneArray.size();
    }
    // Every content pane sits at the view pane's origin, one on top of another; only the one whose
    // id matches the bound value is shown.
    GuiPane* content = m_viewPane->addPane(GuiText(), GuiTheme::PaneStyle::NONE);
    content->setPosition(Vector2(0.0f, 0.0f));
    m_viewPane->pack();
    m_tabButtonPane->addRadioButton(caption, id, m_indexValue, GuiTheme::RadioButtonStyle::TOOL);
    m_tabDropDown->append(caption);
    // The id array and the content pane array grow together, so entry i of one belongs to entry i
    // of the other.
    m_tabIdArray.append(id);
    m_contentPaneArray.append(content);
    content->setVisible(m_indexValue.getValue() == id);
    m_tabButtonPane->pack();
    return content;
}

void GuiTabPane::pack() {
    for (int i = 0; i < m_contentPaneArray.size(); ++i) {
        m_contentPaneArray[i]->pack();
    }
    m_viewPane->pack();
    const Vector2 corner = m_rect.isEmpty() ? Vector2(0.0f, 0.0f) : m_rect.min();
    const Rect2D& view = m_viewPane->rect();
    // The pane keeps its top-left corner and grows to the view pane's far corner: a corner at
    // (10,20) and a view pane reaching (300,200) give (10,20)-(310,220).
    setRect(Rect2D::xyxy(corner, corner + view.max()));
}

// Though const, this changes the children's visibility and positions; render and hit testing both
// call it first.
void GuiTabPane::updateVisibility() const {
    const int selected = m_indexValue.getValue();
    for (int i = 0; i < m_contentPaneArray.size(); ++i) {
        m_contentPaneArray[i]->setVisible(m_tabIdArray[i] == selected);
    }
    const float barWidth = widthOfTab(m_tabButtonPane->rect());
    const float w = widthOfTab(m_rect);
    // Exactly one of the bar and the drop-down is shown: a 215 wide pane with a 250 wide bar shows
    // the drop-down at (53.75,5), with a 150 wide bar shows the bar at x 32.5.
    m_tabButtonPane->setVisible(barWidth <= w);
    m_tabDropDown->setVisible(barWidth > w);
    m_tabButtonPane->setPosition(Vector2((w - barWidth) / 2.0f, 0.0f));
    m_tabDropDown->setPosition(Vector2(w / 4.0f, 5.0f));
    m_viewPane->setPosition(Vector2(0.0f, heightOfTab(m_tabButtonPane->rect()) - frameOverlap));
}

void GuiTabPane::render(RenderDevice* renderDevice, const std::shared_ptr<GuiTheme>& theme) const {
    if (!m_visible) {
        return;
    }
    updateVisibility();
    theme->pushClientRect(m_rect);
    // The view pane draws first so the tab buttons draw over the top of its frame that they
    // overlap.
    m_viewPane->render(renderDevice, theme);
    m_tabButtonPane->render(renderDevice, theme);
    m_tabDropDown->render(renderDevice, theme);
    theme->popClientRect();
}

void GuiTabPane::findControlUnderMouse(const Vector2& point, GuiControl*& control) {
    if (!m_visible || !m_rect.contains(point)) {
        return;
    }
    // Hits follow what is shown now, also before the first frame draws it.
    updateVisibility();
    // Children are placed relative to the pane, so the point is moved into that space before each
    // child is asked in drawing order.
    const Vector2 inside = point - m_rect.min();
    m_viewPane->findControlUnderMouse(inside, control);
    m_tabButtonPane->findControlUnderMouse(inside, control);
    m_tabDropDown->findControlUnderMouse(inside, control);
}

} // namespace Tarrow
