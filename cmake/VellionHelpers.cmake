# vl_add_test_dir(DIR LIBS...): one GoogleTest executable per folder under tests/,
# made of every *.cpp in it, linked against the given libraries.
function(vl_add_test_dir dir)
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
  if(NOT _srcs)
    return()
  endif()
  string(REPLACE "/" "_" _name "test_${dir}")
  set(_libs ${ARGN})
  # A folder with its own test_main.cpp (for example one that needs a
  # QGuiApplication) does not take GoogleTest's main.
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/test_main.cpp)
    list(REMOVE_ITEM _libs GTest::gtest_main)
  endif()
  add_executable(${_name} ${_srcs})
  target_link_libraries(${_name} PRIVATE ${_libs} GTest::gtest GTest::gmock vl_testsupport)
  target_compile_definitions(${_name} PRIVATE
    VL_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    VL_BINARY_DIR="${PROJECT_BINARY_DIR}")
  # The test programs share two precompiled headers, made by a holder
  # target that defines only what every test program defines (GCC refuses a
  # header made with a macro the user lacks).
  if("vl_player" IN_LIST _libs OR "vl_app" IN_LIST _libs)
    set(_kind gui)
    set(_base vl_player)
  else()
    set(_kind core)
    set(_base vl_core)
  endif()
  set(_holder vl_pch_${_kind}_tests)
  if(VL_USE_PCH AND NOT TARGET ${_holder})
    set(_empty ${CMAKE_CURRENT_BINARY_DIR}/${_holder}.cpp)
    file(WRITE ${_empty} "// holds the precompiled header of the test programs\n")
    add_library(${_holder} OBJECT ${_empty})
    target_link_libraries(${_holder} PRIVATE ${_base} GTest::gtest GTest::gmock vl_testsupport)
    target_compile_definitions(${_holder} PRIVATE VL_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                                  VL_BINARY_DIR="${PROJECT_BINARY_DIR}")
    vl_pch(${_holder} ${_kind}-test)
    vl_test_code_options(${_holder})
  endif()
  vl_pch(${_name} reuse ${_holder})
  vl_test_code_options(${_name})
  gtest_discover_tests(${_name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8"
    TEST_PREFIX "${dir}/")
endfunction()

# A library whose folders hold no source yet still builds, from one empty file.
macro(vl_placeholder_if_empty var name)
  if(NOT ${var})
    set(_ph ${CMAKE_CURRENT_BINARY_DIR}/${name}_placeholder.cpp)
    file(WRITE ${_ph} "// no sources yet\n")
    set(${var} ${_ph})
  endif()
endmacro()

# vl_program_module(MODULE LIB BASE SOURCES...): a part of the program that
# it loads at run time (app/ProgramModules.h). The sources are compiled once,
# position independent, into the object library LIB_obj; MODULE (MODULE.so
# in the modules' folder) is made of them and binds the player's symbols to
# the program's; LIB, an interface library over BASE, links the same objects
# into a program in-process. The caller adds LIB_obj's own libraries.
function(vl_program_module module lib base)
  add_library(${lib}_obj OBJECT ${ARGN})
  set_target_properties(${lib}_obj PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_include_directories(${lib}_obj PUBLIC ${PROJECT_SOURCE_DIR}/src)
  add_library(${module} MODULE)
  target_link_libraries(${module} PRIVATE ${lib}_obj)
  set_target_properties(${module} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${VL_MODULE_DIR})
  add_library(${lib} INTERFACE)
  target_link_libraries(${lib} INTERFACE ${base} ${lib}_obj)
  target_sources(${lib} INTERFACE $<TARGET_OBJECTS:${lib}_obj>)
endfunction()

# The tests' own code is compiled without optimisation: GoogleTest's macros
# make large functions that the optimiser spends most of a test file's build
# on, and the code under test (the libraries) keeps the build type's flags.
function(vl_test_code_options target)
  if(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
    target_compile_options(${target} PRIVATE -O0)
  endif()
endfunction()
