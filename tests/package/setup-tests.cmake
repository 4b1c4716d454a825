# The Windows setup program, made as cpack makes it, and once more as an
# older build to install over. setup.test.mjs reads the file; each setup-*
# case installs, runs and uninstalls it under Wine in a fresh prefix.
set(setup_folder ${CMAKE_CURRENT_BINARY_DIR}/setup)
set(older_version 0.0.9)
foreach(build current older)
  set(options)
  set(folder ${setup_folder}/${build})
  if(build STREQUAL "older")
    set(options -D CPACK_PACKAGE_VERSION=${older_version})
  endif()
  add_test(NAME package.setup.make-${build}
           COMMAND ${CMAKE_CPACK_COMMAND} -G NSIS ${options}
                   --config ${CMAKE_BINARY_DIR}/CPackConfig.cmake -B ${folder})
  set_tests_properties(package.setup.make-${build} PROPERTIES
    FIXTURES_SETUP setup RESOURCE_LOCK cpack TIMEOUT 300
    ENVIRONMENT_MODIFICATION "${unsigned_packaging}")
endforeach()

add_executable(tovmere_setup_pages setup_pages.cpp)
target_link_libraries(tovmere_setup_pages PRIVATE host_utf16)
target_compile_definitions(tovmere_setup_pages PRIVATE UNICODE _UNICODE)
target_link_options(tovmere_setup_pages PRIVATE -municode)

set(setup_environment
  ${layout_environment}
  "TOVMERE_SETUP=${setup_folder}/current/tovmere-${PROJECT_VERSION}-setup.exe"
  # What the install rules put into the setup program, as cpack stages it.
  "TOVMERE_SETUP_STAGED=${setup_folder}/current/_CPack_Packages/win64/NSIS/tovmere-${PROJECT_VERSION}-setup"
  "TOVMERE_OLDER_SETUP=${setup_folder}/older/tovmere-${older_version}-setup.exe"
  "TOVMERE_OLDER_VERSION=${older_version}"
  "TOVMERE_EXE=$<TARGET_FILE:tovmere>"
  "TOVMERE_ICON=${CPACK_NSIS_MUI_ICON}"
  "TOVMERE_PAGE=${TOVMERE_PAGE}"
  "TOVMERE_DOWNLOAD_ADDRESS=${TOVMERE_RUNTIME_DOWNLOAD_ADDRESS}"
  "TOVMERE_OLDEST_RUNTIME=${CPACK_TOVMERE_OLDEST_RUNTIME}"
  "TOVMERE_MAKENSIS=${TOVMERE_MAKENSIS}"
  "TOVMERE_NSIS_INCLUDE=${CPACK_TOVMERE_NSIS_DIR}"
  "TOVMERE_STANDIN=$<TARGET_FILE:tovmere_standin_runtime>"
  "TOVMERE_PROBE=$<TARGET_FILE:tovmere_probe>"
  "TOVMERE_SETUP_PAGES=$<TARGET_FILE:tovmere_setup_pages>")

add_test(NAME package.setup COMMAND ${node_test} ${CMAKE_CURRENT_SOURCE_DIR}/setup.test.mjs
         WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
set_tests_properties(package.setup PROPERTIES
  ENVIRONMENT "${setup_environment}" FIXTURES_REQUIRED setup TIMEOUT 120)

# Cases with windows get an X display.
foreach(entry install:1920x1080 upgrade:none own-folder:none pages:1920x1080 runtime-lookup:none)
  string(REPLACE ":" ";" parts ${entry})
  list(GET parts 0 case)
  list(GET parts 1 screen)
  set(screen_option)
  if(NOT screen STREQUAL "none")
    set(screen_option --screen ${screen})
  endif()
  add_test(NAME package.setup.${case}
           COMMAND bash ${PROJECT_SOURCE_DIR}/cmake/wine-run.sh --build ${CMAKE_BINARY_DIR}
                   --private-prefix ${screen_option} --timeout 600
                   --unix ${node_test} ${CMAKE_CURRENT_SOURCE_DIR}/setup-${case}.test.mjs
           WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
  set_tests_properties(package.setup.${case} PROPERTIES
    ENVIRONMENT "${setup_environment}"
    FIXTURES_REQUIRED setup
    # Room for waiting on the shared Wine prefix being made by another test.
    TIMEOUT 900)
endforeach()

include(${CMAKE_CURRENT_SOURCE_DIR}/signing-tests.cmake)
