// The debug camera window's camera paths: the "Spline" tab, who drives the camera, recording,
// playing, and saving and loading paths in the working directory.
#include <GLTarrow/tools/CameraControlWindow.h>

#include <GLTarrow/gui/FileDialog.h>
#include <GLTarrow/gui/GuiButton.h>
#include <GLTarrow/gui/GuiCheckBox.h>
#include <GLTarrow/gui/GuiDropDownList.h>
#include <GLTarrow/gui/GuiLabel.h>
#include <GLTarrow/gui/GuiPane.h>
#include <GLTarrow/gui/GuiRadioButton.h>
#include <GLTarrow/scene/Camera.h>
#include <GLTarrow/tools/FirstPersonManipulator.h>
#include <GLTarrow/tools/UprightSplineManipulator.h>
#include <GLTarrow/widget/WidgetManager.h>
#include <Tarrow/core/Any.h>
#include <Tarrow/core/FileNotFound.h>
#include <Tarrow/core/FilePath.h>
#include <Tarrow/core/FileSystem.h>
#include <Tarrow/core/ParseError.h>
#include <Tarrow/core/consolePrint.h>
#include <Tarrow/core/stringUtils.h>

#include <algorithm>
#include <mutex>

namespace Tarrow {

const std::string CameraControlWindow::noPathName = "< None >";
const std::string CameraControlWindow::unsavedPathName = "< Unsaved >";

namespace {

const char* const pathSuffix = ".UprightSpline.any";

} // namespace

void CameraControlWindow::makeSplineTab(GuiPane* p) {
    p->moveBy(-3.0f, 2.0f);
    p->addCheckBox("Manual Control", &m_manualControl)->moveBy(-4.0f, 3.0f);

    p->beginRow();
    m_pathList = p->addDropDownList("Path", m_pathNames, &m_pathIndex);
    m_pathList->setRect(Rect2D::xywh(2.0f, m_pathList->rect().y0(), 180.0f, m_pathList->rect().height()));
    m_pathList->setCaptionWidth(34.0f);
    m_showPathBox = p->addCheckBox(
        "Visible", Pointer<bool>(m_pathManipulator, &UprightSplineManipulator::showPath, &UprightSplineManipulator::setShowPath));
    m_showPathBox->moveBy(6.0f, 0.0f);
    p->endRow();

    const Pointer<int> mode(m_pathManipulator, &UprightSplineManipulator::mode, &UprightSplineManipulator::setMode);
    p->beginRow();
    m_recordButton = p->addRadioButton(GuiText::recordSymbol(), UprightSplineManipulator::RECORD_ON_KEY, mode,
                                       GuiTheme::RadioButtonStyle::TOOL);
    m_recordButton->moveBy(32.0f, 2.0f);
    m_recordButton->setSize(20.0f, 20.0f);
    m_playButton = p->addRadioButton(GuiText::playSymbol(), UprightSplineManipulator::PLAYBACK, mode,
                                     GuiTheme::RadioButtonStyle::TOOL);
    m_playButton->setSize(20.0f, 20.0f);
    m_stopButton = p->addRadioButton(GuiText::stopSymbol(), UprightSplineManipulator::INACTIVE, mode,
                                     GuiTheme::RadioButtonStyle::TOOL);
    m_stopButton->setSize(20.0f, 20.0f);
    m_saveButton = p->addButton("Save...");
    m_saveButton->setSize(m_saveButton->rect().extent() - Vector2(20.0f, 1.0f));
    m_saveButton->moveBy(20.0f, -3.0f);
    m_saveButton->setEnabled(false);
    p->endRow();

    const Pointer<int> extrapolation(m_pathManipulator, &UprightSplineManipulator::extrapolationMode,
                                     &UprightSplineManipulator::setExtrapolationMode);
    p->beginRow();
    m_linearButton = p->addRadioButton("Linear", 1, extrapolation, GuiTheme::RadioButtonStyle::TOOL);
    m_clampButton = p->addRadioButton("Clamp", 2, extrapolation, GuiTheme::RadioButtonStyle::TOOL);
    m_cyclicButton = p->addRadioButton("Cyclic", 0, extrapolation, GuiTheme::RadioButtonStyle::TOOL);
    p->endRow();
    p->pack();
}

void CameraControlWindow::sync() {
    const int mode = m_pathManipulator->mode();
    if (m_expanded) {
        m_pathList->setEnabled(m_pathNames.size() > 0);
        const bool hasPath = m_pathManipulator->spline.control.size() > 0;
        for (GuiControl* c : {static_cast<GuiControl*>(m_showPathBox), static_cast<GuiControl*>(m_linearButton),
                              static_cast<GuiControl*>(m_clampButton), static_cast<GuiControl*>(m_cyclicButton),
                              static_cast<GuiControl*>(m_playButton)}) {
            c->setEnabled(hasPath);
        }
        if (!m_manualControl) {
            m_helpLabel->setCaption(m_noManualHelpCaption);
        } else if (mode == UprightSplineManipulator::RECORD_AT_RATE || mode == UprightSplineManipulator::RECORD_ON_KEY) {
            m_helpLabel->setCaption(m_recordHelpCaption);
        } else if (mode == UprightSplineManipulator::PLAYBACK) {
            m_helpLabel->setCaption(m_playHelpCaption);
        } else if (mode == UprightSplineManipulator::INACTIVE) {
            m_helpLabel->setCaption(m_manualHelpCaption);
        }
    }
    if (m_manualControl) {
        const bool playing = mode == UprightSplineManipulator::PLAYBACK;
        m_manualManipulator->setActive(!playing);
        m_cameraManipulator.setValue(playing ? std::shared_ptr<Manipulator>(m_pathManipulator)
                                             : std::shared_ptr<Manipulator>(m_manualManipulator));
    } else {
        m_manualManipulator->setActive(false);
        m_cameraManipulator.setValue(nullptr);
        m_pathManipulator->setMode(UprightSplineManipulator::INACTIVE);
    }
    // The application lets go of a camera manipulator it is handed back from, and with it of the
    // recorder after a path was played; the recorder must stay among the widgets to hear the record
    // key and to run its clock.
    if (manager() != nullptr && !manager()->contains(m_pathManipulator)) {
        manager()->add(m_pathManipulator);
    }
}

void CameraControlWindow::updatePathList() {
    m_pathNames.clear();
    m_pathNames.append(noPathName);
    Array<String> files;
    FileSystem::ListSettings settings;
    settings.files = true;
    settings.directories = false;
    settings.caseSensitive = true;
    settings.recursive = false;
    settings.includeParentPath = false;
    {
        const std::lock_guard<TMutex> lock(FileSystem::mutex);
        FileSystem::list(String("*") + pathSuffix, files, settings);
    }
    for (int i = 0; i < files.size(); ++i) {
        m_pathNames.append(FilePath::base(FilePath::base(files[i])));
    }
    m_pathIndex = std::min(m_pathIndex, m_pathNames.size() - 1);
    if (m_pathList != nullptr) {
        m_pathList->setList(m_pathNames);
    }
}

void CameraControlWindow::loadPath(const std::string& filename) {
    m_saveButton->setEnabled(false);
    m_pathManipulator->setMode(UprightSplineManipulator::INACTIVE);
    if (filename == noPathName) {
        m_pathManipulator->clear();
        return;
    }
    bool exists = false;
    {
        const std::lock_guard<TMutex> lock(FileSystem::mutex);
        exists = FileSystem::exists(filename);
    }
    if (!exists) {
        // Listed once, gone since.
        consolePrintf("Camera path not loaded: %s is gone\n", filename.c_str());
        forgetPath();
        return;
    }
    // A file that does not read is reported and leaves no path, never a half-read one.
    try {
        Any any;
        any.load(filename);
        const UprightSpline spline(any);
        m_pathManipulator->spline = spline;
        m_manualControl = true;
    } catch (const ParseError& e) {
        consolePrintf("Camera path not loaded: %s%s\n", e.formatFileInfo().c_str(), e.message.c_str());
        m_pathManipulator->clear();
    } catch (const FileNotFound& e) {
        // The file system's cache still knew the file: it went, or stopped opening, since then.
        consolePrintf("Camera path not loaded: %s: %s\n", filename.c_str(), e.message.c_str());
        forgetPath();
    } catch (const String& message) {
        consolePrintf("Camera path not loaded: %s: %s\n", filename.c_str(), message.c_str());
        m_pathManipulator->clear();
    }
}

void CameraControlWindow::forgetPath() {
    m_pathManipulator->clear();
    // The list shows what is there now, with nothing chosen, as the path is empty.
    {
        const std::lock_guard<TMutex> lock(FileSystem::mutex);
        FileSystem::clearCache(FileSystem::currentDirectory());
    }
    updatePathList();
    m_pathIndex = 0;
}

void CameraControlWindow::savePath(const std::string& name) {
    m_pathManipulator->spline.toAny().save(name + pathSuffix);
    updatePathList();
    m_pathIndex = std::max(m_pathNames.findIndex(name), 0);
    m_saveButton->setEnabled(false);
}

std::string CameraControlWindow::pathNameFromTyped(const std::string& typed) {
    std::string name = filenameBaseExt(trimWhitespace(typed));
    // The extension goes, and its dot with it: "walk.any" and "walk." both save as walk.
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) {
        name.erase(dot);
    }
    // The list's own entries would be listed beside themselves and could never be chosen.
    if (name.empty() || name == "." || name == ".." || name == noPathName || name == unsavedPathName) {
        return "";
    }
    for (const char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 32 || u == 127) {
            return "";
        }
    }
    return name;
}

bool CameraControlWindow::askPathName(std::string& name) {
    const std::shared_ptr<FileDialog> dialog = FileDialog::create(sharedThis<GuiWindow>(), "");
    return dialog->getFilename(name, "Enter Filename");
}

void CameraControlWindow::onPathChosen() {
    const std::string chosen = m_pathNames[std::clamp(m_pathIndex, 0, m_pathNames.size() - 1)];
    if (chosen == unsavedPathName) {
        return;
    }
    loadPath(chosen == noPathName ? chosen : chosen + pathSuffix);
    if (m_pathNames.size() > 0 && m_pathNames.last() == unsavedPathName) {
        m_pathNames.pop();
        m_pathList->setList(m_pathNames);
    }
}

void CameraControlWindow::onRecord() {
    m_manualControl = true;
    // The button set the mode as it went down, but with Manual Control off the release that came
    // before this action brought the controls up to date and stopped the recorder again.
    m_pathManipulator->setMode(UprightSplineManipulator::RECORD_ON_KEY);
    m_pathManipulator->clear();
    m_pathManipulator->setTime(0.0);
    if (m_pathNames.size() == 0 || m_pathNames.last() != unsavedPathName) {
        m_pathNames.append(unsavedPathName);
        m_pathList->setList(m_pathNames);
    }
    m_pathIndex = m_pathNames.size() - 1;
    m_saveButton->setEnabled(true);
}

void CameraControlWindow::onSave() {
    std::string typed;
    if (!askPathName(typed)) {
        return;
    }
    const std::string name = pathNameFromTyped(typed);
    if (name.empty()) {
        consolePrintf("Camera path not saved: \"%s\" is no file name\n", typed.c_str());
        return;
    }
    // A file that cannot be written leaves the path unsaved, to be saved under another name.
    try {
        savePath(name);
    } catch (const String& message) {
        consolePrintf("Camera path not saved: %s\n", message.c_str());
    }
}

} // namespace Tarrow
