# dovu_add_codec_module(NAME <DOVUxxxx> ENTRY <procedure> SOURCES ... [LIBRARIES ...])
#
# Builds a module's code three ways from one set of objects:
#   <NAME>         the module file <NAME>.so (no lib prefix) under build/lib/dovu,
#                  exporting exactly its procedure;
#   <NAME>_static  a static library that unit tests and fuzz targets link
#                  directly, reaching the platform layer's test hooks.
function(dovu_add_codec_module)
  cmake_parse_arguments(ARG "" "NAME;ENTRY" "SOURCES;LIBRARIES" ${ARGN})
  set(objects ${ARG_NAME}_objects)
  add_library(${objects} OBJECT ${ARG_SOURCES})
  target_link_libraries(${objects} PUBLIC dovu_headers)
  set_target_properties(${objects} PROPERTIES
    CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)

  add_library(${ARG_NAME}_static STATIC $<TARGET_OBJECTS:${objects}>)
  target_link_libraries(${ARG_NAME}_static PUBLIC dovu_headers dovu_platform ${ARG_LIBRARIES})

  if(NOT DOVU_FUZZ)
    set(map "${CMAKE_BINARY_DIR}/exports/${ARG_NAME}.map")
    file(WRITE "${map}" "{\n  global: ${ARG_ENTRY};\n  local: *;\n};\n")
    add_library(${ARG_NAME} MODULE $<TARGET_OBJECTS:${objects}>)
    target_link_libraries(${ARG_NAME} PRIVATE dovu_headers dovu_platform ${ARG_LIBRARIES})
    target_link_options(${ARG_NAME} PRIVATE "-Wl,--version-script=${map}")
    if(NOT DOVU_SANITIZE)
      target_link_options(${ARG_NAME} PRIVATE "-Wl,--no-undefined")
    endif()
    set_target_properties(${ARG_NAME} PROPERTIES
      PREFIX "" OUTPUT_NAME ${ARG_NAME}
      LIBRARY_OUTPUT_DIRECTORY "${DOVU_MODULE_OUTPUT_DIR}"
      LINK_DEPENDS "${map}"
      CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
      BUILD_RPATH "$ORIGIN" INSTALL_RPATH "$ORIGIN")
    install(TARGETS ${ARG_NAME} LIBRARY DESTINATION "${DOVU_INSTALL_MODULE_DIR}")
    set_property(GLOBAL APPEND PROPERTY DOVU_MODULES ${ARG_NAME})
    set_property(GLOBAL APPEND PROPERTY DOVU_MODULE_ENTRIES "${ARG_NAME}=${ARG_ENTRY}")
  endif()
endfunction()
