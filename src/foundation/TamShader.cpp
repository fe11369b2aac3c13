/*
 * Builds a GLSL program from up to three stage files and switches it on and off. reload() reads
 * the files without any GL call and raises loadVersion when a text changed; enable() sees that
 * linkedVersion differs and runs glInit(), which compiles and links. So reading needs no context,
 * while enable() does. hasErrors is shared: glInit() and its helpers set it, a reload with changes
 * clears it, and while it is set enable() does not bind the program and the setters do nothing.
 * Uniforms go to the program in use, so set them after enable().
 */
#include "foundation/GLIncludes.h"

#include "foundation/TamShader.h"

#include "foundation/Loggin.h"
#include "foundation/UtilGL.h"
#include "foundation/UtilStrings.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

constexpr size_t kPaddedLineCount = 1000;   // shorter files are padded with empty lines
constexpr size_t kMaxTextsPerStage = 1024;  // texts handed to GL per stage
constexpr GLsizei kInfoLogLimit = 1024;     // characters read of an info log
constexpr size_t kLogWorthShowing = 25;     // shorter logs carry no message

// Once-only flags of the entry-point reports (process-wide).
bool gReportedLinkFunctions = false;
bool gReportedUseFunction = false;

const char* existsText(const void* pointer) { return pointer ? "exists" : "does not exist!"; }

void reportFunction(const char* name, const void* pointer) {
    Loggin::instance()(LogLevel::Info, "Function %s %s \n", name, existsText(pointer));
}

// The name of the first GL 2.0 entry point the shader code needs that this GL lacks, or null.
const char* missingGLSLEntryPoint() {
    struct Entry {
        const char* name;
        const void* pointer;
    };
    // glLinkProgram is not in the table, because glInit() chooses between it and its ARB form
    // itself. The others have no substitute here, so one null pointer is enough to give up.
    const Entry entries[] = {
        {"glCreateShader", reinterpret_cast<const void*>(glCreateShader)},
        {"glShaderSource", reinterpret_cast<const void*>(glShaderSource)},
        {"glCompileShader", reinterpret_cast<const void*>(glCompileShader)},
        {"glGetShaderiv", reinterpret_cast<const void*>(glGetShaderiv)},
        {"glGetShaderInfoLog", reinterpret_cast<const void*>(glGetShaderInfoLog)},
        {"glDeleteShader", reinterpret_cast<const void*>(glDeleteShader)},
        {"glCreateProgram", reinterpret_cast<const void*>(glCreateProgram)},
        {"glAttachShader", reinterpret_cast<const void*>(glAttachShader)},
        {"glGetProgramiv", reinterpret_cast<const void*>(glGetProgramiv)},
        {"glGetProgramInfoLog", reinterpret_cast<const void*>(glGetProgramInfoLog)},
        {"glDeleteProgram", reinterpret_cast<const void*>(glDeleteProgram)},
        {"glUseProgram", reinterpret_cast<const void*>(glUseProgram)},
    };
    for (const Entry& entry : entries)
        if (!entry.pointer) return entry.name;
    return nullptr;
}

std::string shaderInfoLog(GLuint shader) {
    // One element more than the limit, filled with zeros, so the text is terminated whatever the
    // driver writes.
    char buffer[kInfoLogLimit + 1] = {};
    GLsizei length = 0;
    glGetShaderInfoLog(shader, kInfoLogLimit, &length, buffer);
    // A negative length would become a huge size_t and an oversized one would read past the
    // buffer, so it is held within 0 to 1024.
    length = std::clamp<GLsizei>(length, 0, kInfoLogLimit);
    return std::string(buffer, size_t(length)).c_str();  // stop at a NUL inside the log
}

std::string programInfoLog(GLuint program) {
    char buffer[kInfoLogLimit + 1] = {};
    GLsizei length = 0;
    glGetProgramInfoLog(program, kInfoLogLimit, &length, buffer);
    length = std::clamp<GLsizei>(length, 0, kInfoLogLimit);
    return std::string(buffer, size_t(length)).c_str();
}

void handSources(GLuint shader, const std::vector<std::string>& sources) {
    std::vector<const GLchar*> texts;
    // Texts beyond the first 1024 of a stage are not handed over.
    const size_t count = std::min(sources.size(), kMaxTextsPerStage);
    // The pointers refer to strings owned by sources. GL copies the text during glShaderSource, so
    // neither the array nor the strings have to outlive the call.
    texts.reserve(count);
    for (size_t i = 0; i < count; ++i) texts.push_back(sources[i].c_str());
    // No lengths: each text ends at its first NUL, which c_str() guarantees is inside it.
    glShaderSource(shader, GLsizei(count), texts.data(), nullptr);
}

}  // namespace

TamShader::TamShader(std::string baseNameIn, bool& ok) : baseName(std::move(baseNameIn)) {
    // ok is true whether or not the files exist; a stage without a file shows up as a false
    // hasVertex, hasFragment or hasGeometry.
    ok = true;
    vertexFiles.push_back(baseName + ".vert");
    fragmentFiles.push_back(baseName + ".frag");
    geometryFiles.push_back(baseName + ".geom");
    reload();
    // Read in step 8 of glInit(), so a change takes effect at the next link and not on a program
    // that is already linked.
    geometryOutputMode = 5;
}

std::string TamShader::loadFile(const std::string& path, bool& found) {
    std::error_code ec;
    std::ifstream in;
    // On some platforms a directory opens as a stream and then yields nothing, so it is ruled out
    // first. The error_code form keeps a failed query from throwing.
    if (!std::filesystem::is_directory(path, ec)) in.open(path);
    if (!in.is_open()) {
        Loggin::instance()(LogLevel::Info, "unable to load file %s\n", path.c_str());
        found = false;
        // The caller has to go by found: this text is a placeholder and is not meant as shader
        // source.
        return "empty";
    }
    found = true;
    std::string text;
    std::string line;
    size_t lines = 0;
    while (std::getline(in, line)) {
        // getline drops the line end, so it is added back; a last line without one gets one as
        // well.
        text += line;
        text += '\n';
        ++lines;
    }
    // A file of 3 lines receives 997 empty ones; one of 1000 lines or more is left as it is.
    for (; lines < kPaddedLineCount; ++lines) text += '\n';
    return text;
}

bool TamShader::loadAndCheckForChanges(const std::vector<std::string>& files, std::vector<std::string>& sources) {
    bool changed = false;
    // slot counts the files that were found, not the position in files. With one file per stage,
    // deleting it leaves the old text in slot 0, and the stage goes on using it.
    size_t slot = 0;
    for (const std::string& file : files) {
        bool found = false;
        std::string text = loadFile(file, found);
        if (!found) continue;  // takes no slot; an old text stays where it is

        // Defines in descending name order, behind the version line.
        std::string header;
        for (const auto& [name, on] : defines)
            if (on) header = "#define " + name + " 1\n" + header;
        text = "#version 120\n" + header + text;

        // slot is at most sources.size(), because it grows by one per stored text; push_back
        // therefore lands exactly at slot.
        if (slot >= sources.size()) {
            sources.push_back(std::move(text));
            std::printf("change detected in file %s\n", file.c_str());
            changed = true;
        } else if (sources[slot] != text) {
            sources[slot] = std::move(text);
            std::printf("change detected in file %s\n", file.c_str());
            changed = true;
        }
        ++slot;
    }
    return changed;
}

void TamShader::reload() {
    Loggin::instance()(LogLevel::Echo, "Reloading %s shader\n", baseName.c_str());
    // Three separate calls, since joining them with || would stop at the first change and leave
    // the other stages unread.
    const bool vertexChanged = loadAndCheckForChanges(vertexFiles, vertexSources);
    const bool fragmentChanged = loadAndCheckForChanges(fragmentFiles, fragmentSources);
    const bool geometryChanged = loadAndCheckForChanges(geometryFiles, geometrySources);
    // The flags follow the stored texts, not the files of this reading, so a stage whose file has
    // vanished still counts as present.
    hasVertex = !vertexSources.empty();
    hasFragment = !fragmentSources.empty();
    hasGeometry = !geometrySources.empty();
    if (vertexChanged || fragmentChanged || geometryChanged) {
        if (loadVersion != 0) std::printf("Changes detected!\n");
        // This alone makes the next enable() link again. Without a change the number stays, and so
        // does hasErrors, so a broken shader is not retried until its text differs.
        ++loadVersion;
        hasErrors = false;
    }
    std::fflush(stdout);
}

// Needs the owning context to be current. GL puts off deleting a program that is in use until it
// is no longer current, and attached shaders until they are detached.
void TamShader::releaseGLObjects() {
    if (programID) glDeleteProgram(programID);
    if (vertexShaderID) glDeleteShader(vertexShaderID);
    if (fragmentShaderID) glDeleteShader(fragmentShaderID);
    if (geometryShaderID) glDeleteShader(geometryShaderID);
    // Zeroed names make a second call harmless and let acceptsUniforms() refuse until a new
    // program exists.
    programID = vertexShaderID = fragmentShaderID = geometryShaderID = 0;
}

void TamShader::compileStage(unsigned shader, const char* stageLabel) {
    Loggin& log = Loggin::instance();
    glCompileShader(shader);
    const std::string info = shaderInfoLog(shader);
    GLint status = GL_TRUE;  // a query that answers nothing counts as success
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    // The log can fail a stage even when the status flag reports success, but only from 25
    // characters on; shorter logs are not searched.
    const bool errorText = info.size() >= kLogWorthShowing && Util::CIFind(info, "Error:") != std::string::npos;
    const bool failed = status == GL_FALSE || errorText;
    if (failed) {
        log(LogLevel::Warn, "Errors compiling %s: (status flag:  %i)\n", baseName.c_str(), int(status));
        // Set here but not cleared on success, so one failed stage marks the whole shader,
        // whatever the later stages do.
        hasErrors = true;
    }
    // After a failure even a 10-character log is printed; after a success it would be left out as
    // too short.
    if (failed ? !info.empty() : info.size() >= kLogWorthShowing)
        log(LogLevel::Warn, "%s Program Compilation Log:\n%s\n", stageLabel, info.c_str());
}

void TamShader::checkLinkResult() {
    Loggin& log = Loggin::instance();
    GLint status = GL_TRUE;
    glGetProgramiv(programID, GL_LINK_STATUS, &status);
    const std::string info = programInfoLog(programID);
    // Same rule as in compileStage(): the flag or the text "Error:" in a long enough log means
    // failure. The position is kept for the message below.
    const size_t errorAt = info.size() >= kLogWorthShowing ? Util::CIFind(info, "Error:") : std::string::npos;
    if (errorAt != std::string::npos) log(LogLevel::Warn, "error loc:  %i\n", int(errorAt));
    const bool failed = status == GL_FALSE || errorAt != std::string::npos;
    if (failed) {
        log(LogLevel::Warn, "Errors compiling %s:\n", baseName.c_str());
        hasErrors = true;
    }
    if (failed ? !info.empty() : info.size() >= kLogWorthShowing)
        log(LogLevel::Warn, "GLSL Program Compilation Log:\n%s\n", info.c_str());
}

void TamShader::glInit() {
    Loggin& log = Loggin::instance();

    // 1. No GLSL: the link stays due, so every enable asks again.
    if (!TamShaderator::instance().init()) {
        const GLubyte* version = glGetString(GL_VERSION);
        log(LogLevel::Error, "Shader objects are unsupported on this computer!\n(OpenGL Version:  %s\n",
            version ? reinterpret_cast<const char*>(version) : "unknown");
        hasErrors = true;
        return;
    }

    // 2-3. Entry points.
    Util::initGLEW();
    // Cleared once for the new attempt; the steps below only ever set it, so an early failure
    // survives to the end.
    hasErrors = false;
    log(LogLevel::Info, "creating shader objects... [vert:  %i  frag:  %i   geom:  %i\n", int(hasVertex),
        int(hasFragment), int(hasGeometry));
    if (!gReportedLinkFunctions) {
        gReportedLinkFunctions = true;
        reportFunction("glCreateShaderObjectARB", reinterpret_cast<const void*>(glCreateShaderObjectARB));
        reportFunction("glShaderSourceARB", reinterpret_cast<const void*>(glShaderSourceARB));
        reportFunction("glCompileShaderARB", reinterpret_cast<const void*>(glCompileShaderARB));
        reportFunction("glGetInfoLogARB", reinterpret_cast<const void*>(glGetInfoLogARB));
        reportFunction("glAttachObjectARB", reinterpret_cast<const void*>(glAttachObjectARB));
        reportFunction("glLinkProgramARB", reinterpret_cast<const void*>(glLinkProgramARB));
        reportFunction("glShaderSource", reinterpret_cast<const void*>(glShaderSource));
        reportFunction("glCompileShader", reinterpret_cast<const void*>(glCompileShader));
        reportFunction("glLinkProgram", reinterpret_cast<const void*>(glLinkProgram));
    }
    if (const char* missing = missingGLSLEntryPoint()) {
        log(LogLevel::Warn, "Unable to build the %s shader because no %s function is available\n", baseName.c_str(),
            missing);
        hasErrors = true;
        // Recording the version although nothing was linked stops enable() from repeating this
        // attempt on each call. The next one comes after a reload that finds a change.
        linkedVersion = unsigned(loadVersion);
        return;
    }
    log(LogLevel::Info, "Init shader:  line %i\n", 1);

    // 4. Fresh objects; those of the previous link go.
    releaseGLObjects();
    if (hasVertex) vertexShaderID = glCreateShader(GL_VERTEX_SHADER);
    if (hasFragment) fragmentShaderID = glCreateShader(GL_FRAGMENT_SHADER);
    if (hasGeometry) geometryShaderID = glCreateShader(GL_GEOMETRY_SHADER_EXT);
    programID = glCreateProgram();
    if ((hasVertex && !vertexShaderID) || (hasFragment && !fragmentShaderID) || (hasGeometry && !geometryShaderID) ||
        !programID) {
        // A stage this GL cannot make (no geometry shaders, say) must not be dropped silently.
        log(LogLevel::Warn, "Unable to create the shader objects of %s\n", baseName.c_str());
        // The build goes on regardless, so the logs of the remaining stages still appear; the flag
        // keeps the program from being enabled.
        hasErrors = true;
    }
    log(LogLevel::Info, "Init shader:  line %i\n", 2);

    // 5. Sources.
    if (vertexShaderID) handSources(vertexShaderID, vertexSources);
    if (fragmentShaderID) handSources(fragmentShaderID, fragmentSources);
    if (geometryShaderID) handSources(geometryShaderID, geometrySources);
    log(LogLevel::Info, "Init shader:  line %i\n", 3);

    // 6. Compile.
    if (vertexShaderID) compileStage(vertexShaderID, "Vertex");
    if (fragmentShaderID) compileStage(fragmentShaderID, "Fragment");
    if (geometryShaderID) compileStage(geometryShaderID, "Geometry");
    log(LogLevel::Info, "Init shader:  line %i\n", 4);

    // 7. Attach.
    int step = 5;
    // step only numbers the log lines. With a vertex and a fragment stage they take 5 and 6, the
    // link is announced as 7 and reported done as 8.
    if (vertexShaderID) {
        glAttachShader(programID, vertexShaderID);
        log(LogLevel::Info, "Init shader  Attach Vertex Program %i:  line %i\n", int(vertexShaderID), step++);
    }
    if (fragmentShaderID) {
        glAttachShader(programID, fragmentShaderID);
        log(LogLevel::Info, "Init shader  Attach Fragment Program %i:  line %i\n", int(fragmentShaderID), step++);
    }
    if (geometryShaderID) {
        glAttachShader(programID, geometryShaderID);
        log(LogLevel::Info, "Init shader  Attach Geometry Program %i:  line %i\n", int(geometryShaderID), step++);
    }
    // With no stage at all the link is still attempted, but the shader counts as failed whatever
    // the result is.
    if (!hasVertex && !hasFragment && !hasGeometry) hasErrors = true;

    // 8. Geometry stage parameters. Without the entry point (Mesa has neither form) the link fails
    // here and stays failed until a reload finds a change.
    if (geometryShaderID) {
        PFNGLPROGRAMPARAMETERIEXTPROC programParameteri =
            glProgramParameteriEXT ? glProgramParameteriEXT : glProgramParameteriARB;
        if (!programParameteri) {
            log(LogLevel::Warn,
                "Unable to set up the geometry stage of %s because no glProgramParameteri function is available\n",
                baseName.c_str());
            hasErrors = true;
            linkedVersion = unsigned(loadVersion);
            CHECK_GL_ERRORS();
            return;
        }
        // These parameters take effect at link time, so they have to be set before the link below.
        // Each input point may produce at most 1024 vertices.
        programParameteri(programID, GL_GEOMETRY_INPUT_TYPE_EXT, GL_POINTS);
        programParameteri(programID, GL_GEOMETRY_OUTPUT_TYPE_EXT, GLint(geometryOutputMode));
        programParameteri(programID, GL_GEOMETRY_VERTICES_OUT_EXT, 1024);
    }

    // 9. Link.
    log(LogLevel::Info, "Init shader:  line %i about to link program ID:  %i\n", step++, int(programID));
    if (glLinkProgram) {
        log(LogLevel::Info, "Linking with glLinkProgram\n");
        glLinkProgram(programID);
    } else if (glLinkProgramARB) {
        log(LogLevel::Info, "Linking with glLinkProgramARB\n");
        glLinkProgramARB(programID);
    } else {
        log(LogLevel::Info, "Unable to link program because no glLinkProgram function is available\n");
        // Unlike the earlier exits that record linkedVersion, this one leaves it alone, so the
        // next enable() runs glInit() again.
        hasErrors = true;
        return;
    }
    log(LogLevel::Info, "Init shader:  Linked program  line %i\n", step++);

    // 10-11. Result.
    linkedVersion = unsigned(loadVersion);
    CHECK_GL_ERRORS();
    checkLinkResult();
}

void TamShader::enable() {
    CHECK_GL_ERRORS();
    // Taken before glInit(), which normally makes the two versions equal. Kept afterwards, it
    // limits the trace lines below to the call that linked.
    const bool linkDue = int(linkedVersion) != loadVersion;
    if (linkDue) glInit();
    // Nothing is bound on failure, and whatever program was in use before stays in use.
    if (hasErrors) return;
    if (!Util::initGLEW() || !glUseProgram) return;
    if (!gReportedUseFunction) {
        gReportedUseFunction = true;
        reportFunction("glUseProgramObjectARB", reinterpret_cast<const void*>(glUseProgramObjectARB));
    }
    if (linkDue) Loggin::instance()(LogLevel::Info, "Enable shader:  line %i\n", 1);
    glUseProgram(programID);
    if (linkDue) Loggin::instance()(LogLevel::Info, "Enable shader:  line %i\n", 2);
    CHECK_GL_ERRORS();
}

void TamShader::disable() {
    // Unbinds altogether and does not bring back a program that was in use before enable(), so
    // nested shaders have to be enabled again by their users.
    if (Util::initGLEW() && glUseProgram) glUseProgram(0);
}

// Common gate of the setters. They test their own glUniform function in addition, since its
// pointer can be null independently of these conditions.
bool TamShader::acceptsUniforms(const char* name) const {
    return !hasErrors && programID != 0 && name != nullptr && glGetUniformLocation != nullptr;
}

void TamShader::setIntParameter(const char* name, int value) {
    if (!acceptsUniforms(name) || !glUniform1i) return;
    // The location is looked up on each call, so it stays right after a relink. An unknown or
    // unused name gives -1, which GL ignores silently. Values live in the program object and
    // glInit() makes a new one, so they have to be set again after a relink.
    glUniform1i(glGetUniformLocation(programID, name), value);
}

void TamShader::setInt2Parameter(const char* name, int x, int y) {
    if (!acceptsUniforms(name) || !glUniform2i) return;
    glUniform2i(glGetUniformLocation(programID, name), x, y);
}

void TamShader::setFloatParameter(const char* name, float value) {
    if (!acceptsUniforms(name) || !glUniform1f) return;
    glUniform1f(glGetUniformLocation(programID, name), value);
}

void TamShader::setFloat4Parameter(const char* name, float x, float y, float z, float w) {
    if (!acceptsUniforms(name) || !glUniform4f) return;
    glUniform4f(glGetUniformLocation(programID, name), x, y, z, w);
}

void TamShader::setMatrixParameter(const char* name, float* matrix) {
    if (!matrix || !acceptsUniforms(name) || !glUniformMatrix4fv) return;
    // matrix must point to 16 floats. GL_FALSE means that they are taken column by column, so a
    // translation sits in elements 12 to 14.
    glUniformMatrix4fv(glGetUniformLocation(programID, name), 1, GL_FALSE, matrix);
}

TamShaderator& TamShaderator::instance() {
    static TamShaderator shaderator;
    return shaderator;
}

bool TamShaderator::init() {
    // Both extensions are asked for before either is judged, so a system lacking both gets both
    // messages. The answer is not reused: each call queries again and overwrites supported.
    const bool objects = Util::hasGLExtension("GL_ARB_shader_objects");
    const bool language = Util::hasGLExtension("GL_ARB_shading_language_100");
    if (!objects) std::printf("GL_ARB_shader_objects extension not supported!\n");
    if (!language) std::printf("GL_ARB_shading_language_100 extension not supported!\n");
    supported = objects && language;
    return supported;
}
