/*
 * Turns a pair of GLSL sources into one linked program and feeds its uniforms. Build compiles both
 * stages through Compile, ties the vertex inputs to fixed locations, links, and stores the program
 * only once the link has succeeded. Setting by name goes through Location, which asks the driver
 * once per name and then answers from a map; setting by location goes straight to GL. Both write
 * to whichever program is current, so Use has to come first.
 */
#include "engine/render/Shader.h"

#include <vector>

#include <glm/gtc/type_ptr.hpp>

#include "engine/render/GL.h"

namespace engine::render {

namespace {
// Returns 0 on failure, with the driver's message in log behind the stage's name; on success log
// is left as it was.
GLuint Compile(GLenum kind, const char* src, std::string& log) {
    GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        GLint len = 0;
        glGetShaderiv(s, GL_INFO_LOG_LENGTH, &len);
        // A driver may report a length of 0; one zeroed byte still reads as an empty C string.
        std::vector<char> buf(static_cast<std::size_t>(std::max(len, 1)));
        glGetShaderInfoLog(s, len, nullptr, buf.data());
        log = std::string(kind == GL_VERTEX_SHADER ? "vertex: " : "fragment: ") + buf.data();
        glDeleteShader(s);
        return 0;
    }
    return s;
}
}  // namespace

Shader::~Shader() { Release(); }

// Locations hold for one linked program, so the map is emptied along with it. A second call finds
// program_ at 0 and deletes nothing.
void Shader::Release() {
    if (program_) glDeleteProgram(program_);
    program_ = 0;
    locations_.clear();
}

bool Shader::Build(const std::string& name, const char* vs, const char* fs, std::string* error) {
    // The old program goes first, so after a failed build valid() is false and no earlier program
    // lingers.
    Release();
    name_ = name;
    std::string log;
    GLuint v = Compile(GL_VERTEX_SHADER, vs, log);
    // A failed vertex stage skips the fragment stage, so log keeps the vertex error.
    GLuint f = v ? Compile(GL_FRAGMENT_SHADER, fs, log) : 0;
    if (!v || !f) {
        if (v) glDeleteShader(v);
        if (error) *error = name + ": " + log;
        return false;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    // Bindings take effect at link time, so they must precede glLinkProgram. Names a shader lacks
    // are ignored, which lets one list serve different programs.
    glBindAttribLocation(p, 0, "aPosition");
    glBindAttribLocation(p, 1, "aNormal");
    glBindAttribLocation(p, 2, "aUV");
    glBindAttribLocation(p, 3, "aColor");
    // Instanced programs: a mat4 takes four locations.
    glBindAttribLocation(p, 4, "aModel");
    // aModel fills 4 to 7, so 8 is the next free location.
    glBindAttribLocation(p, 8, "aTint");
    glLinkProgram(p);
    // Both are still attached, so this only marks them; they are freed when the program is
    // deleted.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        GLint len = 0;
        glGetProgramiv(p, GL_INFO_LOG_LENGTH, &len);
        std::vector<char> buf(static_cast<std::size_t>(std::max(len, 1)));
        glGetProgramInfoLog(p, len, nullptr, buf.data());
        if (error) *error = name + ": link: " + buf.data();
        glDeleteProgram(p);
        return false;
    }
    program_ = p;
    return true;
}

void Shader::Use() const { glUseProgram(program_); }

// A name the program does not use gives -1, which is cached too; glUniform ignores -1, so setting
// it does nothing.
int Shader::Location(const std::string& u) {
    auto it = locations_.find(u);
    if (it != locations_.end()) return it->second;
    int loc = glGetUniformLocation(program_, u.c_str());
    locations_.emplace(u, loc);
    return loc;
}

void Shader::Set(int l, int v) { glUniform1i(l, v); }
void Shader::Set(int l, float v) { glUniform1f(l, v); }
void Shader::Set(int l, const glm::vec2& v) { glUniform2fv(l, 1, glm::value_ptr(v)); }
void Shader::Set(int l, const glm::vec3& v) { glUniform3fv(l, 1, glm::value_ptr(v)); }
void Shader::Set(int l, const glm::vec4& v) { glUniform4fv(l, 1, glm::value_ptr(v)); }
void Shader::Set(int l, const glm::mat3& v) { glUniformMatrix3fv(l, 1, GL_FALSE, glm::value_ptr(v)); }
void Shader::Set(int l, const glm::mat4& v) { glUniformMatrix4fv(l, 1, GL_FALSE, glm::value_ptr(v)); }
void Shader::Set(const std::string& u, int v) { Set(Location(u), v); }
void Shader::Set(const std::string& u, float v) { Set(Location(u), v); }
void Shader::Set(const std::string& u, const glm::vec2& v) { Set(Location(u), v); }
void Shader::Set(const std::string& u, const glm::vec3& v) { Set(Location(u), v); }
void Shader::Set(const std::string& u, const glm::vec4& v) { Set(Location(u), v); }
void Shader::Set(const std::string& u, const glm::mat3& v) { Set(Location(u), v); }
void Shader::Set(const std::string& u, const glm::mat4& v) { Set(Location(u), v); }
// n counts vectors, not floats, and v must point to that many in a row.
void Shader::SetArray(const std::string& u, const glm::vec3* v, int n) { glUniform3fv(Location(u), n, glm::value_ptr(v[0])); }
void Shader::SetArray(const std::string& u, const float* v, int n) { glUniform1fv(Location(u), n, v); }
void Shader::SetArray(const std::string& u, const glm::vec2* v, int n) { glUniform2fv(Location(u), n, glm::value_ptr(v[0])); }

}  // namespace engine::render
