# The package's summary in the product's language: wixl writes 1033 whatever it is told. The
# package code stays the one wixl made. And what wixl cannot write of the service: its
# component's condition (the per-user form installs no service), and its SID put in its token at
# install and repair (MsiServiceConfig.idt), which the folder's list grants modify rights.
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
execute_process(COMMAND ${MSIBUILD} ${MSI} -q
                        "UPDATE `Component` SET `Condition` = 'NOT PERUSER' WHERE `Component` = 'UpdateService'"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "msibuild could not set the service's condition in ${MSI}")
endif()
execute_process(COMMAND ${MSIBUILD} ${MSI} -i ${CMAKE_CURRENT_LIST_DIR}/MsiServiceConfig.idt
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "msibuild could not add the service's configuration to ${MSI}")
endif()
