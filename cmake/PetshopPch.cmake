# Precompiled headers: nearly every source reaches nlohmann/json, glm and <filesystem> through the
# reflection and scene headers, and parsing them again in each file was a good part of a build.
# The engine compiles the header once and the targets built with its flags reuse it; a target with
# other flags (the app and the tests beside fuzz-instrumented libraries) needs a header of its own.
set(PETSHOP_PCH_HEADERS
    <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstring> <deque> <filesystem>
    <fstream> <functional> <map> <memory> <mutex> <optional> <set> <sstream> <string>
    <string_view> <unordered_map> <utility> <vector>
    <nlohmann/json.hpp> <glm/glm.hpp> <glm/gtc/quaternion.hpp> <glm/gtc/matrix_transform.hpp>
    <fmt/format.h> <spdlog/spdlog.h>)

function(petshop_pch_owner target)
  if(PETSHOP_PCH)
    target_precompile_headers(${target} PRIVATE ${PETSHOP_PCH_HEADERS})
  endif()
endfunction()

# petshop_pch_reuse(target [from]): from defaults to the engine.
function(petshop_pch_reuse target)
  set(from engine)
  if(ARGC GREATER 1)
    set(from ${ARGV1})
  endif()
  if(PETSHOP_PCH)
    target_precompile_headers(${target} REUSE_FROM ${from})
  endif()
endfunction()
