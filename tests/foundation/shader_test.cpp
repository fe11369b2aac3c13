// GLSL programs built from files: the texts handed to GL, linking, reloading, failures that leave
// the shader inert, and uniforms that reach the pixels.

#include "support/GLHarness.h"

#include "foundation/Loggin.h"
#include "foundation/TamShader.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

// The log and preferences go to a temporary folder, set before anything logs.
const bool gIsolated = zt::isolateProcessFolders();
// Compile logs are what these tests read, and a shader found in Mesa's cache is never compiled.
const bool gEveryCompileSeen = setenv("MESA_SHADER_CACHE_DISABLE", "true", 1) == 0;

// Both stage texts are exactly three lines and end in a newline, so linesOf(..., 3) returns them
// unchanged. The fragment text takes its whole output from uColor, which lets a test name the
// expected pixel through that one uniform.
const char* const kPlainVertex = "void main() {\n    gl_Position = gl_Vertex;\n}\n";
const char* const kColorFragment = "uniform vec4 uColor;\nvoid main() {\n    gl_FragColor = uColor; }\n";

// "n" lines of text: the given code lines, then comment lines up to n.
std::string linesOf(const std::string& code, size_t n) {
    // The padding counts newline characters, so code should end in one; otherwise the first filler
    // would join its last line. Three code lines with n = 1000 gain 997 fillers, and an n at or
    // below the existing count adds nothing.
    std::string text = code;
    size_t lines = 0;
    for (char c : code) lines += c == '\n';
    for (; lines < n; ++lines) text += "// filler\n";
    return text;
}

// What GL holds as the shader's source.
std::string sourceInGL(GLuint shader) {
    // The length GL reports includes the terminating NUL, while written leaves it out; the final
    // resize drops that extra byte so the result compares equal to a plain string. A length that
    // stays 0, as for a shader without source, gives an empty string.
    GLint length = 0;
    glGetShaderiv(shader, GL_SHADER_SOURCE_LENGTH, &length);
    if (length <= 0) return {};
    std::string text(size_t(length), '\0');
    GLsizei written = 0;
    glGetShaderSource(shader, length, &written, text.data());
    text.resize(size_t(written));
    return text;
}

size_t countOf(const std::string& text, const std::string& what) {
    size_t count = 0;
    // The search resumes one character after each hit, so overlapping matches count separately:
    // "aa" occurs twice in "aaa".
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++count;
    return count;
}

// googletest constructs a fresh fixture for each test, so files written through mDir belong to the
// running test. The helpers split the usual sequence: write the files, construct a TamShader on
// their shared base name, then draw, which is when linking happens.
class ShaderTest : public zt::GLTest {
protected:
    // The path has no extension when it is meant for a TamShader, which finds the .vert, .frag and
    // .geom files beside it. With an extension it names one file, as the change messages do.
    std::string base(const std::string& name) const { return mDir.file(name); }
    void write(const std::string& file, const std::string& text) const { zt::writeFile(mDir.file(file), text); }

    // Take the mark before the action under test; logSince then returns only what was logged after
    // it, so earlier shaders cannot satisfy or spoil a search.
    static size_t logMark() { return zt::logMark(); }
    static std::string logSince(size_t mark) { return zt::logSince(mark); }

    // Draws the whole screen with the shader enabled (or, for an inert shader, with the fallback
    // colour green) and reads the middle pixel.
    zt::Rgba8 drawWith(TamShader& shader, float r, float g, float b, float a) {
        // The transparent black background differs from both kShaded and kFallback, so a draw that
        // produced nothing matches neither. The green must be set before drawing because
        // fixed-function rendering uses the current colour when no program is bound.
        gl->clear(0, 0, 0, 0);
        glColor4f(0, 1, 0, 1);
        // enable() comes before the uniform because a pending link is carried out there and
        // uniforms go to the program in use. Callers also rely on this draw to bring GL's shader
        // objects up to date.
        shader.enable();
        shader.setFloat4Parameter("uColor", r, g, b, a);
        zt::GLHarness::fillViewport();
        shader.disable();
        return gl->screenPixel(32, 32);
    }

    zt::TempDir mDir;
};

// Channels are the uniform times 255: 0.2 gives 51, 0.4 gives 102, 0.6 gives 153. Comparisons
// allow a difference of 1 for rounding in the framebuffer.
const zt::Rgba8 kShaded{51, 102, 153, 255};  // uColor (0.2, 0.4, 0.6, 1)
const zt::Rgba8 kFallback{0, 255, 0, 255};    // glColor: the shader was not used

// The text GL receives is the header, the file's text, a newline if the file lacked one, then
// blank lines up to 1000. The header lines do not count towards the 1000, so a three-line file
// gets 997 blank lines with or without defines.
TEST_F(ShaderTest, StageTextsCarryVersionDefinesAndPadding) {
    struct Case {
        const char* label;
        std::map<std::string, bool> defines;
        size_t lines;         // lines in each file
        bool finalNewline;    // the file's last line ends with a newline
        std::string header;   // expected in front of the file's text
    };
    // The map iterates A before B, yet B is expected first in the text. A define set to false must
    // leave no line at all, rather than one with the value 0.
    const Case cases[] = {
        {"no defines", {}, 3, true, "#version 120\n"},
        {"debug mode", {{"DEBUG_MODE", true}}, 3, true, "#version 120\n#define DEBUG_MODE 1\n"},
        {"two defines, last name first", {{"A", true}, {"B", true}}, 3, true, "#version 120\n#define B 1\n#define A 1\n"},
        {"a define switched off", {{"A", true}, {"B", false}}, 3, true, "#version 120\n#define A 1\n"},
        {"no final newline", {}, 3, false, "#version 120\n"},
        {"1000 lines", {}, 1000, true, "#version 120\n"},
        {"1200 lines", {}, 1200, true, "#version 120\n"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string name = "stage" + std::to_string(n++);
        std::string vert = linesOf(kPlainVertex, c.lines);
        std::string frag = linesOf(kColorFragment, c.lines);
        // Only the file loses its last newline here. The expected text gets it back further down,
        // since the shader has to add one before the padding; without it the padding would come
        // out one line short.
        if (!c.finalNewline) {
            vert.pop_back();
            frag.pop_back();
        }
        write(name + ".vert", vert);
        write(name + ".frag", frag);

        bool ok = false;
        TamShader shader(base(name), ok);
        EXPECT_TRUE(ok);
        // The constructor has already read the files with no defines set, so reload() is needed to
        // work the new ones into the stage texts. The draw must follow before GL's source is
        // inspected, because reloading alone does not link.
        shader.defines = c.defines;
        shader.reload();
        EXPECT_TRUE(zt::pixelNear(drawWith(shader, 0.2f, 0.4f, 0.6f, 1.0f), kShaded, 1));
        EXPECT_FALSE(shader.hasErrors);

        // The comparison guards unsigned subtraction: for 1200 lines, 1000 - 1200 would wrap to a
        // huge size instead of giving no padding.
        const size_t padding = c.lines < 1000 ? 1000 - c.lines : 0;
        if (!c.finalNewline) {
            vert += '\n';
            frag += '\n';
        }
        EXPECT_EQ(sourceInGL(shader.vertexShaderID), c.header + vert + std::string(padding, '\n'));
        EXPECT_EQ(sourceInGL(shader.fragmentShaderID), c.header + frag + std::string(padding, '\n'));
    }
    EXPECT_EQ(zt::GLHarness::takeErrors(), "");
}

TEST_F(ShaderTest, FragmentFileAloneLinksAFragmentOnlyProgram) {
    write("fragonly.frag", kColorFragment);
    bool ok = false;
    TamShader shader(base("fragonly"), ok);
    // The has flags are filled in by the constructor, before any link. The shader IDs further down
    // are checked after the draw, since it is the first enable() that creates the objects.
    EXPECT_TRUE(shader.hasFragment);
    EXPECT_FALSE(shader.hasVertex);
    EXPECT_FALSE(shader.hasGeometry);

    EXPECT_TRUE(zt::pixelNear(drawWith(shader, 0.2f, 0.4f, 0.6f, 1.0f), kShaded, 1));
    EXPECT_FALSE(shader.hasErrors);
    // With no vertex shader in the program, fixed-function vertex processing feeds the fragment
    // stage, so the ID stays 0 and the quad still arrives.
    EXPECT_EQ(shader.vertexShaderID, 0u);
    EXPECT_NE(shader.fragmentShaderID, 0u);
}

TEST_F(ShaderTest, BaseNameWithoutFilesNeverLinks) {
    bool ok = false;
    TamShader shader(base("nothing-here"), ok);
    // Missing files do not count as a construction failure: ok is true, and the untouched
    // loadVersion shows that nothing was loaded.
    EXPECT_TRUE(ok);
    EXPECT_EQ(shader.loadVersion, 0);
    EXPECT_FALSE(shader.hasVertex || shader.hasFragment || shader.hasGeometry);

    shader.enable();
    EXPECT_EQ(zt::GLHarness::currentProgram(), 0);
    EXPECT_EQ(shader.programID, 0u);
    // Querying or setting a uniform with program 0 raises a GL error, so the empty error list
    // shows that the setters do nothing on an unlinked shader.
    shader.setIntParameter("uInt", 1);
    shader.setFloat4Parameter("uColor", 1, 1, 1, 1);
    EXPECT_EQ(zt::GLHarness::takeErrors(), "");
    EXPECT_TRUE(zt::pixelNear(drawWith(shader, 1, 1, 1, 1), kFallback, 0));
}

TEST_F(ShaderTest, ReloadRelinksOnlyWhatChanged) {
    write("reload.vert", kPlainVertex);
    write("reload.frag", kColorFragment);
    bool ok = false;
    TamShader shader(base("reload"), ok);
    // This draw performs the first link. It is an ASSERT because the later comparisons with
    // firstProgram mean nothing unless a working program exists.
    ASSERT_TRUE(zt::pixelNear(drawWith(shader, 0.2f, 0.4f, 0.6f, 1.0f), kShaded, 1));
    const unsigned firstProgram = shader.programID;

    // Unchanged: nothing about changes, same program, no new link.
    size_t mark = logMark();
    // Change messages go to stdout, not to the log. Each capture has to be collected before the
    // next begins, as googletest allows one at a time. Searching for "hange" covers both "change"
    // and "Changes".
    testing::internal::CaptureStdout();
    shader.reload();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("hange"), std::string::npos) << out;
    shader.enable();
    shader.disable();
    EXPECT_EQ(shader.programID, firstProgram);
    // GL may hand out a freed program name again, so an equal programID alone does not prove that
    // no link took place; the missing log line does.
    EXPECT_EQ(logSince(mark).find("creating shader objects"), std::string::npos);

    // An edited file relinks at the next enable, not before.
    write("reload.frag", "uniform vec4 uColor;\nvoid main() {\n    gl_FragColor = uColor.bgra;\n}\n");
    testing::internal::CaptureStdout();
    shader.reload();
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("change detected in file " + base("reload.frag")), std::string::npos) << out;
    EXPECT_NE(out.find("Changes detected!"), std::string::npos) << out;
    EXPECT_EQ(out.find("change detected in file " + base("reload.vert")), std::string::npos) << out;
    // Differing versions mark a link as pending. The draw that follows calls enable(), which
    // carries it out; the bgra swizzle turns 51, 102, 153 into 153, 102, 51, so the old program
    // could not pass.
    EXPECT_NE(int(shader.linkedVersion), shader.loadVersion);
    EXPECT_TRUE(zt::pixelNear(drawWith(shader, 0.2f, 0.4f, 0.6f, 1.0f), {153, 102, 51, 255}, 1));

    // A define switched on and then off again: two relinks.
    mark = logMark();
    // Nothing in the fragment file refers to SWAP, so the pixels cannot show the change. The draws
    // serve only to trigger the link, and the evidence is the source held by GL and the count of
    // log lines since the mark.
    shader.defines["SWAP"] = true;
    shader.reload();
    drawWith(shader, 0, 0, 0, 0);
    EXPECT_NE(sourceInGL(shader.fragmentShaderID).find("#define SWAP 1\n"), std::string::npos);
    shader.defines["SWAP"] = false;
    shader.reload();
    drawWith(shader, 0, 0, 0, 0);
    EXPECT_EQ(sourceInGL(shader.fragmentShaderID).find("#define SWAP"), std::string::npos);
    EXPECT_EQ(countOf(logSince(mark), "creating shader objects"), 2u);
    EXPECT_EQ(zt::GLHarness::takeErrors(), "");
}

TEST_F(ShaderTest, WarningsAloneLeaveTheShaderUsable) {
    write("warn.vert", kPlainVertex);
    // In GLSL, "enable" for an unknown extension is only a warning, whereas "require" would be an
    // error. That yields a compile log with text in it from a shader that still works.
    write("warn.frag", std::string("#extension GL_ZONELS_no_such_extension : enable\n") + kColorFragment);
    bool ok = false;
    TamShader shader(base("warn"), ok);
    const size_t mark = logMark();
    EXPECT_TRUE(zt::pixelNear(drawWith(shader, 0.2f, 0.4f, 0.6f, 1.0f), kShaded, 1));
    EXPECT_FALSE(shader.hasErrors);
    const std::string log = logSince(mark);
    EXPECT_NE(log.find("WARN]  Fragment Program Compilation Log:"), std::string::npos) << log;
    EXPECT_NE(log.find("GL_ZONELS_no_such_extension"), std::string::npos) << log;
    EXPECT_EQ(log.find("Errors compiling"), std::string::npos) << log;
}

TEST_F(ShaderTest, FailedShadersStayInertAndSilent) {
    struct Case {
        const char* label;
        std::map<std::string, std::string> files;  // extension -> text
        std::vector<std::string> warnings;         // expected WARN lines (fragments)
    };
    // The cases fail at different points: a missing semicolon stops compilation, a function
    // declared but never defined compiles and fails at linking, and the geometry stage fails
    // during setup. The last text contains "bad2" because the counter below gives the third case
    // that name; inserting or reordering cases means changing it.
    const Case cases[] = {
        {"syntax error",
         {{".vert", kPlainVertex}, {".frag", "void main() {\n    gl_FragColor = vec4(1.0)\n}\n"}},
         {"Errors compiling ", "Fragment Program Compilation Log:"}},
        {"link error",
         {{".vert", kPlainVertex}, {".frag", "vec4 shade();\nvoid main() {\n    gl_FragColor = shade();\n}\n"}},
         {"Errors compiling ", "GLSL Program Compilation Log:"}},
        {"geometry stage",
         {{".vert", kPlainVertex}, {".frag", kColorFragment}, {".geom", "void main() {\n}\n"}},
         {"Unable to set up the geometry stage of " + std::string(mDir.file("bad2")) +
          " because no glProgramParameteri function is available"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string name = "bad" + std::to_string(n++);
        for (const auto& [extension, text] : c.files) write(name + extension, text);
        bool ok = false;
        TamShader shader(base(name), ok);
        // The mark follows construction because compiling and linking happen in enable(), so the
        // expected warnings come after this point. hasErrors is likewise meaningful only once
        // enable() has run.
        const size_t mark = logMark();

        shader.enable();
        EXPECT_TRUE(shader.hasErrors);
        EXPECT_EQ(zt::GLHarness::currentProgram(), 0);
        float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        // One call per setter type, made while the shader is inert: a single setter that still
        // reached GL with no program bound would show up in the error check below.
        shader.setIntParameter("uInt", 3);
        shader.setInt2Parameter("uInt2", 3, 4);
        shader.setFloatParameter("uFloat", 0.5f);
        shader.setFloat4Parameter("uColor", 1, 1, 1, 1);
        shader.setMatrixParameter("uMatrix", identity);
        shader.disable();
        EXPECT_EQ(zt::GLHarness::takeErrors(), "");

        const std::string log = logSince(mark);
        for (const std::string& line : c.warnings)
            EXPECT_NE(log.find("WARN]  " + line), std::string::npos) << line << "\n" << log;

        // The caller's fallback draws; a later enable does not try again.
        EXPECT_TRUE(zt::pixelNear(drawWith(shader, 1, 1, 1, 1), kFallback, 0));
        // The failed attempt must be remembered. Trying again at each enable() would recompile and
        // log on every draw, so a new mark isolates this call and no object creation may appear
        // after it.
        const size_t again = logMark();
        shader.enable();
        EXPECT_EQ(logSince(again).find("creating shader objects"), std::string::npos);
        shader.disable();
    }
}

TEST_F(ShaderTest, FixingTheFileAfterAFailureLinksAgain) {
    write("fix.frag", "void main() {\n    gl_FragColor = vec4(1.0)\n}\n");
    bool ok = false;
    TamShader shader(base("fix"), ok);
    shader.enable();
    ASSERT_TRUE(shader.hasErrors);
    // Reloading unchanged files keeps the failure. Only a reload that finds a change clears
    // hasErrors, and it does so before any link; the draw at the end then shows that the new text
    // really works.
    shader.reload();  // nothing changed: still failed
    EXPECT_TRUE(shader.hasErrors);

    write("fix.frag", kColorFragment);
    shader.reload();
    EXPECT_FALSE(shader.hasErrors);
    EXPECT_TRUE(zt::pixelNear(drawWith(shader, 0.2f, 0.4f, 0.6f, 1.0f), kShaded, 1));
}

TEST_F(ShaderTest, UniformSettersReachThePixels) {
    write("uniforms.vert", "uniform mat4 uMatrix;\nvoid main() {\n    gl_Position = uMatrix * gl_Vertex;\n}\n");
    // The integers are divided by 255 so that they appear directly as channel values, with uFloat
    // as alpha and uColor added on top. Setting one group to zero tests the other alone: the first
    // draw uses the integers and uFloat, the second only uColor.
    write("uniforms.frag",
          "uniform int uInt;\nuniform ivec2 uInt2;\nuniform float uFloat;\nuniform vec4 uColor;\n"
          "void main() {\n"
          "    gl_FragColor = vec4(float(uInt), float(uInt2.x), float(uInt2.y), 0.0) / 255.0\n"
          "                 + vec4(0.0, 0.0, 0.0, uFloat) + uColor;\n"
          "}\n");
    bool ok = false;
    TamShader shader(base("uniforms"), ok);

    // A quad over the lower left quarter; the matrix moves it.
    auto draw = [&](float* matrix, int i, int x, int y, float f, zt::Rgba8 color) {
        gl->clear(0, 0, 0, 0);
        shader.enable();
        shader.setMatrixParameter("uMatrix", matrix);
        shader.setIntParameter("uInt", i);
        shader.setInt2Parameter("uInt2", x, y);
        shader.setFloatParameter("uFloat", f);
        shader.setFloat4Parameter("uColor", color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f);
        // The quad spans -1 to 0 on both axes, so (16, 16) lies inside it and (48, 48) outside.
        // The translation by 1 maps that span to 0 to 1, which swaps the two results; a matrix
        // passed in the wrong order would not.
        zt::GLHarness::drawQuad(-1, -1, 0, 0);
        shader.disable();
    };
    float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float moveUpRight[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 1, 0, 1};  // column-major translation

    draw(identity, 51, 102, 153, 1.0f, {0, 0, 0, 0});
    EXPECT_TRUE(zt::pixelNear(gl->screenPixel(16, 16), {51, 102, 153, 255}, 1));
    EXPECT_TRUE(zt::pixelNear(gl->screenPixel(48, 48), {0, 0, 0, 0}, 0));

    draw(identity, 0, 0, 0, 0.0f, {10, 20, 30, 40});
    EXPECT_TRUE(zt::pixelNear(gl->screenPixel(16, 16), {10, 20, 30, 40}, 1));

    draw(moveUpRight, 51, 102, 153, 1.0f, {0, 0, 0, 0});
    EXPECT_TRUE(zt::pixelNear(gl->screenPixel(48, 48), {51, 102, 153, 255}, 1));
    EXPECT_TRUE(zt::pixelNear(gl->screenPixel(16, 16), {0, 0, 0, 0}, 0));
    EXPECT_EQ(zt::GLHarness::takeErrors(), "");
}

TEST_F(ShaderTest, HostileTextsAreBounded) {
    // A NUL ends a text: what follows it never reaches GL.
    write("nul.vert", kPlainVertex);
    // The explicit length is needed because building a string from a plain pointer would stop at
    // the leading NUL. The 36 bytes are that NUL, 34 characters and the literal's own terminator.
    write("nul.frag", std::string(kColorFragment) + std::string("\0garbage that would not compile (((", 36));
    bool ok = false;
    TamShader withNul(base("nul"), ok);
    EXPECT_TRUE(zt::pixelNear(drawWith(withNul, 0.2f, 0.4f, 0.6f, 1.0f), kShaded, 1));
    // No blank lines are expected here, unlike for other three-line files: the padding goes after
    // the file's text and is therefore cut off by the NUL as well.
    EXPECT_EQ(sourceInGL(withNul.fragmentShaderID), "#version 120\n" + std::string(kColorFragment));

    // At most 1024 texts reach a stage.
    write("many.frag", "// nothing\n");
    TamShader many(base("many"), ok);
    // The same path is listed 1030 times, six more than the limit. reload() still loads a source
    // for each entry, so the cut to 1024 has to happen when the texts are handed to GL.
    many.fragmentFiles.assign(1030, base("many.frag"));
    testing::internal::CaptureStdout();  // a change line per text
    many.reload();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(many.fragmentSources.size(), 1030u);
    testing::internal::CaptureStdout();
    many.enable();  // fails: every text has its own version line
    many.disable();
    testing::internal::GetCapturedStdout();
    GLint length = 0;
    // A shader object keeps its source even when compilation fails, so the length can be read
    // after the failed enable(). The added 1 is the terminating NUL, and the multiplication works
    // because the texts all come from one file.
    glGetShaderiv(many.fragmentShaderID, GL_SHADER_SOURCE_LENGTH, &length);
    EXPECT_EQ(size_t(length), 1024 * many.fragmentSources[0].size() + 1);
    // Errors are not checked in this part; the call discards any that are pending.
    zt::GLHarness::takeErrors();
}

}  // namespace
