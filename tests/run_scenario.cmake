# Runs one scenario script through the headless automation driver; fails on a non-zero exit.
execute_process(COMMAND ${PETSHOP} --headless --script ${SCRIPT}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "scenario ${SCRIPT} failed (${rc})\n--- replies ---\n${out}\n--- log ---\n${err}")
endif()
