// A small modal window that asks for one file name.
#pragma once

#include <GLTarrow/gui/GuiWindow.h>

#include <memory>
#include <string>

namespace Tarrow {

class GuiButton;
class GuiTextBox;
class OSWindow;

/**
 A "Filename" text box, "Cancel" and "Ok", and an optional note below them. Ok is enabled while
 the name holds more than white space. Return in the text box accepts like Ok; Escape (once the
 text box has let go of the focus), Cancel and the close button decline. A name of only white
 space is never accepted: it counts as a cancel, so a caller never receives a blank name.
*/
class FileDialog : public GuiWindow {
public:
    static std::shared_ptr<FileDialog> create(OSWindow* osWindow, const std::shared_ptr<GuiTheme>& theme,
                                              const std::string& note = "");
    /** Over the parent's OS window, with its theme. */
    static std::shared_ptr<FileDialog> create(const std::shared_ptr<GuiWindow>& parent, const std::string& note = "");

    ~FileDialog() override;

    /**
     Shows the dialog with the caption and `filename` proposed, runs it modally, and returns true
     when the user accepted a name that is not blank; only then is `filename` replaced.
    */
    virtual bool getFilename(std::string& filename, const std::string& caption = "Enter Filename");

    bool onEvent(const TEvent& event) override;
    /** Hides the dialog and leaves its widget manager, which ends the modal run. */
    void close() override;

    GuiButton* okButton() const { return m_okButton; }
    GuiButton* cancelButton() const { return m_cancelButton; }
    GuiTextBox* textBox() const { return m_textBox; }
    /** The name as typed so far. */
    const std::string& filename() const { return m_filename; }
    /** Whether the last run ended with an accepted name. */
    bool accepted() const { return m_ok; }

protected:
    FileDialog(OSWindow* osWindow, const std::shared_ptr<GuiTheme>& theme, const std::string& note);

private:
    /** Ok follows the typing: enabled while the trimmed name is not empty. */
    void updateOkButton();

    bool m_ok = false;
    GuiButton* m_okButton = nullptr;
    GuiButton* m_cancelButton = nullptr;
    GuiTextBox* m_textBox = nullptr;
    std::string m_filename;
    OSWindow* m_osWindow;
};

} // namespace Tarrow
