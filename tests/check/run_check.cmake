# Runs languide-check in WORKDIR with ARGS and compares its standard output
# and exit status with EXPECTED: a first line "exit N", then the output
# lines. With STDERR set, standard error must hold that text.
execute_process(COMMAND ${CHECK} ${ARGS}
                WORKING_DIRECTORY ${WORKDIR}
                RESULT_VARIABLE status
                OUTPUT_VARIABLE output
                ERROR_VARIABLE errors)
file(READ ${EXPECTED} expected)
set(shown "exit ${status}\n${output}")
if(NOT shown STREQUAL expected)
  message(FATAL_ERROR "languide-check ${ARGS} in ${WORKDIR}\n"
                      "--- expected\n${expected}--- shown\n${shown}--- standard error\n${errors}")
endif()
if(DEFINED STDERR AND NOT errors MATCHES "${STDERR}")
  message(FATAL_ERROR "standard error \"${errors}\" does not hold \"${STDERR}\"")
endif()
