# SPDX-License-Identifier: BSD-2-Clause
# The modules come from platform/module_list.h, where the code that declares
# and registers them reads them too.  Each row gives a folder, a module file
# and its procedure:
#   dovu_module_dirs            the folders, in the list's order
#   dovu_codec_modules          the codec modules' files (DOVUCVID, ...)
#   dovu_module_file_<folder>   the module file built from <folder>
#   dovu_module_entry_<folder>  the procedure it exports
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/platform/module_list.h")
file(STRINGS "${CMAKE_SOURCE_DIR}/platform/module_list.h" dovu_module_rows REGEX "^ *(CODEC|REMOVER)\\(")
# Each row but the last ends with the macro's line continuation, which would
# hide the list separator after it from CMake.
string(REPLACE "\\" "" dovu_module_rows "${dovu_module_rows}")
set(dovu_module_dirs "")
set(dovu_codec_modules "")
foreach(row ${dovu_module_rows})
  if(NOT row MATCHES "^ *(CODEC|REMOVER)\\(([a-z0-9_]+), ([A-Z0-9_]+), ([A-Za-z_][A-Za-z0-9_]*)[,)]")
    message(FATAL_ERROR "platform/module_list.h: a row not in the form CODEC(folder, file, procedure, ...): ${row}")
  endif()
  list(APPEND dovu_module_dirs ${CMAKE_MATCH_2})
  if(CMAKE_MATCH_1 STREQUAL "CODEC")
    list(APPEND dovu_codec_modules ${CMAKE_MATCH_3})
  endif()
  set(dovu_module_file_${CMAKE_MATCH_2} ${CMAKE_MATCH_3})
  set(dovu_module_entry_${CMAKE_MATCH_2} ${CMAKE_MATCH_4})
endforeach()
if(NOT dovu_module_dirs)
  message(FATAL_ERROR "platform/module_list.h lists no modules")
endif()

# dovu_add_codec_module(SOURCES ... [LIBRARIES ...] [NAME <file> ENTRY <procedure>])
#
# Builds the module of the folder it is called from; its file name <NAME>
# and procedure come from the folder's row in platform/module_list.h (a
# call that also names them must name the row's).  One
# set of objects, <NAME>_objects, is built into two libraries:
#   <NAME>         the module file <NAME>.so (no lib prefix) under build/lib/dovu,
#                  exporting exactly its procedure (not in a fuzzing build);
#   <NAME>_static  a static library that unit tests and fuzz targets link
#                  directly, reaching the platform layer's test hooks.
function(dovu_add_codec_module)
  cmake_parse_arguments(ARG "" "NAME;ENTRY" "SOURCES;LIBRARIES" ${ARGN})
  get_filename_component(folder "${CMAKE_CURRENT_SOURCE_DIR}" NAME)
  set(name "${dovu_module_file_${folder}}")
  set(entry "${dovu_module_entry_${folder}}")
  if(name STREQUAL "")
    message(FATAL_ERROR "${folder}/ builds a module but has no row in platform/module_list.h")
  endif()
  if((ARG_NAME AND NOT ARG_NAME STREQUAL name) OR (ARG_ENTRY AND NOT ARG_ENTRY STREQUAL entry))
    message(FATAL_ERROR "${folder}/ names ${ARG_NAME} ${ARG_ENTRY}; platform/module_list.h has ${name} ${entry}")
  endif()
  set(objects ${name}_objects)
  add_library(${objects} OBJECT ${ARG_SOURCES})
  target_link_libraries(${objects} PUBLIC dovu_headers)
  set_target_properties(${objects} PROPERTIES
    CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)

  add_library(${name}_static STATIC $<TARGET_OBJECTS:${objects}>)
  target_link_libraries(${name}_static PUBLIC dovu_headers dovu_platform ${ARG_LIBRARIES})

  if(NOT DOVU_FUZZ)
    set(map "${CMAKE_BINARY_DIR}/exports/${name}.map")
    file(WRITE "${map}" "{\n  global: ${entry};\n  local: *;\n};\n")
    add_library(${name} MODULE $<TARGET_OBJECTS:${objects}>)
    target_link_libraries(${name} PRIVATE dovu_headers dovu_platform ${ARG_LIBRARIES})
    target_link_options(${name} PRIVATE "-Wl,--version-script=${map}")
    if(NOT DOVU_SANITIZE)
      target_link_options(${name} PRIVATE "-Wl,--no-undefined")
    endif()
    set_target_properties(${name} PROPERTIES
      PREFIX "" OUTPUT_NAME ${name}
      LIBRARY_OUTPUT_DIRECTORY "${DOVU_MODULE_OUTPUT_DIR}"
      LINK_DEPENDS "${map}"
      CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
      BUILD_RPATH "$ORIGIN" INSTALL_RPATH "$ORIGIN")
    install(TARGETS ${name} LIBRARY DESTINATION "${DOVU_INSTALL_MODULE_DIR}")
    set_property(GLOBAL APPEND PROPERTY DOVU_MODULES ${name})
    set_property(GLOBAL APPEND PROPERTY DOVU_MODULE_ENTRIES "${name}=${entry}")
  endif()
endfunction()
