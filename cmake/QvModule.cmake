# qv_module(NAME DEPS...): one static library per subsystem folder, made of
# every .cpp/.h in the folder (new files are picked up without editing lists).
function(qv_module name)
  file(GLOB _sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT _sources)
    # A subsystem that has no code yet still links: it only passes its
    # dependencies on.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARGN})
    return()
  endif()
  add_library(${name} STATIC ${_sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARGN})
  qv_warnings(${name})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  qv_refresh_moc_when_files_change(${name} "${_sources}")
endfunction()

# Automoc's build rule does not notice a source file that joins the target
# after its first run, so an incremental build could miss a new Q_OBJECT
# class and fail to link. When the file list differs from the last
# configure, its stamp and parse cache are removed so that moc looks at
# every file again.
function(qv_refresh_moc_when_files_change name sources)
  set(_list_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_sources.txt)
  set(_old "")
  if(EXISTS ${_list_file})
    file(READ ${_list_file} _old)
  endif()
  if(NOT "${_old}" STREQUAL "${sources}")
    file(WRITE ${_list_file} "${sources}")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/timestamp
                ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${name}_autogen.dir/ParseCache.txt)
  endif()
endfunction()

function(qv_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  if(QV_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# qv_program(NAME SOURCES... LIBS ...): a program placed in the dist folder.
function(qv_program name)
  cmake_parse_arguments(P "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${P_SOURCES})
  target_link_libraries(${name} PRIVATE ${P_LIBS})
  qv_warnings(${name})
  set_target_properties(${name} PROPERTIES AUTOMOC ON
                        RUNTIME_OUTPUT_DIRECTORY ${QV_DIST_DIR})
endfunction()

# qv_tests(FOLDER LIBS...): one GoogleTest program per subsystem, made of
# tests/<folder>/*_test.cpp and the shared Qt main.
function(qv_tests folder)
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*_test.cpp
       ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*_fixture.cpp)
  if(NOT _tests)
    return()
  endif()
  set(target ${folder}_tests)
  add_executable(${target} ${_tests})
  target_link_libraries(${target} PRIVATE qv_testmain ${ARGN})
  qv_warnings(${target})
  set_target_properties(${target} PROPERTIES AUTOMOC ON RUNTIME_OUTPUT_DIRECTORY ${QV_TEST_DIR})
  qv_refresh_moc_when_files_change(${target} "${_tests}")
  target_compile_definitions(${target} PRIVATE
      QV_SOURCE_DIR="${CMAKE_SOURCE_DIR}" QV_DIST_DIR="${QV_DIST_DIR}"
      QV_FIXTURE_DIR="${CMAKE_SOURCE_DIR}/tests/data")
  # Tests that start the player or the downloader end stale downloader
  # processes of this user, so they must not run beside each other.
  set(_lock "")
  if(folder IN_LIST QV_PROCESS_TEST_FOLDERS)
    set(_lock RESOURCE_LOCK user_processes)
  endif()
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT 300 ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QVTUNARO_AUDIO=null" ${_lock})
endfunction()
