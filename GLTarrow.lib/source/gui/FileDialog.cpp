// The file-name dialog: its controls, the Ok button following the typing, and how each way of
// closing it answers the caller.
#include <GLTarrow/gui/FileDialog.h>

#include <GLTarrow/gui/GuiButton.h>
#include <GLTarrow/gui/GuiPane.h>
#include <GLTarrow/gui/GuiTextBox.h>
#include <GLTarrow/widget/WidgetManager.h>
#include <GLTarrow/window/TKey.h>
#include <Tarrow/core/stringUtils.h>

namespace Tarrow {

namespace {

// Whitespace counts as nothing, so a name of only spaces is blank just like an empty one.
bool blank(const std::string& name) {
    return trimWhitespace(name).empty();
}

} // namespace

// The dialog is always owned by a shared_ptr, because close() hands sharedThis to the widget
// manager.
std::shared_ptr<FileDialog> FileDialog::create(OSWindow* osWindow, const std::shared_ptr<GuiTheme>& theme,
                                               const std::string& note) {
    return std::shared_ptr<FileDialog>(new FileDialog(osWindow, theme, note));
}

// Opens on the same OS window and with the same theme as the parent.
std::shared_ptr<FileDialog> FileDialog::create(const std::shared_ptr<GuiWindow>& parent, const std::string& note) {
    return create(parent->window(), parent->theme(), note);
}

// The starting rectangle is only a seed: pack() at the end resizes the window to fit the controls
// added here.
FileDialog::FileDialog(OSWindow* osWindow, const std::shared_ptr<GuiTheme>& theme, const std::string& note)
    : GuiWindow(GuiText(), theme, Rect2D::xyxy(150.0f, 100.0f, 160.0f, 110.0f), GuiTheme::WindowStyle::DIALOG,
                CLOSE_HIDE),
      m_osWindow(osWindow) {
    GuiPane* root = pane();
    // IMMEDIATE_UPDATE writes every keystroke into m_filename. This lets onEvent re-check the Ok
    // button as the user types.
    m_textBox = root->addControl(new GuiTextBox(root, "Filename", Pointer<std::string>(&m_filename),
                                                GuiTextBox::IMMEDIATE_UPDATE, GuiTheme::TextBoxStyle::NORMAL),
                                 25.0f);
    m_textBox->setWidth(m_textBox->rect().width() + 70.0f);
    m_textBox->setFocused(true);
    m_cancelButton = root->addButton("Cancel");
    m_okButton = root->addButton("Ok");
    m_okButton->moveRightOf(m_cancelButton);
    // Ok starts disabled because the name field starts empty. updateOkButton turns it on once a
    // name is typed.
    m_okButton->setEnabled(false);
    // The note label is added only for a non-empty note, so without one the window packs smaller.
    if (!note.empty()) {
        root->addLabel(note, TFont::ANCHOR_LEFT, TFont::ANCHOR_MIDDLE);
    }
    pack();
}

FileDialog::~FileDialog() = default;

void FileDialog::updateOkButton() {
    m_okButton->setEnabled(!blank(m_filename));
}

// filename is both the starting text and the answer. It is changed only when the dialog ends
// through Ok or Return with a non-blank name, and m_ok carries that answer from onEvent back to
// here after showModal returns.
bool FileDialog::getFilename(std::string& filename, const std::string& caption) {
    setCaption(GuiText(caption));
    m_filename = filename;
    m_ok = false;
    updateOkButton();
    // A dialog shown again starts with the name field taking the keys.
    m_textBox->setFocused(true);
    // Without an OS window there is nothing to show the dialog on: it answers false and leaves
    // filename untouched.
    if (m_osWindow == nullptr) {
        return false;
    }
    showModal(m_osWindow, MODAL_FADE);
    if (m_ok) {
        filename = m_filename;
    }
    return m_ok;
}

// The dialog is hidden and then taken off its manager, if it has one, so it no longer receives
// events.
void FileDialog::close() {
    setVisible(false);
    if (m_manager != nullptr) {
        m_manager->remove(sharedThis<FileDialog>());
    }
}

// The Ok button is refreshed after every event, including the keystrokes the text box consumes.
// Otherwise it would lag one event behind the typing.
bool FileDialog::onEvent(const TEvent& event) {
    const bool consumed = GuiWindow::onEvent(event);
    updateOkButton();
    if (consumed) {
        return true;
    }
    if (event.type == TEventType::GUI_ACTION &&
        (event.gui.control == m_cancelButton || event.gui.control == m_textBox || event.gui.control == m_okButton)) {
        // Return in the text box accepts as Ok does, but a blank name is no answer: it cancels.
        m_ok = event.gui.control != m_cancelButton && !blank(m_filename);
        close();
        return true;
    }
    // Escape always cancels, whatever the text box holds.
    if (event.type == TEventType::KEY_DOWN && event.key.sym == TKey::ESCAPE) {
        m_ok = false;
        close();
        return true;
    }
    return false;
}

} // namespace Tarrow
