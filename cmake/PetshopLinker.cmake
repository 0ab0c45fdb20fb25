# LLVM's linker when it is there: a debug link of the game or the unit tests takes about two seconds
# with it against ten or more with the default one, and every test build links several such.
# PETSHOP_LINKER=default keeps the compiler's own choice.
set(PETSHOP_LINKER "lld" CACHE STRING "Linker to use when the compiler accepts it (lld, mold, gold or default)")
if(NOT PETSHOP_LINKER STREQUAL "default")
  include(CheckLinkerFlag)
  check_linker_flag(CXX "-fuse-ld=${PETSHOP_LINKER}" PETSHOP_HAS_LINKER_${PETSHOP_LINKER})
  if(PETSHOP_HAS_LINKER_${PETSHOP_LINKER})
    add_link_options("-fuse-ld=${PETSHOP_LINKER}")
  else()
    message(STATUS "linker ${PETSHOP_LINKER} not usable here; the default linker links")
  endif()
endif()
