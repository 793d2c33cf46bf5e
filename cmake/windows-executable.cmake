# The Windows image of xiuhe-ai: resources, subsystem, security flags, stack and a static runtime.
enable_language(RC)
set(XIUHE_MANIFEST ${PROJECT_SOURCE_DIR}/host/packaging/xiuhe-ai.manifest)
configure_file(${PROJECT_SOURCE_DIR}/host/packaging/xiuhe-ai.rc.in ${CMAKE_BINARY_DIR}/packaging/xiuhe-ai.rc @ONLY)
set_source_files_properties(${CMAKE_BINARY_DIR}/packaging/xiuhe-ai.rc PROPERTIES
  OBJECT_DEPENDS "${XIUHE_ICON_DIR}/app.ico;${XIUHE_MANIFEST}")
target_sources(xiuhe-ai PRIVATE ${CMAKE_BINARY_DIR}/packaging/xiuhe-ai.rc)

target_link_options(xiuhe-ai PRIVATE
  -static                                  # one file: libstdc++, libgcc and winpthreads inside
  -Wl,--subsystem,console:6.0
  -Wl,--major-os-version,6 -Wl,--minor-os-version,0
  -Wl,--dynamicbase -Wl,--high-entropy-va -Wl,--nxcompat -Wl,--tsaware
  -Xlinker --stack -Xlinker 1048576,4096
  $<$<NOT:$<CONFIG:Debug>>:-s>)           # no symbol table in the shipped file

# The same program with a blank web view in place of the WebView2 binding, for window tests
# under Wine (host/tests/windows).
if(XIUHE_BUILD_TESTS)
  add_executable(xiuhe-ai-blank-webview ${PROJECT_SOURCE_DIR}/host/src/main.cpp
    ${PROJECT_SOURCE_DIR}/shell/tests/win32/blank_webview.cpp ${CMAKE_BINARY_DIR}/packaging/xiuhe-ai.rc)
  target_include_directories(xiuhe-ai-blank-webview PRIVATE ${PROJECT_SOURCE_DIR}/shell/src)
  target_compile_definitions(xiuhe-ai-blank-webview PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
  target_link_libraries(xiuhe-ai-blank-webview PRIVATE xiuhe_host)
  target_link_options(xiuhe-ai-blank-webview PRIVATE -static -Wl,--subsystem,console:6.0)
  set_target_properties(xiuhe-ai-blank-webview PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endif()
if(XIUHE_BUILD_TESTS)
  add_executable(window_inspect ${PROJECT_SOURCE_DIR}/shell/tests/win32/window_inspect.cpp)
  target_compile_definitions(window_inspect PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
  target_link_options(window_inspect PRIVATE -static)
  target_link_libraries(window_inspect PRIVATE shell32 gdi32)
  set_target_properties(window_inspect PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endif()
