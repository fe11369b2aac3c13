#pragma once
// TamShader: one GLSL program built from a base name ("<base>.vert", "<base>.frag" and
// "<base>.geom", each stage optional). It watches its own sources: reload() re-reads them and a
// change (of a file or of the named defines) makes the next enable() compile and link again.
// A shader that fails to build, or a GL without GLSL, leaves the object inert: enable() and the
// uniform setters do nothing, and the caller draws on without it.
//
// GL work (enable, disable, setters) needs the context current in which the program is used.
// This header pulls in no GL header.

#include <map>
#include <string>
#include <vector>

class TamShader {
public:
    // Loads the sources; no GL call is made (linking waits for the first enable). ok is always
    // set to true.
    TamShader(std::string baseName, bool& ok);

    // Re-reads every stage's files; a changed final text makes the next enable link again.
    void reload();
    // Links first when the sources changed since the last link, then (unless the shader failed)
    // makes the program current.
    void enable();
    // Makes no program current, whatever the state.
    void disable();

    // Uniform setters: look the uniform up by name in this program and set it on the program
    // that is current, so call them between enable() and disable(). They do nothing while the
    // shader has errors or has never linked.
    void setIntParameter(const char* name, int value);
    void setInt2Parameter(const char* name, int x, int y);
    void setFloatParameter(const char* name, float value);
    void setFloat4Parameter(const char* name, float x, float y, float z, float w);
    // 16 floats, column-major, not transposed.
    void setMatrixParameter(const char* name, float* matrix);

    // One file's text, line by line, padded with empty lines to 1000 lines. found reports
    // whether the file could be read; when not, the text is "empty".
    std::string loadFile(const std::string& path, bool& found);
    // Loads one stage's files into its final texts (version and define lines in front).
    // Returns whether any final text changed.
    bool loadAndCheckForChanges(const std::vector<std::string>& files, std::vector<std::string>& sources);
    // Compiles and links the program from the final texts (run by enable when due).
    void glInit();

    std::string baseName;
    unsigned programID = 0;
    unsigned vertexShaderID = 0;
    unsigned fragmentShaderID = 0;
    unsigned geometryShaderID = 0;
    unsigned linkedVersion = 0;
    bool hasErrors = false;
    unsigned geometryOutputMode = 5;  // GL_TRIANGLE_STRIP
    std::vector<std::string> fragmentFiles;
    std::vector<std::string> fragmentSources;
    std::vector<std::string> vertexFiles;
    std::vector<std::string> vertexSources;
    std::vector<std::string> geometryFiles;
    std::vector<std::string> geometrySources;
    bool hasFragment = false;
    bool hasVertex = false;
    bool hasGeometry = false;
    // Every name mapped to true becomes "#define <name> 1" in front of every stage.
    std::map<std::string, bool> defines;
    int loadVersion = 0;

private:
    // Compiles one stage and reads its status and log; sets hasErrors on failure.
    void compileStage(unsigned shader, const char* stageLabel);
    // Reads the program's status and log after linking; sets hasErrors on failure.
    void checkLinkResult();
    // Deletes the shader and program objects of the previous link.
    void releaseGLObjects();
    // The program can take uniforms: linked without errors and the GL entry points exist.
    bool acceptsUniforms(const char* name) const;
};

// Answers whether the GL implementation offers GLSL. Made on first use; lives until the end.
class TamShaderator {
public:
    static TamShaderator& instance();

    // True when the extension string names both GL_ARB_shader_objects and
    // GL_ARB_shading_language_100; prints a line for each one missing. Needs a current context.
    bool init();

    bool supported = false;

private:
    TamShaderator() = default;
};
