/*
 * Tests the parts of GLCaps that need no GL context. These cover turning an extension list and a
 * version string into flags, parsing version numbers, and classifying vendor and driver strings.
 * They also cover matching renderer strings against known driver faults and building the
 * requirements report. Each function takes its inputs as arguments instead of querying the driver,
 * so the cases can feed strings that no installed driver reports. The report is checked by exact
 * substrings, so padding, wording and line order are all part of what must hold.
 */
#include <GLTarrow/gpu/GLCaps.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace Tarrow {
namespace {

// Builds the Set<String> that extensionFlagsFor takes from a brace list of names, so each case can
// be written inline.
Set<String> setOf(std::initializer_list<const char*> names) {
    Set<String> set;
    for (const char* name : names) {
        set.insert(name);
    }
    return set;
}

TEST(GLCapsTest, versionPrefixesSetTheirGroupsOfFlags) {
    // These eight flags are set by a version starting with 2 even with no extension listed;
    // threeGroup holds the two flags a version starting with 3 sets.
    const GLCaps::ExtensionFlag twoGroup[] = {
        GLCaps::FLAG_ARB_TEXTURE_NON_POWER_OF_TWO, GLCaps::FLAG_ARB_TEXTURE_BORDER_CLAMP, GLCaps::FLAG_ARB_FRAGMENT_PROGRAM,
        GLCaps::FLAG_ARB_MULTITEXTURE, GLCaps::FLAG_EXT_SEPARATE_SPECULAR_COLOR, GLCaps::FLAG_ARB_SHADOW,
        GLCaps::FLAG_ARB_SHADER_OBJECTS, GLCaps::FLAG_ARB_SHADING_LANGUAGE_100};
    const GLCaps::ExtensionFlag threeGroup[] = {GLCaps::FLAG_ARB_FRAMEBUFFER_OBJECT, GLCaps::FLAG_ARB_FRAMEBUFFER_SRGB};

    const Set<String> none;
    // Versions starting with 4 or 1 set none of the flags by themselves, so only the 2 and 3
    // prefixes switch groups on; e.g. "4.2.0" gives setCount 0 although it is the later version.
    for (const char* version : {"2.1 Mesa 7.0", "3.3.0 NVIDIA 300", "4.2.0", "1.5"}) {
        const Array<bool> flags = GLCaps::extensionFlagsFor(none, version);
        // Only the first character is looked at, so "3.3.0 ..." counts as a 3 version whatever
        // text follows.
        const bool two = version[0] == '2';
        const bool three = version[0] == '3';
        int setCount = 0;
        for (int i = 0; i < GLCaps::FLAG_COUNT; ++i) {
            setCount += flags[i] ? 1 : 0;
        }
        for (GLCaps::ExtensionFlag flag : twoGroup) {
            EXPECT_EQ(flags[int(flag)], two) << version << " flag " << flag;
        }
        for (GLCaps::ExtensionFlag flag : threeGroup) {
            EXPECT_EQ(flags[int(flag)], three) << version << " flag " << flag;
        }
        // The counts 8 and 2 are the group sizes, so a version may set nothing outside its own
        // group: "2.1 Mesa 7.0" must set exactly the eight two-group flags.
        EXPECT_EQ(setCount, two ? 8 : three ? 2 : 0) << version;
    }
}

TEST(GLCapsTest, extensionWordsAndAlternativeNamesSetFlags) {
    // Alternative names map to one flag: the ARB cube-map word sets the EXT cube-map flag, the
    // SGIS edge-clamp word sets the EXT edge-clamp flag, and the NV rectangle word sets the EXT
    // rectangle flag.
    const Array<bool> flags = GLCaps::extensionFlagsFor(
        setOf({"GL_ARB_texture_float", "GL_ARB_texture_cube_map", "GL_SGIS_texture_edge_clamp", "GL_NV_texture_rectangle",
               "GL_ARB_sync", "GL_arb_shadow"}),
        "4.6");
    EXPECT_TRUE(flags[int(GLCaps::FLAG_ARB_TEXTURE_FLOAT)]);
    EXPECT_TRUE(flags[int(GLCaps::FLAG_EXT_TEXTURE_CUBE_MAP)]);
    EXPECT_TRUE(flags[int(GLCaps::FLAG_EXT_TEXTURE_EDGE_CLAMP)]);
    EXPECT_TRUE(flags[int(GLCaps::FLAG_EXT_TEXTURE_RECTANGLE)]);
    EXPECT_TRUE(flags[int(GLCaps::FLAG_ARB_SYNC)]);
    EXPECT_FALSE(flags[int(GLCaps::FLAG_ARB_SHADOW)]) << "names match case-sensitively";
    // No fence word is given, so the fence flag stays off even with the sync word present.
    EXPECT_FALSE(flags[int(GLCaps::FLAG_NV_FENCE)]);
}

// One word at a time, on a driver whose version sets no flag itself: a word set together with
// others could hide a flag copied from the wrong place or one the loop never reaches.
TEST(GLCapsTest, eachWordAloneSetsOnlyItsOwnFlag) {
    // Several words share one flag, e.g. both texture rectangle names map to
    // FLAG_EXT_TEXTURE_RECTANGLE, so the table is keyed by word and not by flag.
    const struct {
        const char* word;
        GLCaps::ExtensionFlag flag;
    } cases[] = {
        {"GL_ARB_texture_float", GLCaps::FLAG_ARB_TEXTURE_FLOAT},
        {"GL_ARB_texture_non_power_of_two", GLCaps::FLAG_ARB_TEXTURE_NON_POWER_OF_TWO},
        {"GL_EXT_texture_rectangle", GLCaps::FLAG_EXT_TEXTURE_RECTANGLE},
        {"GL_NV_texture_rectangle", GLCaps::FLAG_EXT_TEXTURE_RECTANGLE},
        {"GL_ARB_vertex_program", GLCaps::FLAG_ARB_VERTEX_PROGRAM},
        {"GL_NV_vertex_program2", GLCaps::FLAG_NV_VERTEX_PROGRAM2},
        {"GL_ARB_vertex_buffer_object", GLCaps::FLAG_ARB_VERTEX_BUFFER_OBJECT},
        {"GL_EXT_texture_edge_clamp", GLCaps::FLAG_EXT_TEXTURE_EDGE_CLAMP},
        {"GL_SGIS_texture_edge_clamp", GLCaps::FLAG_EXT_TEXTURE_EDGE_CLAMP},
        {"GL_ARB_texture_border_clamp", GLCaps::FLAG_ARB_TEXTURE_BORDER_CLAMP},
        {"GL_EXT_texture3D", GLCaps::FLAG_EXT_TEXTURE3D},
        {"GL_ARB_fragment_program", GLCaps::FLAG_ARB_FRAGMENT_PROGRAM},
        {"GL_ARB_multitexture", GLCaps::FLAG_ARB_MULTITEXTURE},
        {"GL_EXT_separate_specular_color", GLCaps::FLAG_EXT_SEPARATE_SPECULAR_COLOR},
        {"GL_EXT_stencil_wrap", GLCaps::FLAG_EXT_STENCIL_WRAP},
        {"GL_EXT_stencil_two_side", GLCaps::FLAG_EXT_STENCIL_TWO_SIDE},
        {"GL_ATI_separate_stencil", GLCaps::FLAG_ATI_SEPARATE_STENCIL},
        {"GL_EXT_texture_compression_s3tc", GLCaps::FLAG_EXT_TEXTURE_COMPRESSION_S3TC},
        {"GL_EXT_texture_cube_map", GLCaps::FLAG_EXT_TEXTURE_CUBE_MAP},
        {"GL_ARB_texture_cube_map", GLCaps::FLAG_EXT_TEXTURE_CUBE_MAP},
        {"GL_ARB_shadow", GLCaps::FLAG_ARB_SHADOW},
        {"GL_ARB_shader_objects", GLCaps::FLAG_ARB_SHADER_OBJECTS},
        {"GL_ARB_shading_language_100", GLCaps::FLAG_ARB_SHADING_LANGUAGE_100},
        {"GL_ARB_fragment_shader", GLCaps::FLAG_ARB_FRAGMENT_SHADER},
        {"GL_ARB_vertex_shader", GLCaps::FLAG_ARB_VERTEX_SHADER},
        {"GL_EXT_geometry_shader4", GLCaps::FLAG_EXT_GEOMETRY_SHADER4},
        {"GL_ARB_framebuffer_object", GLCaps::FLAG_ARB_FRAMEBUFFER_OBJECT},
        {"GL_ARB_framebuffer_sRGB", GLCaps::FLAG_ARB_FRAMEBUFFER_SRGB},
        {"GL_SGIS_generate_mipmap", GLCaps::FLAG_SGIS_GENERATE_MIPMAP},
        {"GL_EXT_texture_mirror_clamp", GLCaps::FLAG_EXT_TEXTURE_MIRROR_CLAMP},
        {"GL_EXT_framebuffer_object", GLCaps::FLAG_EXT_FRAMEBUFFER_OBJECT},
        {"GL_ARB_sync", GLCaps::FLAG_ARB_SYNC},
        {"GL_NV_fence", GLCaps::FLAG_NV_FENCE},
        {"GL_ARB_texture_buffer_object", GLCaps::FLAG_ARB_TEXTURE_BUFFER_OBJECT},
    };
    // Each word is checked against every flag index, so a word that sets one extra flag fails as
    // well as one that misses its own.
    for (const auto& c : cases) {
        const Array<bool> flags = GLCaps::extensionFlagsFor(setOf({c.word}), "4.6.0");
        for (int i = 0; i < GLCaps::FLAG_COUNT; ++i) {
            EXPECT_EQ(flags[i], i == int(c.flag)) << c.word << ", flag " << i;
        }
    }
}

TEST(GLCapsTest, versionNumbersCompareAsIntegers) {
    // The result is the major number times 100 plus the digits after the first dot read as two
    // digits: "1.3" and "1.30" both give 130, "10.05" gives 1005 and "2" gives 200. Text after the
    // number is ignored, while empty text, null and text not starting with a digit give 0.
    const struct {
        const char* text;
        int number;
    } cases[] = {{"1.30", 130}, {"1.3", 130}, {"1.20", 120}, {"1.2", 120}, {"3.30 NVIDIA via Cg", 330},
                 {"4.50 - build 1", 450}, {"4.6.0", 460}, {"10.05", 1005}, {"2", 200}, {"", 0},
                 {nullptr, 0}, {"OpenGL ES GLSL 3.00", 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(GLCaps::versionNumber(c.text), c.number) << (c.text ? c.text : "null");
    }
    // The float form of "1.30" is just below 1.3; the integer comparison is not fooled.
    EXPECT_GE(GLCaps::versionNumber("1.30"), 130);
    // "1.29" gives 129, so the boundary at 130 is exact in both directions.
    EXPECT_LT(GLCaps::versionNumber("1.29"), 130);
}

TEST(GLCapsTest, vendorKindFromVendorAndVersion) {
    EXPECT_EQ(GLCaps::vendorKindOf("ATI Technologies Inc.", "4.5"), GLCaps::ATI);
    EXPECT_EQ(GLCaps::vendorKindOf("NVIDIA Corporation", "4.6.0 NVIDIA 535.54.03"), GLCaps::NVIDIA);
    // The vendor name is matched case-sensitively, so the lower-case spelling gives OTHER despite
    // an ordinary version.
    EXPECT_EQ(GLCaps::vendorKindOf("nvidia corporation", "4.6.0"), GLCaps::OTHER);
    // Several distinct vendor strings classify as MESA, including ones that do not contain the
    // word Mesa.
    EXPECT_EQ(GLCaps::vendorKindOf("Brian Paul", "1.4"), GLCaps::MESA);
    EXPECT_EQ(GLCaps::vendorKindOf("Mesa project: www.mesa3d.org", "1.4"), GLCaps::MESA);
    EXPECT_EQ(GLCaps::vendorKindOf("Mesa", "4.5 (Compatibility Profile) Mesa 22.3.6"), GLCaps::MESA);
    // A vendor string that is not recognised gives OTHER, whatever its version text says.
    EXPECT_EQ(GLCaps::vendorKindOf("Intel", "4.6 - Build 31.0.101"), GLCaps::OTHER);
}

TEST(GLCapsTest, driverVersionIsTheLastWordOfTheVersion) {
    const struct {
        GLCaps::Vendor vendor;
        const char* version;
        const char* driver;
    } cases[] = {
        {GLCaps::MESA, "4.5 (Compatibility Profile) Mesa 22.3.6", "22.3.6"},
        {GLCaps::MESA, "2.1Mesa-7.0", "Unknown (bad MESA driver string)"},
        {GLCaps::MESA, " 7.0", "Unknown (bad MESA driver string)"},
        {GLCaps::MESA, "", "Unknown (bad MESA driver string)"},
        {GLCaps::MESA, "4.5 Mesa ", "Unknown (bad MESA driver string)"},
        {GLCaps::NVIDIA, "4.6.0 NVIDIA 535.54.03", "535.54.03"},
        {GLCaps::OTHER, "4.6.0", "Unknown (Can't find driver)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GLCaps::driverVersionOf(c.vendor, c.version), c.driver) << '"' << c.version << '"';
    }
}

// Counts newline characters, so a last line with no newline would not count; each report line
// checked here ends in one.
int lineCount(const String& text) {
    int lines = 0;
    for (char c : text) {
        lines += c == '\n' ? 1 : 0;
    }
    return lines;
}

TEST(GLCapsTest, cubeMapFaultOfOneMobileDriverFamily) {
    const struct {
        const char* renderer;
        const char* driver;
        bool fault;
    } cases[] = {
        {"MOBILITY RADEON 9700", "6.14.10.6444", true},
        {"ATI MOBILITY RADEON X600", "6.14.10.6", true},
        {"MOBILITY RADEON 9700", "6.14.10.7", false},
        {"RADEON 9700", "6.14.10.6444", false},
        {"llvmpipe (LLVM 15.0.6, 256 bits)", "22.3.6", false},
        {"mobility radeon 9700", "6.14.10.6444", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GLCaps::hasKnownCubeMapFault(c.renderer, c.driver), c.fault) << c.renderer << " / " << c.driver;
    }
}

TEST(GLCapsTest, anisotropicFilterFaultOfTheSoftwareRasteriser) {
    const struct {
        const char* renderer;
        bool fault;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"llvmpipe (LLVM 11.0.1, 128 bits)", true},
        {"softpipe", false},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)", false},
        {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
        {"LLVMPIPE", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GLCaps::hasKnownAnisotropicFilterFault(c.renderer), c.fault) << c.renderer;
    }
}

TEST(GLCapsTest, requirementsReportForAModernDriver) {
    std::set<std::string> present{"GL_ARB_seamless_cube_map"};
    // The lambda answers extension queries from present, so refilling present changes what the
    // next report sees without rebuilding the lambda.
    auto supported = [&](const char* name) { return present.count(name) > 0; };

    String report;
    // With true as the fourth argument the report has four lines: GLSL, OpenGL version, seamless
    // cube maps and sample shading. The GL text "4.6.0 ..." is shown as 4.6, and the GLSL text is
    // shown as 4.60.
    EXPECT_TRUE(GLCaps::requirementsReport("4.6.0 NVIDIA", "4.60 NVIDIA", supported, true, report));
    EXPECT_EQ(lineCount(report), 4) << report;
    EXPECT_NE(report.find("GLSL version 3.30                   yes - GLSL version on this driver is 4.60\n"),
              String::npos)
        << report;
    EXPECT_NE(report.find("GPU Supports OpenGL 3.3 or later    yes - OpenGL version on this driver is 4.6\n"),
              String::npos);
    // Extension names are padded on the left, so the answer column lines up across rows of
    // different name lengths.
    EXPECT_NE(report.find(String(9, ' ') + "GL_ARB_seamless_cube_map   yes \n"), String::npos) << report;
    // A missing sample-shading extension does not fail the report; only its note changes.
    EXPECT_NE(report.find("GL_ARB_sample_shading   NO - Recommended but not required.\n"), String::npos);

    present.clear();
    present.insert("GL_ARB_sample_shading");
    report.clear();
    // This report fails: GLSL 1.20 is below 3.30 and the seamless cube map extension is absent,
    // while sample shading, now present, is marked optional.
    EXPECT_FALSE(GLCaps::requirementsReport("3.3", "1.20", supported, true, report));
    EXPECT_NE(report.find("GLSL version 3.30                   NO - GLSL version on this driver is 1.20\n"), String::npos);
    EXPECT_NE(report.find("GL_ARB_seamless_cube_map   NO - Required for Tarrow 9.0!\n"), String::npos);
    EXPECT_NE(report.find("GL_ARB_sample_shading   yes - Optional\n"), String::npos);
}

TEST(GLCapsTest, requirementsReportForAnOldDriverListsRequiredExtensions) {
    std::set<std::string> present{"GL_ARB_seamless_cube_map", "GL_NV_depth_clamp", "GL_ARB_sync"};
    auto supported = [&](const char* name) { return present.count(name) > 0; };

    String report;
    // With false and a 2.1 version, sixteen required-extension rows are added, and a null GLSL
    // string is reported as version 1.0.
    EXPECT_FALSE(GLCaps::requirementsReport("2.1 Mesa 7.0", nullptr, supported, false, report));
    // GLSL line, version line, sixteen required extensions, seamless cube maps, sample shading.
    EXPECT_EQ(lineCount(report), 20) << report;
    EXPECT_NE(report.find("GLSL version on this driver is 1.0\n"), String::npos);
    EXPECT_NE(report.find("                                   OpenGL version on this driver is 2.1\n"), String::npos);
    // Only the NV depth-clamp name is present, yet the ARB row says yes, so the alternative name
    // meets the requirement.
    const size_t depthClamp = report.find("               GL_ARB_depth_clamp   yes \n");
    const size_t sync = report.find("                      GL_ARB_sync   yes \n");
    const size_t createContext = report.find("GLX_ARB_create_context   NO - Required");
    const size_t textureRG = report.find("GL_ARB_texture_rg   NO");
    ASSERT_NE(depthClamp, String::npos) << report;
    ASSERT_NE(sync, String::npos) << report;
    ASSERT_NE(createContext, String::npos) << report;
    ASSERT_NE(textureRG, String::npos) << report;
    // The rows keep a fixed order: depth clamp, then sync, then the context-creation entry, then
    // texture RG.
    EXPECT_LT(depthClamp, sync);
    EXPECT_LT(sync, createContext);
    EXPECT_LT(createContext, textureRG);

    report.clear();
    // Passing true instead drops only the context-creation row, leaving 19 lines.
    GLCaps::requirementsReport("2.1 Mesa 7.0", nullptr, supported, true, report);
    EXPECT_EQ(lineCount(report), 19);
    EXPECT_EQ(report.find("create_context"), String::npos);
}

} // namespace
} // namespace Tarrow
