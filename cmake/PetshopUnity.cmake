# One compile per source folder instead of one per file (the sanitize preset): at -O1 under the
# sanitizers most of a file's time is generating the same json, fmt and standard-library templates
# again, so compiling a subsystem's sources together halves the engine and game. The debug build
# stays one file at a time, so every source still has to compile on its own.
option(PETSHOP_UNITY "Compile the engine and game libraries one source folder at a time" OFF)

# File-local helpers of the same name in one folder cannot share a unit; these compile alone.
# A new "redefinition of" error in this build only wants its file added here.
set(PETSHOP_UNITY_ALONE
    engine/automation/AppCommands.cpp engine/automation/CheckCommands.cpp
    engine/automation/InputCommands.cpp engine/automation/StateCommands.cpp
    engine/automation/TimeCommands.cpp
    engine/nav/NavMeshSystem.cpp
    game/cosmetics/TextureSkinItem.cpp
    game/hud/UIManagerVideo.cpp
    game/progression/DayManager.cpp game/progression/ShopSignInteractable.cpp
    game/rewards/DailyRewardTile.cpp)

function(petshop_unity target)
  if(NOT PETSHOP_UNITY)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  get_target_property(sources ${target} SOURCES)
  foreach(source ${sources})
    file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${source})
    if(relative IN_LIST PETSHOP_UNITY_ALONE)
      continue()
    endif()
    get_filename_component(folder ${relative} DIRECTORY)
    string(REPLACE "/" "_" group ${folder})
    set_source_files_properties(${source} PROPERTIES UNITY_GROUP ${group})
  endforeach()
endfunction()
