# Build helpers shared by every folder.
#
# Every subsystem and platform backend is an OBJECT library ("module"). Readers file
# themselves from static initialisers, and a linker drops archive members nothing
# references, so executables never link modules as static archives: vx_link_modules()
# adds the objects of a module and of every module it depends on, directly.

add_library(vx_options INTERFACE)
target_include_directories(vx_options INTERFACE ${PROJECT_SOURCE_DIR})
target_compile_options(vx_options INTERFACE
  -Wall -Wextra -Wno-unused-parameter
  # Designated initializers name only the fields a case sets; the rest keep their defaults.
  -Wno-missing-field-initializers
  # Results are quoted to the last single-precision bit: no contraction into FMA,
  # no fast-math reassociation.
  -ffp-contract=off -fno-fast-math)
if(VX_WERROR)
  target_compile_options(vx_options INTERFACE -Werror)
endif()
if(VX_SANITIZE)
  target_compile_options(vx_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  # The sanitizers' records of every checked site are held in relocations, most of them
  # relative: packed, a test binary of 260 MB takes 170.
  target_link_options(vx_options INTERFACE -fsanitize=address,undefined LINKER:-z,pack-relative-relocs)
endif()
# Linked programs keep their debug information compressed (debuggers and the sanitizers'
# symbolizers read it so): a build with it then takes a fraction of the disk.
target_link_options(vx_options INTERFACE LINKER:--compress-debug-sections=zlib)
if(VX_FUZZ)
  target_compile_options(vx_options INTERFACE -fsanitize=fuzzer-no-link)
endif()

# vx_module(name SOURCES ... [DEPS module...] [LIBS public-libs...] [PRIVATE_LIBS libs...])
function(vx_module name)
  cmake_parse_arguments(M "" "" "SOURCES;DEPS;LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} OBJECT ${M_SOURCES})
  target_link_libraries(${name} PUBLIC vx_options ${M_DEPS} ${M_LIBS} PRIVATE ${M_PRIVATE_LIBS})
  set_property(GLOBAL PROPERTY VX_MODULE_DEPS_${name} "${M_DEPS}")
  set_property(GLOBAL APPEND PROPERTY VX_ALL_MODULES ${name})
endfunction()

# Collects a module and its dependency closure, in dependency order.
function(_vx_closure out)
  set(seen)
  set(stack ${ARGN})
  while(stack)
    list(POP_FRONT stack m)
    if(NOT m IN_LIST seen)
      list(APPEND seen ${m})
      get_property(deps GLOBAL PROPERTY VX_MODULE_DEPS_${m})
      list(APPEND stack ${deps})
    endif()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# Links the objects of the given modules and of everything they depend on.
function(vx_link_modules target)
  _vx_closure(all ${ARGN})
  target_link_libraries(${target} PRIVATE ${all})
endfunction()

# vx_test(name SOURCES ... MODULES ... [ENV VAR=value...])
function(vx_test name)
  cmake_parse_arguments(T "" "" "SOURCES;MODULES;ENV;LIBS" ${ARGN})
  # Every test binary keeps its settings in a temporary folder of its own.
  add_executable(${name} ${T_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/own_settings_folder.cpp)
  target_link_libraries(${name} PRIVATE vx_options GTest::gtest GTest::gtest_main GTest::gmock ${T_LIBS})
  vx_link_modules(${name} ${T_MODULES})
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT
    "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy;VX_HEADLESS=1;XDG_CONFIG_HOME=${CMAKE_CURRENT_BINARY_DIR}/config-${name};${T_ENV}")
endfunction()

# vx_benchmark(name SOURCES ... MODULES ... [LIBS ...] [OWN_MAIN] [COMMON_RES]): a benchmark
# program (not a test) linked with the benchmark library (and its main, unless the program has
# its own), the given libraries and modules; with COMMON_RES, common_res.dll beside it.
function(vx_benchmark name)
  cmake_parse_arguments(B "OWN_MAIN;COMMON_RES" "" "SOURCES;MODULES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  set(libs vx_options benchmark::benchmark)
  if(NOT B_OWN_MAIN)
    list(APPEND libs benchmark::benchmark_main)
  endif()
  target_link_libraries(${name} PRIVATE ${libs} ${B_LIBS})
  vx_link_modules(${name} ${B_MODULES})
  if(B_COMMON_RES)
    vx_use_common_res(${name})
  endif()
endfunction()
