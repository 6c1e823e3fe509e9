// The engine's shader preprocessor: #include, #foreach, #expect, #for, the #version choice and the
// preamble, with #line directives that map every line back to its file through a file table.
#pragma once

#include <Tarrow/core/Table.h>
#include <Tarrow/core/stringUtils.h>

#include <functional>

namespace Tarrow {

/**
 Rewrites shader stage sources before the GLSL compiler sees them. One preprocessor belongs to one
 shader and owns its file table, whose indices are the source-string numbers of the #line directives
 it writes; index 0 names the inserted preamble. The table only grows, so indices survive reloads.
*/
class ShaderPreprocessor {
public:
    enum class VendorKind { ATI, NVIDIA, MESA, OTHER };

    /**
     What the preprocessor needs to know of the driver. The caller fills it (from the driver's
     capability queries in a running program, by hand in headless tools and tests).
    */
    struct Driver {
        /** As the driver reports it, e.g. 4.2 for GLSL 4.20. */
        float glslVersion = 1.2f;
        VendorKind vendorKind = VendorKind::OTHER;
    };

    /** One stage's source; preprocessStage rewrites code and fills preamble and versionLine. */
    struct StageSource {
        String code;
        /** The name registered in the file table for this stage (the absolute file path). */
        String name;
        String preamble;
        String versionLine;
        /** The version versionLine names, e.g. 330; it decides how the #line directives of code count. */
        int glslVersion = 120;
    };

    /** Looks up a macro of the launch; false when it is not set. */
    using MacroLookup = std::function<bool(const String& name, String& value)>;
    /** Resolves an angle-bracket include name; throws FileNotFound when no data directory holds it. */
    using DataFileFinder = std::function<String(const String& name)>;

    static constexpr const char* insertedCodeName = "Tarrow Inserted Code";
    /** Deeper nesting than this is taken for an include cycle and reported as an error. */
    static constexpr int maxIncludeDepth = 32;

    /** Without a finder, every angle-bracket include raises FileNotFound. */
    explicit ShaderPreprocessor(const Driver& driver, DataFileFinder dataFileFinder = {});

    /**
     Expands #include, #foreach and #expect, takes out the version line and builds the preamble.
     directory is the base of every relative #include of this stage (also inside included files).
     Returns false with the reason appended to errorLog when an include cannot be read or nests
     too deeply, a #foreach has no #endforeach, or an #expect is malformed. Tokenizer exceptions on
     pragma lines and FileNotFound from the data-file search propagate.
    */
    bool preprocessStage(const String& directory, StageSource& stage, String& errorLog);

    /**
     "#line %d %d\n" making the next line carry line of fileName under the pre-3.30 counting (the
     stage's text is renumbered when its chosen version counts the newer way); registers the name.
    */
    String lineDirective(int line, const String& fileName);

    /**
     Expands every #for block of code, whose bounds may name macros of the launch. glslVersion is
     the stage's chosen version (StageSource::glslVersion), which says how its #line directives
     count. Returns false (reason in errorLog) for a #for without #endfor; a bound that is no
     integer becomes an #error line in the text instead.
    */
    static bool processForPragmas(String& code, const MacroLookup& macros, const Table<int, String>& fileIndexToName,
                                  String& errorLog, int glslVersion);

    /** An integer literal, or a macro whose value starts with one; false otherwise. */
    static bool resolveLoopBound(const String& tokenText, const MacroLookup& macros, int& value);

    /** The line's first byte ('#') of the first pragma of that name at or after start, or -1. */
    static int findDirective(const String& name, const String& text, int start = 0);

    const Table<int, String>& fileIndexToName() const { return m_fileIndexToName; }
    const Table<String, int>& fileNameToIndex() const { return m_fileNameToIndex; }
    const Driver& driver() const { return m_driver; }
    void setDriver(const Driver& driver) { m_driver = driver; }

private:
    bool expandIncludes(const String& directory, String& code, String& errorLog);
    bool expandForeach(String& code, String& errorLog);
    bool expandExpect(String& code, String& errorLog);
    void takeVersionLine(String& code, String& versionLine, int& version) const;
    static bool expandForPragmas(String& code, const MacroLookup& macros, const Table<int, String>& fileIndexToName,
                                 String& errorLog);
    String makePreamble() const;
    String fileName(int index) const;

    Driver m_driver;
    DataFileFinder m_dataFileFinder;
    Table<int, String> m_fileIndexToName;
    Table<String, int> m_fileNameToIndex;
    int m_nextFileIndex = 1;
};

} // namespace Tarrow
