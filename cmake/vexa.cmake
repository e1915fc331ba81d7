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
  target_compile_definitions(${name} PRIVATE
    VEXA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    VEXA_TEST_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "VEXA_BINARY_DIR=${CMAKE_BINARY_DIR}")
endfunction()
