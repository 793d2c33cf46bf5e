# Every Windows target compiles against the same Windows headers: wide-character APIs, the lean
# header set, no min/max macros, Windows 10 declarations (older systems are handled at run time).
function(xiuhe_win32_target target)
  target_compile_definitions(${target} PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)
  target_compile_features(${target} PRIVATE cxx_std_20)
endfunction()
