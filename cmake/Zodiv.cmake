# Files compiled alone, not in a unity batch (see zodiv_module).
set(ZODIV_UNITY_APART
    duzidorodir/Animation/ZodivAnimationTargetBinding.cpp       # MATRIX_BYTES
    duzidorodir/Animation/ZodivAnimationTimeController.cpp      # Register<T>()
    duzidorodir/PostProcessing/ZodivDepthOfField.cpp            # s_parameterNames
    duzidorodir/PostProcessing/ZodivGlow.cpp
    duzidorodir/PostProcessing/ZodivMotionBlur.cpp
    duzidorodir/PostProcessing/ZodivScreenSpaceReflection.cpp
    duzidorodir/Rendering/ZodivRenderingCulling.cpp             # a member of file-local type
    kzrsrc/actor/skill/ChargeLevel.cpp                          # RING_SLOTS
    kzrsrc/actor/effect/TAcrAcnEffect.cpp                       # RING_SLOTS
    platform/audio/AudioKit.cpp                                 # OpenAL's prototypes switched on
    platform/d3d11/D3D11Dxgi.cpp                                # Setup()
    platform/win32/                                             # State(), Table()
    tests/kzrsrc/actor/control/ControllerTest.cpp               # RING_SLOTS
    tests/kzrsrc/actor/effect/handles/EffectSlotTest.cpp        # RING_SLOTS
    tools/SampleData/MenuWindowPictures.cpp                     # kPackages
    tools/SampleData/OverlayPictures.cpp
    tools/SampleData/StoryMenuData.cpp
    zodiv/graphic/PolyBase.cpp                                  # FLOAT4, FLOAT2
    zodiv/graphic/ScreenBlood.cpp
    zodiv/graphic/ScreenEffects.cpp
    zodiv/graphic/TraceCtrl.cpp)

# One static library per module folder: every .cpp of the folder (not its
# subfolders) belongs to it. New files need no edit here. BUILD_SHARED_LIBS
# makes them shared objects instead (scripts/test: the suites then share one
# copy of each library instead of linking their own).
#
# A library exposes only its own headers, so an upward include fails to build:
# its one PUBLIC include folder (in the build tree) links the .h files of
# HEADERS at their path below INCLUDE_ROOT; other headers come through DEPS.
# Default: the engine's include/<dir> as "<dir>/X.h", else the folder's own.
#
# Its files compile eight at a time as one unit, which halves the library's
# compile time (headers and the inline code they instantiate are compiled once
# per batch): names at file scope, those in anonymous namespaces too, must
# differ between the files of a library. Files that keep a name another file
# of their library has (a per-file convention) are listed in ZODIV_UNITY_APART and compile
# alone; a folder ending in "/" lists all its files.
function(zodiv_module name dir)
  cmake_parse_arguments(ARG "" "HEADERS;INCLUDE_ROOT" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  add_library(${name} ${sources})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  foreach(source ${sources})
    file(RELATIVE_PATH path ${PROJECT_SOURCE_DIR} ${source})
    foreach(apart ${ZODIV_UNITY_APART})
      if(path STREQUAL apart OR (apart MATCHES "/$" AND path MATCHES "^${apart}"))
        set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endforeach()

  set(here ${CMAKE_CURRENT_SOURCE_DIR})
  if(NOT DEFINED ARG_HEADERS)
    if(IS_DIRECTORY ${here}/include)
      set(ARG_HEADERS include/${dir})
    else()
      set(ARG_HEADERS ${dir})
    endif()
  endif()
  if(NOT DEFINED ARG_INCLUDE_ROOT)
    if(IS_DIRECTORY ${here}/include)
      set(ARG_INCLUDE_ROOT include)
    else()
      set(ARG_INCLUDE_ROOT ${ARG_HEADERS})
    endif()
  endif()
  cmake_path(ABSOLUTE_PATH ARG_HEADERS BASE_DIRECTORY ${here} NORMALIZE OUTPUT_VARIABLE headers)
  cmake_path(ABSOLUTE_PATH ARG_INCLUDE_ROOT BASE_DIRECTORY ${here} NORMALIZE OUTPUT_VARIABLE root)
  file(RELATIVE_PATH prefix ${root} ${headers})

  set(exposed ${CMAKE_BINARY_DIR}/include/${name})
  file(REMOVE_RECURSE ${exposed})
  file(MAKE_DIRECTORY ${exposed}/${prefix})
  file(GLOB header_files CONFIGURE_DEPENDS ${headers}/*.h)
  foreach(header ${header_files})
    get_filename_component(file_name ${header} NAME)
    file(CREATE_LINK ${header} ${exposed}/${prefix}/${file_name} SYMBOLIC)
  endforeach()
  target_include_directories(${name} PUBLIC ${exposed})
endfunction()

# One GoogleTest executable per module folder, registered with CTest; its
# tests carry its name as label (ctest -L), so that a run can pick suites.
function(zodiv_test name dir)
  cmake_parse_arguments(ARG "" "" "LIBS;DIRS" ${ARGN})
  set(sources)
  foreach(folder ${dir} ${ARG_DIRS})
    file(GLOB found CONFIGURE_DEPENDS ${folder}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  if(NOT sources)
    return()  # the module has no suite yet
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} zodiv_testsupport GTest::gtest GTest::gtest_main)
  # The suites' own code is built unoptimised in the test configurations,
  # which halves its compile time; the libraries under test keep theirs.
  target_compile_options(${name} PRIVATE $<$<CONFIG:Sanitize,Tsan>:-O0>)
  # Its files compile a few at a time as one unit, so GoogleTest and the
  # engine's headers are parsed once per batch: names at file scope (the
  # anonymous namespaces included) must differ between the files of a suite.
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  foreach(source ${sources})
    file(RELATIVE_PATH path ${PROJECT_SOURCE_DIR} ${source})
    if(path IN_LIST ZODIV_UNITY_APART)
      set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
  # Out-of-memory tests need allocations to fail with null, even when ctest
  # is run on its own. The suites are a login session of their own, so that
  # their windows and a game running beside them never meet. (Each property
  # holds one value: the discovered tests' properties cannot carry a list.)
  set(session ${PROJECT_BINARY_DIR}/tests/session)
  file(MAKE_DIRECTORY ${session})
  set(asan ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1)
  if(ZODIV_WHOLE_SUITES)
    # One process runs the whole suite (each of its tests passes in any order,
    # scripts/shuffle); a failure shows the suite's whole output, the failing
    # tests named in its summary.
    add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${name} PROPERTIES LABELS ${name} ENVIRONMENT ${asan}
                                            ENVIRONMENT_MODIFICATION "XDG_RUNTIME_DIR=set:${session}")
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
                         WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                         PROPERTIES LABELS ${name}
                                    ENVIRONMENT ${asan}
                                    ENVIRONMENT_MODIFICATION "XDG_RUNTIME_DIR=set:${session}")
  endif()
endfunction()

# Programs compiled from the project's HLSL at build time (hlslc) and linked
# into target as byte arrays:
#   zodiv_embed_shaders(target HEADER Names.h NAMESPACE Zodiv::PRendering
#                       PROGRAMS source.hlsl entry profile symbol ...)
# Each program gives `const uint8_t symbol[]` and `const uint32_t symbolSize`,
# declared in HEADER, which the target (only) includes by that name.
function(zodiv_embed_shaders target)
  cmake_parse_arguments(ARG "" "HEADER;NAMESPACE" "PROGRAMS" ${ARGN})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/embedded_${target})
  set(declarations "")
  list(LENGTH ARG_PROGRAMS length)
  math(EXPR last "${length} - 1")
  foreach(first RANGE 0 ${last} 4)
    list(SUBLIST ARG_PROGRAMS ${first} 4 program)
    list(GET program 0 source)
    list(GET program 1 entry)
    list(GET program 2 profile)
    list(GET program 3 symbol)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
    # The shared parts a source may include lie beside it.
    cmake_path(GET source PARENT_PATH folder)
    file(GLOB included CONFIGURE_DEPENDS ${folder}/*.hlsli)
    add_custom_command(OUTPUT ${out}/${symbol}.cpp
                       COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 $<TARGET_FILE:hlslc>
                               ${source} ${entry} ${profile} ${out}/${symbol}.cpp ${ARG_NAMESPACE} ${symbol}
                       DEPENDS hlslc ${source} ${included}
                       COMMENT "hlslc ${symbol}"
                       VERBATIM)
    target_sources(${target} PRIVATE ${out}/${symbol}.cpp)
    # Every program the project compiles seeds the shader stand-in's fuzz target.
    set_property(GLOBAL APPEND PROPERTY ZODIV_SHADER_PROGRAMS "${source}|${entry}|${profile}")
    string(APPEND declarations "extern const uint8_t ${symbol}[];\nextern const uint32_t ${symbol}Size;\n")
  endforeach()
  file(CONFIGURE OUTPUT ${out}/${ARG_HEADER} @ONLY
       CONTENT "#pragma once\n// Programs compiled by hlslc at build time.\n#include <cstdint>\n\nnamespace ${ARG_NAMESPACE} {\n${declarations}}\n")
  target_include_directories(${target} PRIVATE ${out})
endfunction()
