# Programs that run on the build machine while building (icon packer, permission table generator,
# asset packer). A native build builds them into <tree>/tools; a cross build takes those of the
# native tree (XIUHE_NATIVE_BUILD_DIR, built first by `make windows`) as imported executables, so
# every tool reaches a cross build the same way.
#
#   xiuhe_build_tool(<name> SOURCES <files...> [LIBRARIES <targets...>])
function(xiuhe_build_tool name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LIBRARIES")
  if(CMAKE_CROSSCOMPILING)
    set(_tool ${XIUHE_NATIVE_BUILD_DIR}/tools/${name})
    if(NOT EXISTS ${_tool})
      message(FATAL_ERROR "${_tool} is missing: build the native tree first (make build)")
    endif()
    add_executable(${name} IMPORTED GLOBAL)
    set_target_properties(${name} PROPERTIES IMPORTED_LOCATION ${_tool})
  else()
    add_executable(${name} ${arg_SOURCES})
    target_link_libraries(${name} PRIVATE ${arg_LIBRARIES})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
  endif()
endfunction()
