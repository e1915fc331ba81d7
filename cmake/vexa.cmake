include(GoogleTest)
find_package(GTest REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

# Adds every folder below the given roots that has a CMakeLists.txt, shallowest first.
function(vexa_add_modules)
  set(found "")
  foreach(root IN LISTS ARGN)
    if(EXISTS ${CMAKE_SOURCE_DIR}/${root})
      file(GLOB_RECURSE lists CONFIGURE_DEPENDS
           LIST_DIRECTORIES false
           ${CMAKE_SOURCE_DIR}/${root}/CMakeLists.txt)
      foreach(l IN LISTS lists)
        file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${l})
        if(rel MATCHES "(^|/)(node_modules|testdata|tests|generator|build[^/]*)/")
          continue()
        endif()
        get_filename_component(dir ${l} DIRECTORY)
        list(APPEND found ${dir})
      endforeach()
    endif()
  endforeach()
  list(SORT found)
  foreach(dir IN LISTS found)
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${dir})
    string(REPLACE "/" "_" bin ${rel})
    add_subdirectory(${dir} ${CMAKE_BINARY_DIR}/modules/${bin})
  endforeach()
endfunction()

# vexa_test(<name> SOURCES ... LIBS ...): one GoogleTest binary registered with CTest.
function(vexa_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  # The shared test support (base/testing/) is included from the source root.
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE
    VEXA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    VEXA_TEST_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "VEXA_BINARY_DIR=${CMAKE_BINARY_DIR}")
endfunction()

# Node-API add-ons. The headers ship with Node, or with Debian's libnode-dev, in <prefix>/include/node.
find_path(VEXA_NODE_INCLUDE_DIR node_api.h PATH_SUFFIXES node REQUIRED)

# vexa_napi_addon(<target> OUTPUT_NAME <name> SOURCES ... LIBS ...): builds
# ${CMAKE_BINARY_DIR}/addons/<name>.node. It exports only the two Node-API entry points
# (see napi/module.hpp); the napi_* and uv_* symbols stay unresolved and are bound to the
# host process when Node loads the module.
function(vexa_napi_addon target)
  cmake_parse_arguments(A "" "OUTPUT_NAME" "SOURCES;LIBS" ${ARGN})
  add_library(${target} MODULE ${A_SOURCES})
  target_link_libraries(${target} PRIVATE vexa_napi ${A_LIBS})
  set(exports ${CMAKE_BINARY_DIR}/addons/vexa_napi_exports.map)
  if(NOT EXISTS ${exports})
    file(WRITE ${exports}
      "{\n  global: napi_register_module_v1; node_api_module_get_api_version_v1;\n  local: *;\n};\n")
  endif()
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    SUFFIX ".node"
    OUTPUT_NAME ${A_OUTPUT_NAME}
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/addons
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS ${exports})
  # No -z defs: the Node-API symbols are meant to stay undefined in the module.
  target_link_options(${target} PRIVATE -Wl,--version-script=${exports})
endfunction()

# Every target defined in a directory and its subdirectories.
function(vexa_collect_targets dir out)
  get_property(found DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    vexa_collect_targets(${sub} more)
    list(APPEND found ${more})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# With clang, every library of ours carries libFuzzer's coverage instrumentation
# (-fsanitize=fuzzer-no-link, which leaves behaviour unchanged), so a fuzz target
# sees all the code it exercises, today's targets and later ones alike. Programs,
# tests and add-ons that are not fuzzers link libFuzzer's runtime without its
# main, which serves the coverage hooks. Called once, after every module.
function(vexa_instrument_for_fuzzing)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR NOT VEXA_FUZZ_COVERAGE)
    return()
  endif()
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-runtime-dir
                  OUTPUT_VARIABLE runtime_dir OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(hooks ${runtime_dir}/libclang_rt.fuzzer_no_main-${CMAKE_SYSTEM_PROCESSOR}.a)
  if(NOT EXISTS ${hooks})
    message(FATAL_ERROR "libFuzzer runtime not found: ${hooks} (set VEXA_FUZZ_COVERAGE=OFF)")
  endif()
  vexa_collect_targets(${CMAKE_SOURCE_DIR} targets)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    get_target_property(imported ${t} IMPORTED)
    if(imported)
      continue()
    endif()
    if(type STREQUAL "STATIC_LIBRARY" OR type STREQUAL "OBJECT_LIBRARY")
      target_compile_options(${t} PRIVATE -fsanitize=fuzzer-no-link)
    elseif(type STREQUAL "EXECUTABLE" OR type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
      get_target_property(link_options ${t} LINK_OPTIONS)
      if(NOT "-fsanitize=fuzzer" IN_LIST link_options)
        target_link_libraries(${t} PRIVATE ${hooks})
      endif()
    endif()
  endforeach()
endfunction()
