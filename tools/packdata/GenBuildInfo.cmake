# Writes buildInfo.txt ("BUILD: %s", "GIT_DESCRIBE: %s"), touching it only when
# its content changes so that data.qe is repacked only then.
execute_process(COMMAND git describe --always --dirty --tags
                WORKING_DIRECTORY ${SOURCE_DIR}
                OUTPUT_VARIABLE describe OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE result ERROR_QUIET)
if(NOT result EQUAL 0 OR describe STREQUAL "")
    set(describe "unknown")
endif()
set(content "BUILD: ${BUILD_NUMBER}\nGIT_DESCRIBE: ${describe}\n")
set(previous "")
if(EXISTS ${OUT})
    file(READ ${OUT} previous)
endif()
if(NOT previous STREQUAL content)
    file(WRITE ${OUT} "${content}")
endif()
