// TApp's main loop: the run with its exception reports, one frame with its phase timers and frame
// pacing, event routing to the widgets, the application and user input, and the default keys.
#include <GLTarrow/app/TApp.h>
#include <GLTarrow/tools/VideoRecordDialog.h>

#include <GLTarrow/draw/TConsole.h>
#include <GLTarrow/gpu/Profiler.h>
#include <GLTarrow/gpu/RenderDevice.h>
#include <GLTarrow/gpu/Shader.h>
#include <GLTarrow/scene/Camera.h>
#include <GLTarrow/scene/Scene.h>
#include <GLTarrow/tools/Manipulator.h>
#include <GLTarrow/widget/Surface2D.h>
#include <GLTarrow/widget/UserInput.h>
#include <GLTarrow/widget/WidgetManager.h>
#include <GLTarrow/window/TKey.h>
#include <Tarrow/core/FileSystem.h>
#include <Tarrow/core/Log.h>
#include <Tarrow/core/ParseError.h>
#include <Tarrow/core/FileNotFound.h>
#include <Tarrow/core/System.h>
#include <Tarrow/core/TextInput.h>
#include <Tarrow/core/debugAssert.h>
#include <Tarrow/image/Image.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Tarrow {

// Gives how many event-and-simulation blocks one frame runs before it poses and renders once: 3
// gives 3, while 1, 0 or a negative count all give 1.
int TApp::eventBlockCount(int32_t simulationStepsPerFrame) {
    return simulationStepsPerFrame > 1 ? simulationStepsPerFrame : 1;
}

// Picks the base step from the two sentinels or takes the fixed step, then scales it: a step
// matching a target of 1/60 s with a scale of 2 gives 1/30 s.
double TApp::simulationStep(float simTimeStep, float realTimeTarget, double realTimeStep, float simTimeScale) {
    double step;
    if (simTimeStep == SIM_STEP_MATCHES_TARGET) {
        step = realTimeTarget;
    } else if (simTimeStep == SIM_STEP_IS_REAL_TIME) {
        step = realTimeStep;
    } else {
        step = simTimeStep;
    }
    return step * simTimeScale;
}

double TApp::desiredWait(double target, double sinceLastWait) {
    return std::max(0.0, target - sinceLastWait);
}

// Asks for less than the desired wait: it subtracts the usual oversleep, then takes 97% to spare a
// margin; 0.0067 s desired with 0.001 s over gives 0.0057 × 0.97 ≈ 0.0055 s.
double TApp::waitRequest(double desired, double lastFrameOverWait) {
    return std::max(0.0, desired - lastFrameOverWait) * 0.97;
}

// Jumps to a new oversleep that differs from the estimate by more than 40% of the larger, else
// moves 10% toward it: 0.001 then 0.0012 gives 0.00102, while 0.001 then 0.003 gives 0.003.
double TApp::smoothOverWait(double old, double over) {
    // Two zeros give 0 / 0, which compares false and keeps the estimate.
    const double change = std::fabs(over - old) / std::max(std::fabs(old), std::fabs(over));
    if (change > 0.4) {
        return over;
    }
    return old + 0.1 * (over - old);
}

int TApp::run() {
    // Without catching, every exception leaves run unreported.
    if (!m_catchCommonExceptions) {
        onRun();
        return m_exitCode;
    }

    // Reports a caught exception and makes run return -1; exception types not listed below still
    // propagate.
    const auto report = [this](const std::string& message, int line) {
        // The cursor must be free while the report is shown.
        const bool captured = m_osWindow != nullptr && m_osWindow->inputCaptureCount() > 0;
        if (captured) {
            m_osWindow->setInputCapture(false);
        }
        detail::reportFailedCheck(failureHook(), "false", message, "GLTarrow.lib/source/TApp", line);
        if (captured) {
            m_osWindow->setInputCapture(true);
        }
        return -1;
    };

    try {
        onRun();
        return m_exitCode;
    } catch (const char* e) {
        return report(e, 681);
    } catch (const Image::Error& e) {
        return report(e.reason + "\n" + e.filename, 684);
    } catch (const String& e) {
        return report(e, 687);
    } catch (const TextInput::WrongTokenType& e) {
        return report(e.message, 690);
    } catch (const TextInput::WrongSymbol& e) {
        return report(e.message, 693);
    } catch (const ParseError& e) {
        return report(e.formatFileInfo() + e.message, 699);
    } catch (const FileNotFound& e) {
        return report(e.message, 702);
    }
}

void TApp::onRun() {
    // When the window owns the loop, onRun returns at once and the frames, together with beginRun
    // and endRun, are driven from outside.
    if (m_osWindow->requiresMainLoop()) {
        // The window starts the run and steps the frames from its own loop.
        m_osWindow->pushLoopBody(this);
        return;
    }
    // Because of do-while, at least one frame runs even if onInit already called setExitCode,
    // since beginRun clears the flag before onInit.
    beginRun();
    do {
        oneFrame();
    } while (!m_endProgram);
    endRun();
}

void TApp::beginRun() {
    m_endProgram = false;
    m_exitCode = 0;
    onInit();
    // Starts the manipulator where the debug camera is, so its first frame does not move the
    // camera.
    if (m_cameraManipulator != nullptr) {
        m_cameraManipulator->setFrame(m_debugCamera->frame());
    }
    // The first real step is then at least a millisecond.
    m_frameStartTime = System::time() - 0.001;
}

void TApp::endRun() {
    onCleanup();
    if (Log* log = Log::common()) {
        log->section("Files Used");
        for (const String& path : FileSystem::usedFiles()) {
            log->println(path);
        }
        log->println("");
    }
    // Under the window's loop, run has already returned, so the exit code is delivered by ending
    // the process here.
    if (m_osWindow->requiresMainLoop() && m_endProgram) {
        std::exit(m_exitCode);
    }
}

void TApp::oneFrame() {
    const int blocks = eventBlockCount(m_simulationStepsPerFrame);
    for (int block = 0; block < blocks; ++block) {
        Profiler::nextFrame();
        m_previousFrameStartTime = m_frameStartTime;
        m_frameStartTime = System::time();
        // Each block measures real time from the previous block's start, so several blocks in one
        // frame split the frame's real time between them.
        double rdt = m_frameStartTime - m_previousFrameStartTime;

        m_userInputWatch.tick();
        if (m_manageUserInput) {
            processTEventQueue();
        }
        onAfterEvents();
        onUserInput(m_userInput);
        if (m_consoleShowsLoadFailure && (m_console == nullptr || !m_console->active())) {
            // The user has closed the report: a console opened later is the user's own.
            m_consoleShowsLoadFailure = false;
        }
        m_userInputWatch.tock();

        m_networkWatch.tick();
        onNetwork();
        m_networkWatch.tock();

        m_logicWatch.tick();
        onAI();
        m_logicWatch.tock();

        m_simulationWatch.tick();
        double sdt = simulationStep(m_simTimeStep, m_realTimeTarget, rdt, m_simTimeScale);
        double idt = m_realTimeTarget;
        // The hook gets pointers and may change the three steps; onSimulation, onAfterSimulation
        // and the clocks below all use the changed values.
        onBeforeSimulation(&rdt, &sdt, &idt);
        onSimulation(rdt, sdt, idt);
        onAfterSimulation(rdt, sdt, idt);
        // After simulation the manipulator drives the debug camera, overriding any frame set on
        // that camera during the block.
        if (m_cameraManipulator != nullptr) {
            m_debugCamera->setFrame(m_cameraManipulator->frame());
        }
        m_previousSimTimeStep = float(sdt);
        m_previousRealTimeStep = float(rdt);
        setRealTime(m_realTime + rdt);
        setSimTime(m_simTime + sdt);
        m_simulationWatch.tock();
    }

    m_poseWatch.tick();
    m_posed3D.clear(false);
    m_posed2D.clear(false);
    onPose(m_posed3D, m_posed2D);
    m_poseWatch.tock();

    m_waitWatch.tick();
    {
        const double t0 = System::time();
        double target = m_realTimeTarget;
        // Unfocused, a frame is paced to 0.25 s, about four frames a second.
        if (!m_osWindow->hasFocus() && m_lowerFrameRateInBackground) {
            target = 0.25;
        }
        // t0 minus the end of the last wait is the time spent on everything since the last wait,
        // so the wait only fills up the target.
        const double desired = desiredWait(target, t0 - m_lastWaitTime);
        onWait(waitRequest(desired, m_lastFrameOverWait));
        const double t1 = System::time();
        m_lastWaitTime = t1;
        // The oversleep is the real sleep minus the desired wait; smoothed, it trims the next
        // request.
        m_lastFrameOverWait = smoothOverWait(m_lastFrameOverWait, (t1 - t0) - desired);
    }
    m_waitWatch.tock();

    m_renderDevice->beginFrame();
    m_graphicsWatch.tick();
    // The push and pop keep any state onGraphics leaves behind from reaching the debug display
    // drawn after it.
    m_renderDevice->pushState();
    onGraphics(m_renderDevice, m_posed3D, m_posed2D);
    m_renderDevice->popState();
    renderDebugInfo();
    m_graphicsWatch.tock();
    // The frame is complete here and is presented when the next frame begins.
    captureFrameForDialog();
    m_renderDevice->endFrame();

    // Debug shapes and text last one frame; the text is cleared under its lock because its mutex
    // is meant for other threads that may add to it.
    expireDebugShapes();
    {
        const std::lock_guard<std::mutex> lock(m_debugTextLock);
        m_debugText.clear(false);
    }

    // Popping the loop body lets the window's loop stop after this frame.
    if (m_endProgram && m_osWindow->requiresMainLoop()) {
        m_osWindow->popLoopBody();
    }
}

// Only asks for the end: the current frame still finishes, and the loop stops after it.
void TApp::setExitCode(int32_t code) {
    m_endProgram = true;
    m_exitCode = code;
}

void TApp::swapBuffers() {
    // The cube-map faces call this while drawing, and none of them may be captured or presented.
    if (m_renderingCubeMap) {
        return;
    }
    captureFrameForDialog();
    m_renderDevice->swapBuffers();
}

void TApp::captureFrameForDialog() {
    // The capture dialog registers itself while posing for each frame it wants; the frame it takes
    // holds everything drawn, the GUI included.
    if (m_activeVideoRecordDialog != nullptr) {
        // The pointer is cleared before capturing, so one registration yields one frame.
        VideoRecordDialog* dialog = m_activeVideoRecordDialog;
        m_activeVideoRecordDialog = nullptr;
        dialog->captureFrame(m_renderDevice);
    }
}

void TApp::addWidget(const std::shared_ptr<Widget>& widget, bool setFocus) {
    m_widgetManager->add(widget);
    if (setFocus) {
        m_widgetManager->setFocusedWidget(widget, true);
    }
}

void TApp::removeWidget(const std::shared_ptr<Widget>& widget) {
    m_widgetManager->remove(widget);
}

void TApp::onInit() {
    m_scene = Scene::create();
}

void TApp::onAfterEvents() {
    m_widgetManager->onAfterEvents();
}

void TApp::onSimulation(double rdt, double sdt, double idt) {
    if (m_cameraManipulator != nullptr) {
        // The manipulator responds only while the debug camera is the one in use.
        m_cameraManipulator->setActive(m_activeCamera == m_debugCamera);
    }
    m_widgetManager->onSimulation(rdt, sdt, idt);
    if (m_scene != nullptr) {
        m_scene->onSimulation(sdt);
    }
    // The debug camera gets no real step and the ideal step, not the simulation step.
    m_debugCamera->onSimulation(0.0, idt);
}

void TApp::onGraphics(RenderDevice* rd, Array<std::shared_ptr<Surface>>& posed3D,
                      Array<std::shared_ptr<Surface2D>>& posed2D) {
    rd->pushState();
    // 3D is drawn with the active camera in its own pushed state; 2D is then drawn under push2D,
    // and each is undone by its popState.
    rd->setProjectionAndCameraMatrix(m_activeCamera->projection(), m_activeCamera->frame());
    onGraphics3D(rd, posed3D);
    rd->popState();
    rd->push2D();
    onGraphics2D(rd, posed2D);
    rd->popState();
}

void TApp::onGraphics2D(RenderDevice* rd, Array<std::shared_ptr<Surface2D>>& posed2D) {
    Surface2D::sortAndRender(rd, posed2D);
}

void TApp::onGraphics3D(RenderDevice* rd, Array<std::shared_ptr<Surface>>& posed3D) {
    (void)rd;
    (void)posed3D;
    drawDebugShapes();
}

void TApp::onPose(Array<std::shared_ptr<Surface>>& posed3D, Array<std::shared_ptr<Surface2D>>& posed2D) {
    if (m_console != nullptr) {
        // The console's inset is set before the widgets pose, so the console poses at its current
        // lift.
        m_console->setBottomInset(consoleLift());
    }
    m_widgetManager->onPose(posed3D, posed2D);
    if (m_scene != nullptr) {
        m_scene->onPose(posed3D);
    }
}

void TApp::onNetwork() {
    m_widgetManager->onNetwork();
}

void TApp::onWait(double seconds) {
    // Overriding callers may pass a negative time, which is clamped to no sleep.
    System::sleep(seconds > 0.0 ? seconds : 0.0);
}

void TApp::onAI() {
    m_widgetManager->onAI();
}

void TApp::onUserInput(UserInput* userInput) {
    m_widgetManager->onUserInput(userInput);
}

void TApp::processTEventQueue() {
    // Events are bracketed by beginEvents and endEvents, so user input sees one frame's batch at a
    // time.
    m_userInput->beginEvents();
    TEvent event;
    while (m_osWindow->pollEvent(event)) {
        // From the top widget down, whatever has the focus; the first that takes the event ends its road.
        const bool consumed = WidgetManager::dispatchEvent(event, m_widgetManager) || onEvent(event);
        if (consumed) {
            // Releases always reach user input, so no key or button stays down there.
            if (event.type == TEventType::KEY_UP || event.type == TEventType::MOUSE_BUTTON_UP) {
                m_userInput->processEvent(event);
            }
            continue;
        }

        const bool consoleActive = m_console != nullptr && m_console->active();
        // Escape goes to the app only while the console is closed; quitting still lets user input
        // see the key, but opening the console swallows it.
        if (event.type == TEventType::KEY_DOWN && event.key.sym == TKey::ESCAPE && !consoleActive) {
            if (m_escapeKeyAction == ESCAPE_QUITS) {
                setExitCode(0);
            } else if (m_escapeKeyAction == ESCAPE_OPENS_CONSOLE) {
                m_console->setActive(true);
                continue;
            }
        } else if (event.type == TEventType::QUIT) {
            setExitCode(0);
        }
        m_userInput->processEvent(event);
    }
    m_userInput->endEvents();
}

void TApp::onConsoleCommand(const String& command) {
    // Surrounding blanks are ignored, so " exit " also quits; other commands do nothing here.
    if (trimWhitespace(command) == "exit") {
        setExitCode(0);
    }
}

bool TApp::onEvent(const TEvent& event) {
    switch (event.type) {
    case TEventType::VIDEO_RESIZE:
        // Resizing returns false, so user input still gets the resize event.
        resize(event.resize.w, event.resize.h);
        return false;

    case TEventType::KEY_DOWN:
        if (event.key.sym == TKey::F5) {
            Shader::reloadAll();
            return true;
        }
        if (event.key.sym == TKey::F8) {
            exportCubeMap();
            return true;
        }
        // The pick key is not consumed, so user input also sees it.
        if (event.key.sym == 'g' && m_activeCamera == m_debugCamera) {
            moveDebugCameraToPick();
        }
        return false;

    case TEventType::FILE_DROP: {
        // Only the first dropped file is used; if none arrive, the event passes on.
        Array<String> files;
        m_osWindow->getDroppedFilenames(files);
        if (files.size() == 0) {
            return false;
        }
        // Matching on the lowered name makes extensions case-blind, so "Town.Scene.Any" loads as a
        // scene.
        const String lower = toLower(files[0]);
        if (endsWith(lower, ".scn.any") || endsWith(lower, ".scene.any")) {
            loadScene(files[0]);
            return true;
        }
        if (endsWith(lower, ".am.any") || endsWith(lower, ".articulatedmodel.any")) {
            addDroppedModel(files[0], event.drop.x, event.drop.y);
            return true;
        }
        return false;
    }

    default:
        return false;
    }
}

} // namespace Tarrow
