# SPDX-License-Identifier: BSD-2-Clause
# Runs dovu-bench once, as briefly as it goes, on the files in FILES and
# checks that it exits 0 with a table row for each file and both memory
# lines.  No figure is judged.
execute_process(COMMAND "${DOVU_BENCH}" --passes 1 --pass-ms 1 ${FILES}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
message("${output}${errors}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "dovu-bench exited with ${result}")
endif()
foreach(file ${FILES})
  get_filename_component(name "${file}" NAME)
  string(REGEX MATCH "\n\\| ${name} \\|[^\n]*\\|" row "${output}")
  if(NOT row)
    message(FATAL_ERROR "no table row for ${name}")
  endif()
endforeach()
foreach(line "peak resident size of `dovuplay --raw" "a Cinepak instance after the first")
  string(FIND "${output}" "${line}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "no line '${line}'")
  endif()
endforeach()
