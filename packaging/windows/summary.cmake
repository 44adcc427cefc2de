# The package's summary in the product's language: wixl writes 1033 whatever it is told. The
# package code stays the one wixl made.
#   cmake -DMSI=... -DMSIINFO=... -DMSIBUILD=... -DAUTHOR=... -P summary.cmake
execute_process(COMMAND ${MSIINFO} suminfo ${MSI} OUTPUT_VARIABLE info RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT info MATCHES "Revision number \\(UUID\\): ({[0-9A-Fa-f-]+})")
  message(FATAL_ERROR "No package code in ${MSI}: ${info}")
endif()
execute_process(COMMAND ${MSIBUILD} ${MSI} -s "Norvane launcher" "${AUTHOR}" "x64;1046"
                        ${CMAKE_MATCH_1}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "msibuild could not set the summary of ${MSI}")
endif()
