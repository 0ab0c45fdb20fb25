#pragma once
#include <string>
#include <unordered_map>

#include <glm/glm.hpp>

namespace engine::render {

// A linked GLSL 330 core program with cached uniform locations. Needs a current GL context.
class Shader {
public:
    Shader() = default;
    ~Shader();
    Shader(const Shader&) = delete;
    Shader& operator=(const Shader&) = delete;

    // Compiles and links; on failure returns false with the driver's log in error.
    bool Build(const std::string& name, const char* vertexSource, const char* fragmentSource, std::string* error);
    void Release();
    bool valid() const { return program_ != 0; }
    unsigned id() const { return program_; }
    void Use() const;

    int Location(const std::string& uniform);
    void Set(const std::string& u, int v);
    void Set(const std::string& u, float v);
    void Set(const std::string& u, const glm::vec2& v);
    void Set(const std::string& u, const glm::vec3& v);
    void Set(const std::string& u, const glm::vec4& v);
    void Set(const std::string& u, const glm::mat3& v);
    void Set(const std::string& u, const glm::mat4& v);
    void SetArray(const std::string& u, const glm::vec3* v, int count);
    void SetArray(const std::string& u, const float* v, int count);
    void SetArray(const std::string& u, const glm::vec2* v, int count);
    // By location, for uniforms set on every draw.
    static void Set(int location, int v);
    static void Set(int location, float v);
    static void Set(int location, const glm::vec2& v);
    static void Set(int location, const glm::vec3& v);
    static void Set(int location, const glm::vec4& v);
    static void Set(int location, const glm::mat3& v);
    static void Set(int location, const glm::mat4& v);

private:
    unsigned program_ = 0;
    std::string name_;
    std::unordered_map<std::string, int> locations_;
};

}  // namespace engine::render
