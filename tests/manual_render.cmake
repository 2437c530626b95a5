# Renders the manual page PAGE with groff (GROFF) on the output device
# DEVICE, as man does in a locale of that character set, and fails on any
# warning: -ww turns every warning on, and groff writes them on standard
# error (a special character the device lacks, a line that cannot be
# broken, a request or macro it does not know).
execute_process(COMMAND ${GROFF} -ww -man -T${DEVICE} ${PAGE}
                RESULT_VARIABLE status
                OUTPUT_VARIABLE output
                ERROR_VARIABLE warnings)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "" OR output STREQUAL "")
  message(FATAL_ERROR "groff -ww -man -T${DEVICE} ${PAGE}: status ${status}, "
                      "standard error:\n${warnings}")
endif()
