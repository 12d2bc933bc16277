# The public keys of the firmware kits' maker, built into the programs. With
# -DZQ417_KIT_KEYS=a.pem;b.pem every file is checked to be an ECDSA P-256 public key in PEM (as
# `openssl ec -pubout` writes it) and its text built into zq417 and zq417-updater
# (update/ChavesDoPrograma.cpp.in): a kit is accepted only when its signature verifies under one of
# them. Keys are never read from a file at run time. Two keys or more let a key be replaced in one
# release and retired in the next. Without keys the programs accept no kit and say so.
#
# Sets ZQ417_CHAVES_FONTE: the source with the keys, for the library zq417_chaves.
#
# zq417_gera_chaves(SOURCE PEM...) writes such a source with the keys given: the programs' with
# ZQ417_KIT_KEYS, the tests' with a key of their own.

set(ZQ417_KIT_KEYS "" CACHE STRING
    "Public keys (PEM, ECDSA P-256) of the firmware kits' maker, ';'-separated; empty: no kit is accepted")
find_program(ZQ417_OPENSSL openssl)

function(zq417_gera_chaves saida)
  set(ZQ417_CHAVES_TEXTOS "")
  set(quantas 0)
  foreach(arquivo IN LISTS ARGN)
    get_filename_component(arquivo "${arquivo}" ABSOLUTE)
    if(NOT EXISTS "${arquivo}" OR IS_DIRECTORY "${arquivo}")
      message(FATAL_ERROR "ZQ417_KIT_KEYS: ${arquivo} não existe ou não é um arquivo")
    endif()
    file(READ "${arquivo}" pem)
    string(STRIP "${pem}" pem)
    if(NOT pem MATCHES "^-----BEGIN PUBLIC KEY-----\n[A-Za-z0-9+/=\n]+\n-----END PUBLIC KEY-----$")
      message(FATAL_ERROR "ZQ417_KIT_KEYS: ${arquivo} não é uma chave pública em PEM "
                          "(openssl ec -in chave.pem -pubout -out publica.pem)")
    endif()
    # The curve, and the key's print, as the programs will show it: where the build machine has
    # openssl (every machine of ours does).
    set(impressao "")
    if(ZQ417_OPENSSL)
      execute_process(COMMAND ${ZQ417_OPENSSL} pkey -pubin -in "${arquivo}" -noout -text
                      OUTPUT_VARIABLE texto RESULT_VARIABLE r ERROR_QUIET)
      if(NOT r EQUAL 0 OR NOT texto MATCHES "prime256v1")
        message(FATAL_ERROR "ZQ417_KIT_KEYS: ${arquivo} não é uma chave ECDSA P-256")
      endif()
      execute_process(COMMAND ${ZQ417_OPENSSL} pkey -pubin -in "${arquivo}" -outform DER
                      COMMAND ${ZQ417_OPENSSL} dgst -sha256 -r
                      OUTPUT_VARIABLE impressao ERROR_QUIET)
      string(SUBSTRING "${impressao}" 0 64 impressao)
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${arquivo}")
    string(APPEND ZQ417_CHAVES_TEXTOS "    // ${arquivo}\n    // SHA-256 ${impressao}\n"
                                      "    R\"zq417(${pem}\n)zq417\",\n")
    math(EXPR quantas "${quantas} + 1")
    message(STATUS "Chave de kit: ${arquivo} (SHA-256 ${impressao})")
  endforeach()
  set(ZQ417_CHAVES_QUANTAS ${quantas})
  configure_file(${PROJECT_SOURCE_DIR}/update/ChavesDoPrograma.cpp.in "${saida}" @ONLY)
endfunction()

set(ZQ417_CHAVES_FONTE ${PROJECT_BINARY_DIR}/gerado/update/ChavesDoPrograma.cpp)
zq417_gera_chaves(${ZQ417_CHAVES_FONTE} ${ZQ417_KIT_KEYS})
if(NOT ZQ417_KIT_KEYS)
  message(STATUS "Sem ZQ417_KIT_KEYS: os programas não aceitam kits de firmware")
endif()
