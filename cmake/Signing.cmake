# Authenticode signatures on the Windows programs and the package, made by osslsigncode.
# IT signs with its own certificate and a time-stamp server (docs/windows.md, "Signing"):
#   -DNORVANE_SIGN_CERT=cert.pem -DNORVANE_SIGN_KEY=key.pem -DNORVANE_SIGN_TIMESTAMP=URL
# Without a certificate the build makes a test one in its own folder (never committed), so every
# build signs and every test run verifies the signatures.
find_program(OSSLSIGNCODE osslsigncode REQUIRED)
set(NORVANE_SIGN_CERT "" CACHE FILEPATH "PEM certificate (chain) that signs the programs")
set(NORVANE_SIGN_KEY "" CACHE FILEPATH "PEM private key of NORVANE_SIGN_CERT")
set(NORVANE_SIGN_TIMESTAMP "" CACHE STRING "RFC 3161 time-stamp server for the signatures")
set(NORVANE_SIGNING_CERT ${NORVANE_SIGN_CERT})
set(NORVANE_SIGNING_KEY ${NORVANE_SIGN_KEY})
if(NOT NORVANE_SIGN_CERT)
  find_program(OPENSSL openssl REQUIRED)
  set(NORVANE_SIGNING_CERT ${CMAKE_BINARY_DIR}/signing/test-certificate.pem)
  set(NORVANE_SIGNING_KEY ${CMAKE_BINARY_DIR}/signing/test-key.pem)
  if(NOT EXISTS ${NORVANE_SIGNING_CERT})
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/signing)
    execute_process(
      COMMAND ${OPENSSL} req -x509 -newkey rsa:2048 -nodes -sha256 -days 3650
              -subj "/O=${NORVANE_PUBLISHER}/CN=Norvane test signing" -addext "extendedKeyUsage=codeSigning"
              -keyout ${NORVANE_SIGNING_KEY} -out ${NORVANE_SIGNING_CERT}
      RESULT_VARIABLE made OUTPUT_QUIET ERROR_VARIABLE why)
    if(NOT made EQUAL 0)
      message(FATAL_ERROR "No test signing certificate: ${why}")
    endif()
  endif()
  message(STATUS "Signing with the test certificate ${NORVANE_SIGNING_CERT}")
endif()

# norvane_sign_commands(VARIABLE FILE): the COMMAND lines that sign FILE in place.
function(norvane_sign_commands variable file)
  set(options -certs ${NORVANE_SIGNING_CERT} -key ${NORVANE_SIGNING_KEY} -h sha256 -n Norvane)
  if(NORVANE_SIGN_TIMESTAMP)
    list(APPEND options -ts ${NORVANE_SIGN_TIMESTAMP})
  endif()
  set(${variable}
      COMMAND ${CMAKE_COMMAND} -E remove -f ${file}.signed
      COMMAND ${OSSLSIGNCODE} sign ${options} -in ${file} -out ${file}.signed
      COMMAND ${CMAKE_COMMAND} -E rename ${file}.signed ${file}
      PARENT_SCOPE)
endfunction()

# norvane_sign_program(TARGET): signs the program once it is linked.
function(norvane_sign_program target)
  norvane_sign_commands(sign $<TARGET_FILE:${target}>)
  add_custom_command(TARGET ${target} POST_BUILD ${sign} VERBATIM)
endfunction()
