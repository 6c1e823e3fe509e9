// TConsole: activation, the print hook, key handling and editing, history, completion and paste.
#include <GLTarrow/draw/TConsole.h>

#include <GLTarrow/draw/TFont.h>
#include <GLTarrow/widget/WidgetManager.h>
#include <GLTarrow/window/OSWindow.h>
#include <GLTarrow/window/TKey.h>
#include <Tarrow/core/FileSystem.h>
#include <Tarrow/core/ParseError.h>
#include <Tarrow/core/System.h>
#include <Tarrow/core/TextInput.h>
#include <Tarrow/core/consolePrint.h>

#include <cctype>
#include <cmath>
#include <limits>
#include <mutex>

namespace Tarrow {

namespace {

/** The console that consolePrint reaches: the most recently created one, while it lives. */
std::weak_ptr<TConsole>& printTarget() {
    // A weak_ptr, so the hook never keeps a console alive; once the console is destroyed, prints
    // are dropped. Each create() replaces it.
    static std::weak_ptr<TConsole> target;
    return target;
}

// Letters and digits only, so an underscore or dot ends a completion word. The unsigned cast keeps
// bytes above 127 valid for isalnum.
bool isWordCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

// A file name token runs back to whitespace or a quote, so slashes and dots stay inside it.
bool endsFileNameToken(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0 || c == '\'' || c == '"';
}

// These keys act through processRepeatKeysym and repeat while held.
bool isEditingKey(int32_t sym) {
    switch (sym) {
    case TKey::BACKSPACE:
    case TKey::RETURN:
    case TKey::DELETE:
    case TKey::UP:
    case TKey::DOWN:
    case TKey::RIGHT:
    case TKey::LEFT:
    case TKey::HOME:
    case TKey::END:
    case TKey::PAGE_UP:
    case TKey::PAGE_DOWN:
        return true;
    default:
        return false;
    }
}

} // namespace

std::shared_ptr<TConsole> TConsole::create(const std::shared_ptr<TFont>& font, const Settings& settings,
                                           Callback callback, void* callbackData) {
    std::shared_ptr<TConsole> console(new TConsole(font, settings, callback, callbackData));
    // The newest console takes over printing. The hook is installed only when none is set, so an
    // existing hook is kept; later consoles need no reinstall, because the hook looks up
    // printTarget() on each call.
    printTarget() = console;
    if (::Tarrow::consolePrintHook() == nullptr) {
        setConsolePrintHook(&TConsole::consolePrintHook);
    }
    return console;
}

std::shared_ptr<TConsole> TConsole::create(const std::shared_ptr<TFont>& font) {
    return create(font, Settings());
}

TConsole::TConsole(const std::shared_ptr<TFont>& font, const Settings& settings, Callback callback, void* callbackData)
    : m_settings(settings), m_callback(callback), m_callbackData(callbackData), m_font(font) {
    setActive(true);
}

TConsole::~TConsole() = default;

void TConsole::setActive(bool active) {
    if (m_isActive == active) {
        return;
    }
    // Clearing the held key keeps a key that is down during the toggle from repeating.
    m_repeatKey = RepeatKey();
    m_isActive = active;
    // Without a manager, only the flag changes; focus and the rectangle are left as they are.
    if (m_manager == nullptr) {
        return;
    }
    if (active) {
        m_manager->setFocusedWidget(sharedThis<Widget>(), true);
        // The whole plane until the first render places the panel. (xywh of infinities would
        // give an empty rectangle: -inf + inf is not a number.)
        const float inf = std::numeric_limits<float>::infinity();
        m_rect = Rect2D::xyxy(-inf, -inf, inf, inf);
    } else {
        m_manager->defocusWidget(sharedThis<Widget>());
        // While inactive, the console covers no area.
        m_rect = Rect2D::xyxy(0.0f, 0.0f, 0.0f, 0.0f);
    }
}

void TConsole::consolePrintHook(const String& text) {
    if (std::shared_ptr<TConsole> console = printTarget().lock()) {
        console->print(text, console->m_settings.outputTextColor);
    }
}

void TConsole::onCommand(const String& command) {
    if (m_callback != nullptr) {
        m_callback(command, m_callbackData);
    }
}

void TConsole::onPose(Array<std::shared_ptr<Surface>>& posedArray, Array<std::shared_ptr<Surface2D>>& posed2DArray) {
    (void)posedArray;
    // Only an active console is posed for 2-D rendering.
    if (m_isActive) {
        posed2DArray.append(sharedThis<Surface2D>());
    }
}

void TConsole::onUserInput(UserInput* userInput) {
    (void)userInput;
    // Once focus moves to another widget, the console closes on the next input pass.
    if (m_isActive && m_manager != nullptr && m_manager->focusedWidget().get() != this) {
        setActive(false);
    }
}

bool TConsole::onEvent(const TEvent& event) {
    if (!m_isActive) {
        // Only the low byte of the code point is compared. '~' opens the console and is consumed;
        // every other event passes through while inactive.
        if (event.type == TEventType::CHAR_INPUT && (event.character.unicode & 0xFF) == '~') {
            setActive(true);
            return true;
        }
        return false;
    }

    switch (event.type) {
    case TEventType::CHAR_INPUT:
        // The character is inserted but the event is reported unhandled, so it still reaches other
        // handlers.
        insertAtCursor(String(1, char(event.character.unicode & 0xFF)));
        return false;

    case TEventType::KEY_UP:
        if (event.key.sym == m_repeatKey.sym) {
            m_repeatKey = RepeatKey();
            return true;
        }
        return false;

    case TEventType::KEY_DOWN: {
        const int32_t key = event.key.sym;
        const int32_t modifiers = event.key.mod;
        if (key == TKey::ESCAPE) {
            setActive(false);
            return true;
        }
        if (isEditingKey(key) || key == TKey::TAB) {
            // The key takes effect at once through processRepeatKeysym, and repeats only after
            // keyRepeatDelaySeconds.
            m_nextRepeatTime = System::time() + m_settings.keyRepeatDelaySeconds;
            m_repeatKey.scancode = event.key.scancode;
            m_repeatKey.sym = event.key.sym;
            m_repeatKey.mod = event.key.mod;
            m_repeatKey.unicode = event.key.unicode;
            processRepeatKeysym();
            if (key == TKey::TAB) {
                // Tab completes once per press.
                m_repeatKey = RepeatKey();
            }
            return true;
        }
        const bool control = (modifiers & KEYMOD_CTRL) != 0;
        const bool shift = (modifiers & KEYMOD_SHIFT) != 0;
        // Ctrl+V, Ctrl+Y or Shift+Insert paste. Ctrl+K moves the text from the cursor to the end
        // of the line onto the clipboard.
        if ((control && (key == 'v' || key == 'y')) || (shift && key == TKey::INSERT)) {
            paste(OSWindow::getClipboardText());
            return true;
        }
        if (control && key == 'k') {
            OSWindow::setClipboardText(m_inputLine.substr(size_t(m_cursor)));
            m_inputLine.erase(size_t(m_cursor));
            m_completionsReady = false;
            return true;
        }
        // Typed characters arrive as CHAR_INPUT; their key codes must not reach the application.
        return key >= 32 && key <= 122;
    }

    default:
        return false;
    }
}

void TConsole::insertAtCursor(const String& text) {
    // A list made for the old line would write the old word back over what was just typed.
    m_completionsReady = false;
    // The text goes in before the cursor, which ends up just after it.
    m_inputLine.insert(size_t(m_cursor), text);
    m_cursor += int32_t(text.size());
    m_lineEdited = true;
}

void TConsole::processRepeatKeysym() {
    // Any key but Tab drops the completion list. Repeated Tabs therefore cycle through one list,
    // and any other key makes the next Tab build a new one.
    if (m_repeatKey.sym != TKey::TAB) {
        m_completionsReady = false;
    }
    const int32_t length = int32_t(m_inputLine.size());
    switch (m_repeatKey.sym) {
    case TKey::BACKSPACE:
        if (m_cursor > 0) {
            m_inputLine.erase(size_t(m_cursor - 1), 1);
            --m_cursor;
            m_lineEdited = true;
        }
        break;
    case TKey::TAB:
        completeCommand((m_repeatKey.mod & KEYMOD_SHIFT) != 0 ? -1 : 1);
        break;
    case TKey::RETURN:
        issueCommand();
        break;
    case TKey::DELETE:
        if (m_cursor < length) {
            m_inputLine.erase(size_t(m_cursor), 1);
            m_lineEdited = true;
        }
        break;
    case TKey::UP:
        // UP and DOWN keep the index within 0 to size − 1, since historySelect does no bounds
        // check itself.
        if (m_historyIndex > 0) {
            historySelect(-1);
        }
        break;
    case TKey::DOWN:
        if (m_historyIndex < m_history.size() - 1) {
            historySelect(1);
        }
        break;
    case TKey::RIGHT:
        if (m_cursor < length) {
            ++m_cursor;
        }
        break;
    case TKey::LEFT:
        if (m_cursor > 0) {
            --m_cursor;
        }
        break;
    case TKey::HOME:
        m_cursor = 0;
        break;
    case TKey::END:
        m_cursor = length;
        break;
    case TKey::PAGE_UP:
        // PAGE_UP scrolls back at most buffer size − visibleRows + 1; with 50 lines and 20 visible
        // rows, the offset stops at 31.
        if (m_scrollOffset < m_buffer.size() - m_settings.visibleRows + 1) {
            ++m_scrollOffset;
        }
        break;
    case TKey::PAGE_DOWN:
        if (m_scrollOffset > 0) {
            --m_scrollOffset;
        }
        break;
    default:
        break;
    }
}

void TConsole::processKeyRepeat() {
    if (m_repeatKey.sym == 0) {
        return;
    }
    const double now = System::time();
    // This runs repeatedly. Each time now passes the deadline, the key acts again and the next
    // deadline is set 1 / keyRepeatHz later, which is 0.05 s at 20 Hz.
    if (now > m_nextRepeatTime) {
        processRepeatKeysym();
        m_nextRepeatTime = now + 1.0 / double(m_settings.keyRepeatHz);
    }
}

bool TConsole::cursorVisible() const {
    const double now = System::time();
    // The cursor stays solid while a key is held and for one blink period after the last key
    // action; otherwise it blinks.
    if (m_repeatKey.sym != 0 || now - m_nextRepeatTime < 1.0 / double(m_settings.cursorBlinkHz)) {
        return true;
    }
    // The phase counts from the first time blinking is reached, and the static is shared by all
    // consoles. Odd intervals of 1 / cursorBlinkHz show the cursor: at 2 Hz, 0.6 s in, floor(1.2)
    // = 1, so it is visible.
    static const double blinkStart = now;
    return int64_t(std::floor((now - blinkStart) * double(m_settings.cursorBlinkHz))) % 2 == 1;
}

void TConsole::historySelect(int step) {
    m_historyIndex += step;
    m_inputLine = m_history[m_historyIndex];
    // A recalled line counts as unedited. Issuing it unchanged leaves m_historyIndex on that
    // entry, so Up continues from there.
    m_lineEdited = false;
    m_cursor = int32_t(m_inputLine.size());
}

void TConsole::issueCommand() {
    const String command = m_inputLine;
    m_inputLine.clear();
    m_cursor = 0;
    m_scrollOffset = 0;

    // print already feeds the echoed line to the completion history, so each command's words are
    // collected exactly once.
    if (m_settings.echoCommands) {
        print(command, m_settings.inputTextColor);
    } else {
        addToCompletionHistory(command);
    }

    m_history.append(command);
    // The index moves past the last entry only for an edited line.
    if (m_lineEdited) {
        m_historyIndex = m_history.size();
    }
    onCommand(command);
}

void TConsole::print(const String& text, const Color4& color) {
    const size_t newline = text.find('\n');
    // A text with no newline, or only one at its end, becomes a single buffer entry. At
    // scrollbackLimit the oldest entry is dropped first.
    if (newline == String::npos || newline == text.size() - 1) {
        addToCompletionHistory(text);
        if (m_buffer.size() >= m_settings.scrollbackLimit) {
            m_buffer.popFront();
        }
        m_buffer.pushBack(Text{text, color});
        return;
    }

    // Every buffer line holds at most one newline, at its end.
    const Array<String> pieces = stringSplit(text, '\n');
    // Each piece before the last gets its newline back and is printed on its own; the last piece
    // is printed only when non-empty.
    for (int i = 0; i < pieces.size() - 1; ++i) {
        print(pieces[i] + "\n", color);
    }
    if (!pieces.last().empty()) {
        print(pieces.last() + "\n", color);
    }
}

void TConsole::paste(const String& text) {
    String joined;
    size_t start = 0;
    // The ≤ test also visits the piece after the final newline. Each line loses one leading and
    // one trailing '\r', empty lines are dropped, and the rest are joined with single spaces.
    // "ls\r\ncd x\r\n" becomes "ls cd x", which is inserted in one step.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == String::npos) {
            end = text.size();
        }
        String line = text.substr(start, end - start);
        if (!line.empty() && line.front() == '\r') {
            line.erase(0, 1);
        }
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!line.empty()) {
            joined += joined.empty() ? line : " " + line;
        }
        start = end + 1;
    }
    if (!joined.empty()) {
        insertAtCursor(joined);
    }
}

void TConsole::addToCompletionHistory(const String& text) {
    static const TextInput::Settings settings = [] {
        TextInput::Settings s;
        s.blockComments = false;
        s.lineComments = false;
        s.hashSpecials = false;
        return s;
    }();
    try {
        TextInput input(TextInput::FROM_STRING, text, settings);
        while (input.hasMore()) {
            const Token token = input.read();
            if (token.type() == Token::END) {
                break;
            }
            // Single-character tokens are skipped. A string literal's contents are tokenized
            // again, so the words inside quotes are remembered one by one.
            if (token.string().size() <= 1) {
                continue;
            }
            if (token.type() == Token::STRING) {
                addToCompletionHistory(token.string());
            } else {
                addTokenToCompletionHistory(token.string());
            }
        }
    } catch (const ParseError&) {
        // A half-typed quote or number is no reason to lose the line; its words are just not remembered.
    } catch (const String&) {
        // The tokenizer reports a byte it cannot start a token with (a backtick, a control byte) as a
        // plain message: the same holds.
    }
}

void TConsole::addTokenToCompletionHistory(const String& word) {
    // The set rejects duplicates, and the queue keeps insertion order for eviction. The > test
    // lets the queue reach limit + 1 words: with a limit of 100, adding the 102nd word first drops
    // the oldest.
    if (m_wordSet.contains(word)) {
        return;
    }
    if (m_wordQueue.size() > m_settings.completionWordLimit) {
        m_wordSet.remove(m_wordQueue.popFront());
    }
    m_wordQueue.pushBack(word);
    m_wordSet.insert(word);
}

void TConsole::parseForCompletion() {
    // For "load map.txt" with the cursor after "ma", start stops at 5 after the space. The prefix
    // is "load " and the suffix "p.txt", so a completion replaces only "ma".
    int start = m_cursor;
    while (start > 0 && isWordCharacter(m_inputLine[size_t(start - 1)])) {
        --start;
    }
    m_completionWordStart = start;
    m_completionPrefix = m_inputLine.substr(0, size_t(start));
    m_completionSuffix = m_inputLine.substr(size_t(m_cursor));
}

void TConsole::generateFilenameCompletions(Array<String>& files) {
    files.clear();
    // This relies on m_completionWordStart from parseForCompletion, which generateCompletions runs
    // first.
    if (m_cursor == 0) {
        return;
    }
    int tokenStart = m_cursor;
    while (tokenStart > 0 && !endsFileNameToken(m_inputLine[size_t(tokenStart - 1)])) {
        --tokenStart;
    }
    // The pattern is the path typed up to the cursor; what follows the cursor is not part of it.
    const String typed = m_inputLine.substr(size_t(tokenStart), size_t(m_cursor - tokenStart));
    // For "open data/ma" with the cursor at the end, the token starts at 5, typed is "data/ma" and
    // the word starts at 10. beforeWord is then "data/", and a listed "data/main.txt" becomes the
    // candidate "main.txt".
    Array<String> found;
    {
        // The listing runs under the FileSystem mutex.
        const std::lock_guard<TMutex> lock(FileSystem::mutex);
        FileSystem::ListSettings listSettings;
        listSettings.includeParentPath = true;
        FileSystem::list(typed + "*", found, listSettings);
    }
    // A candidate replaces only the word at the cursor, so the directories typed before that
    // word are taken off the listed paths (they stay in the command line).
    const String beforeWord = typed.substr(0, size_t(std::max(0, m_completionWordStart - tokenStart)));
    for (const String& path : found) {
        if (beginsWith(path, beforeWord)) {
            files.append(path.substr(beforeWord.size()));
        }
    }
}

void TConsole::generateCompletions() {
    parseForCompletion();
    const String word = m_inputLine.substr(size_t(m_completionWordStart), size_t(m_cursor - m_completionWordStart));
    m_completions.clear();
    // Entry 0 is the word as typed, so cycling returns to the original text.
    m_completions.append(word);
    m_completionIndex = 0;

    Set<String> seen;
    // seen removes duplicates across file names, remembered words and extra words.
    const auto add = [&](const String& candidate) {
        if (seen.insert(candidate)) {
            m_completions.append(candidate);
        }
    };
    if (m_settings.completeFileNames) {
        Array<String> files;
        generateFilenameCompletions(files);
        for (const String& file : files) {
            add(file);
        }
    }
    // Word candidates need at least one typed character, but file names are listed even for an
    // empty word.
    if (m_settings.completeWords && !word.empty()) {
        for (int i = 0; i < m_wordQueue.size(); ++i) {
            if (beginsWith(m_wordQueue[i], word)) {
                add(m_wordQueue[i]);
            }
        }
        for (const String& extra : m_settings.extraCompletionWords) {
            if (beginsWith(extra, word)) {
                add(extra);
            }
        }
    }
    // The list is ready only when it holds a candidate besides the typed word.
    m_completionsReady = m_completions.size() > 1;
}

void TConsole::completeCommand(int step) {
    if (!m_completionsReady) {
        generateCompletions();
        if (!m_completionsReady) {
            return;
        }
    }
    const int count = m_completions.size();
    // The index wraps both ways: with 3 entries at index 0, step −1 gives ((−1 % 3) + 3) % 3 = 2.
    m_completionIndex = ((m_completionIndex + step) % count + count) % count;
    const String& entry = m_completions[m_completionIndex];
    // The line is rebuilt from the saved prefix and suffix, with the cursor placed right after the
    // inserted entry.
    m_inputLine = m_completionPrefix + entry + m_completionSuffix;
    m_cursor = int32_t(m_completionPrefix.size() + entry.size());
    m_lineEdited = true;
}

} // namespace Tarrow
