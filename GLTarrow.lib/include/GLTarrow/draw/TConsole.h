// The in-program text console: a translucent panel at the bottom of the window with coloured
// scroll-back lines, an editable command line, history, Tab completion, paste and key repeat.
#pragma once

#include <GLTarrow/widget/Widget.h>
#include <Tarrow/core/Array.h>
#include <Tarrow/core/Queue.h>
#include <Tarrow/core/Set.h>
#include <Tarrow/core/stringUtils.h>
#include <Tarrow/math/Color4.h>
#include <Tarrow/math/Rect2D.h>

#include <cstdint>
#include <memory>

namespace Tarrow {

class TFont;

/**
 Opens on the '~' character and closes on Escape or when it loses the keyboard focus. Every text
 written with consolePrint is mirrored into the most recently created console that is alive.
 Issued commands go to the callback given at creation. Main thread only.
*/
class TConsole : public Widget {
public:
    class Settings {
    public:
        /** Cursor blink rate in toggles per second; the cursor also starts blinking 1 / rate after the last key. */
        float cursorBlinkHz = 3.0f;
        /** Repeats per second of a held editing key. */
        float keyRepeatHz = 18.0f;
        /** Height of one text row in pixels; text is drawn at rowHeight - 3. */
        float rowHeight = 13.0f;
        /** Rows of the panel: visibleRows - 1 buffer rows and the command line. */
        int32_t visibleRows = 15;
        /** Lines kept in the scroll-back buffer. */
        int32_t scrollbackLimit = 2000;
        /** Time from the press of an editing key to its first repeat. */
        double keyRepeatDelaySeconds = 0.25;
        /** An issued command is printed into the buffer. */
        bool echoCommands = true;
        /** Tab completion offers file names. */
        bool completeFileNames = true;
        /** Tab completion offers remembered words and extraCompletionWords. */
        bool completeWords = true;
        /** Size limit of the remembered-word queue. */
        int32_t completionWordLimit = 3000;
        /** The command line, the cursor and echoed commands. */
        Color4 inputTextColor = Color4(1.0f, 1.0f, 1.0f, 1.0f);
        /** Text arriving through consolePrint. */
        Color4 outputTextColor = Color4(0.8f, 1.0f, 0.8f, 1.0f);
        /** Panel fill; not drawn when its alpha is 0 or less. */
        Color4 panelColor = Color4(0.0f, 0.0f, 0.0f, 0.3f);
        /** Words always offered for completion. */
        Array<String> extraCompletionWords;
    };

    /** One scroll-back line, with its final newline when it had one. */
    struct Text {
        String text;
        Color4 color;
    };

    /** Receives each issued command with the user data given at creation. */
    using Callback = void (*)(const String& command, void* data);

    /**
     A new active console. It becomes the target of consolePrint, and installs the console print
     hook when none is installed yet.
    */
    static std::shared_ptr<TConsole> create(const std::shared_ptr<TFont>& font, const Settings& settings,
                                            Callback callback = nullptr, void* callbackData = nullptr);

    /** The same with the default settings and no callback. */
    static std::shared_ptr<TConsole> create(const std::shared_ptr<TFont>& font);

    ~TConsole() override;

    /**
     Activating focuses the console and brings it to the front of its manager; deactivating drops
     the focus. The held key is forgotten on every change.
    */
    void setActive(bool active);
    bool active() const { return m_isActive; }

    /** Appends the text to the buffer; a text with inner newlines becomes one line per piece. */
    virtual void print(const String& text, const Color4& color);
    void print(const String& text) { print(text, m_settings.outputTextColor); }

    /** Issues the command line as it stands, as Return does. */
    void issueCommand();

    /**
     Inserts pasted text at the cursor. Line breaks become single spaces (one carriage return is
     dropped at each end of every line) and nothing is issued: a pasted text never runs until
     Return is pressed.
    */
    void paste(const String& text);

    /** The console print hook: prints into the target console, if it is alive. */
    static void consolePrintHook(const String& text);

    /** Runs the callback with the command; nothing without one. */
    virtual void onCommand(const String& command);

    /** Remembers the words of a text (tokens longer than one character) for completion. */
    virtual void addToCompletionHistory(const String& text);

    /**
     Applies the held editing key again when its repeat time has come. render does this once per
     frame; it is public for loops that hold the console without drawing it.
    */
    void processKeyRepeat();

    /** Whether the cursor shows now: steadily while typing, then blinking. */
    bool cursorVisible() const;

    /**
     The panel along the bottom of the draw target, the newest buffer lines, the command line and
     the cursor; repeats the held key first. Without a font only the panel is drawn.
    */
    void render(RenderDevice* rd) const override;

    float depth() const override { return 0.5f; }

    /** The panel rectangle of the last render; the whole plane while active before any render. */
    Rect2D bounds() const override { return m_rect; }

    void onPose(Array<std::shared_ptr<Surface>>& posedArray, Array<std::shared_ptr<Surface2D>>& posed2DArray) override;
    void onSimulation(double, double, double) override {}
    bool onEvent(const TEvent& event) override;
    void onAfterEvents() override {}
    void onUserInput(UserInput* userInput) override;
    void onNetwork() override {}
    void onAI() override {}

    const Settings& settings() const { return m_settings; }
    /** Raises the panel this many pixels from the draw target's bottom (windows docked there stay clear). */
    void setBottomInset(float inset) { m_bottomInset = inset; }
    float bottomInset() const { return m_bottomInset; }
    const String& inputLine() const { return m_inputLine; }
    int cursor() const { return m_cursor; }
    const Array<String>& history() const { return m_history; }
    const Queue<Text>& buffer() const { return m_buffer; }
    int scrollOffset() const { return m_scrollOffset; }
    /** The remembered completion words, oldest first. */
    const Queue<String>& completionWords() const { return m_wordQueue; }

protected:
    TConsole(const std::shared_ptr<TFont>& font, const Settings& settings, Callback callback, void* callbackData);

private:
    /** The key fields of the held editing key; sym 0 when none is held. */
    struct RepeatKey {
        uint8_t scancode = 0;
        int32_t sym = 0;
        int32_t mod = 0;
        uint16_t unicode = 0;
    };

    /** render's work: drawing also repeats keys and records the panel rectangle. */
    void renderPanel(RenderDevice* rd);

    /** Applies m_repeatKey once. */
    void processRepeatKeysym();
    void historySelect(int step);
    void addTokenToCompletionHistory(const String& word);
    void parseForCompletion();
    void generateFilenameCompletions(Array<String>& files);
    void generateCompletions();
    void completeCommand(int step);
    void insertAtCursor(const String& text);

    Settings m_settings;
    Callback m_callback = nullptr;
    void* m_callbackData = nullptr;
    RepeatKey m_repeatKey;
    std::shared_ptr<TFont> m_font;
    int32_t m_historyIndex = -1;
    bool m_lineEdited = true;
    Array<String> m_history;
    Rect2D m_rect;
    float m_bottomInset = 0.0f;
    Queue<Text> m_buffer;
    int32_t m_scrollOffset = 0;
    bool m_isActive = false;
    String m_inputLine;
    bool m_completionsReady = false;
    String m_completionPrefix;
    String m_completionSuffix;
    /** The start of the word being completed within the command line. */
    int32_t m_completionWordStart = 0;
    Array<String> m_completions;
    int32_t m_completionIndex = 0;
    Queue<String> m_wordQueue;
    Set<String> m_wordSet;
    int32_t m_cursor = 0;
    double m_nextRepeatTime = 0.0;
};

} // namespace Tarrow
