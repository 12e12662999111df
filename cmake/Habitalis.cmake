# hab_library(<target> [DEPS ...]): a static library from every source of the calling
# folder (not its subfolders named ui/ or app/), so adding a file needs no CMake edit.
function(hab_library target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT srcs)
    set(srcs ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${target} STATIC ${srcs})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
endfunction()

# hab_tests(<folder> DEPS ...): one GoogleTest binary for tests/<folder>, run through CTest.
# Every test runs under TZ=UTC; with TZ_SENSITIVE the suites named *LocalTime* run
# again under Europe/Madrid, a zone with daylight saving time. With PCSC the suites named
# *PCSC* (they use the machine's one pcscd and its virtual reader) run one at a time
# under the resource lock "pcscd"; the other suites run as usual. With SLOW the tests named
# Slow* (real waits of tens of seconds) carry the CTest label "slow"; they still run.
function(hab_tests folder)
  cmake_parse_arguments(ARG "TZ_SENSITIVE;PCSC;SLOW" "" "DEPS;RESOURCE_LOCK" ${ARGN})
  string(REPLACE "/" "_" name "${folder}")
  set(target test_${name})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_executable(${target} ${srcs})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} hab_testsupport GTest::gtest GTest::gmock)
  # One value only: a list value would be split into property names by the test discovery.
  # QT_QPA_PLATFORM and the HAB_SOURCE_DIR / HAB_BINARY_DIR defaults come from the test main.
  set(props ENVIRONMENT "TZ=UTC")
  if(ARG_RESOURCE_LOCK)
    list(APPEND props RESOURCE_LOCK "${ARG_RESOURCE_LOCK}")
  endif()
  # Every parameterised suite names its rows; the printed parameter is left out of the name.
  if(ARG_PCSC)
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES TEST_PREFIX "${name}."
                         TEST_FILTER "-*PCSC*" PROPERTIES ${props})
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES TEST_PREFIX "${name}."
                         TEST_FILTER "*PCSC*" PROPERTIES ENVIRONMENT "TZ=UTC" RESOURCE_LOCK pcscd)
  elseif(ARG_SLOW)
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES TEST_PREFIX "${name}."
                         TEST_FILTER "-*.Slow*" PROPERTIES ${props})
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES TEST_PREFIX "${name}."
                         TEST_FILTER "*.Slow*" PROPERTIES ${props} LABELS slow)
  else()
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES TEST_PREFIX "${name}." PROPERTIES ${props})
  endif()
  if(ARG_TZ_SENSITIVE)
    set(props_tz ENVIRONMENT "TZ=Europe/Madrid")
    if(ARG_RESOURCE_LOCK)
      list(APPEND props_tz RESOURCE_LOCK "${ARG_RESOURCE_LOCK}")
    endif()
    # Only suites named *LocalTime* depend on the zone; the rest would just run twice.
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES TEST_PREFIX "${name}.madrid."
                         TEST_FILTER "*LocalTime*" PROPERTIES ${props_tz})
  endif()
endfunction()

# hab_ui_library(<target> DEPS ...): the forms and dialogs of a subsystem, from its ui/
# subfolder, kept apart so the core links no Qt Widgets.
function(hab_ui_library target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/ui/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/ui/*.h)
  if(NOT srcs)
    set(srcs ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${target} STATIC ${srcs})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} Qt6::Widgets)
endfunction()
