# vx_add_test(<name> [PREFIX <test name prefix>] [LABELS <labels...>] SOURCES <files...> LIBS <targets...>)
# One GoogleTest program; its cases are registered with CTest one by one.
find_package(GTest REQUIRED)
include(GoogleTest)

# Where the session names no runtime directory, Qt makes one in $TMPDIR and
# leaves it there: the tests name one of their own in the build tree.
set(VX_TEST_RUNTIME_DIR ${PROJECT_BINARY_DIR}/tests/runtime)
file(MAKE_DIRECTORY ${VX_TEST_RUNTIME_DIR})
file(CHMOD ${VX_TEST_RUNTIME_DIR} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

function(vx_add_test name)
  cmake_parse_arguments(ARG "" "PREFIX" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  # Tests never need a screen, a sound card or a network. The backends are
  # chosen through `env` in front of the program, because CTest's
  # ENVIRONMENT property loses all but one variable through test discovery.
  set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR
    env SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=offscreen ALSOFT_DRIVERS=null
        VX_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data XDG_RUNTIME_DIR=${VX_TEST_RUNTIME_DIR})
  # LABELS group tests across programs (scripts/test-newer-sdl runs the
  # label "window" once more under each newer SDL).
  set(properties)
  if(ARG_LABELS)
    set(properties PROPERTIES LABELS "${ARG_LABELS}")
  endif()
  # PREFIX tells apart the tests of programs built from the same sources.
  gtest_discover_tests(${name}
    TEST_PREFIX "${ARG_PREFIX}"
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DISCOVERY_TIMEOUT 30
    ${properties})
endfunction()
