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
