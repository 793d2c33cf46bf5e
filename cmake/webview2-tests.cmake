# Windows programs for the WebView2 binding's tests under Wine (host/tests/windows): our COM
# objects seen through their vtables, and a stand-in for Microsoft's loader library.
add_executable(webview2_com_test ${PROJECT_SOURCE_DIR}/shell/tests/win32/webview2/com_objects_test.cpp
  ${PROJECT_SOURCE_DIR}/shell/src/win32/webview2/environment_options.cpp)
target_include_directories(webview2_com_test PRIVATE ${PROJECT_SOURCE_DIR}/shell/src)
target_compile_definitions(webview2_com_test PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)
target_compile_features(webview2_com_test PRIVATE cxx_std_20)
target_link_options(webview2_com_test PRIVATE -static)
target_link_libraries(webview2_com_test PRIVATE ole32)

add_library(fake_webview2_loader SHARED ${PROJECT_SOURCE_DIR}/shell/tests/win32/webview2/fake_loader.cpp)
target_compile_definitions(fake_webview2_loader PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
target_link_options(fake_webview2_loader PRIVATE -static)
target_link_libraries(fake_webview2_loader PRIVATE ole32 user32)
set_target_properties(webview2_com_test fake_webview2_loader PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR} PREFIX "")
