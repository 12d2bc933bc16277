# Firmware images built into the programs. With -DZQ417_FIRMWARE=DIR every <code>.bin of DIR is
# checked against its catalogue row (protocol/Catalogo.h: the exact length and the 16-bit sum of the
# bytes) and built into zq417 and zq417-updater: on Linux as read-only data that the assembler copies
# in (update/ImagensDoProgramaLinux.cpp.in), on Windows as RCDATA resources
# (update/ImagensDoPrograma.rc.in). A wrong image stops the configuration with the file's name and
# the reason; a model whose file is missing is built without an image. Changing an image or adding
# one to DIR runs the configuration, and with it the check, again.
#
# Sets, for the folders that build the programs and the packages:
#   ZQ417_FIRMWARE_ARQUIVOS  the image files built in, in catalogue order
#   ZQ417_FIRMWARE_FONTE     the Linux source with the images (always; without images it has none)
#   ZQ417_FIRMWARE_RC        the Windows resource script with the images; empty when there are none

set(ZQ417_FIRMWARE "" CACHE PATH
    "Folder of firmware images (<code>.bin) to build into the programs; empty: none")

# The catalogue's rows as "code;name;length;sum" (the sum as four hexadecimal digits), read from
# protocol/Catalogo.h: the check uses the very figures the programs hold.
function(zq417_le_catalogo saida)
  set(catalogo ${PROJECT_SOURCE_DIR}/protocol/Catalogo.h)
  file(READ ${catalogo} texto)
  set(linha_re "\\{([0-9]+), \":[0-9]+\", \"([^\"]*)\", \"[^\"]*\", \"[^\"]*\", ([0-9]+), 0x([0-9A-Fa-f]+)\\}")
  string(REGEX MATCHALL "${linha_re}" linhas "${texto}")
  set(lista "")
  foreach(linha IN LISTS linhas)
    string(REGEX MATCH "${linha_re}" _ "${linha}")
    string(TOUPPER ${CMAKE_MATCH_4} soma)
    list(APPEND lista "${CMAKE_MATCH_1}|${CMAKE_MATCH_2}|${CMAKE_MATCH_3}|${soma}")
  endforeach()
  if(NOT lista)
    message(FATAL_ERROR "ZQ417_FIRMWARE: nenhuma linha do catálogo lida de ${catalogo}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${catalogo})
  set(${saida} "${lista}" PARENT_SCOPE)
endfunction()

# The sum of a file's bytes modulo 65536, as four uppercase hexadecimal digits. A byte is two hex
# digits, so the sum is 16 times that of the first digits plus that of the second ones. Each digit
# is counted by deleting it, which is quick; CMake's regular expressions are not, so one pass only
# keeps the first digits apart.
function(zq417_soma_arquivo arquivo saida)
  file(READ "${arquivo}" hex HEX)
  string(REGEX REPLACE "(.)." "\\1" primeiros "${hex}")
  string(LENGTH "${hex}" n_todos)
  string(LENGTH "${primeiros}" n_primeiros)
  set(soma 0)
  foreach(digito 1 2 3 4 5 6 7 8 9 a b c d e f)
    string(REPLACE "${digito}" "" resto "${hex}")
    string(LENGTH "${resto}" n)
    math(EXPR todos "${n_todos} - ${n}")
    string(REPLACE "${digito}" "" resto "${primeiros}")
    string(LENGTH "${resto}" n)
    math(EXPR altos "${n_primeiros} - ${n}")
    math(EXPR soma "(${soma} + 0x${digito} * (16 * ${altos} + ${todos} - ${altos})) % 65536")
  endforeach()
  math(EXPR soma "${soma} + 65536" OUTPUT_FORMAT HEXADECIMAL)  # 0x1XXXX: always four digits
  string(SUBSTRING "${soma}" 3 4 soma)
  string(TOUPPER "${soma}" soma)
  set(${saida} ${soma} PARENT_SCOPE)
endfunction()

set(ZQ417_FIRMWARE_ARQUIVOS "")
set(ZQ417_FIRMWARE_RC "")
set(ZQ417_FIRMWARE_FONTE ${PROJECT_BINARY_DIR}/gerado/update/ImagensDoProgramaLinux.cpp)
set(ZQ417_IMAGENS_MONTAGEM "")
set(ZQ417_IMAGENS_TABELA "")
set(ZQ417_IMAGENS_QUANTAS 0)
set(ZQ417_IMAGENS_RECURSOS "")

if(ZQ417_FIRMWARE)
  get_filename_component(zq417_pasta "${ZQ417_FIRMWARE}" ABSOLUTE)
  if(NOT IS_DIRECTORY "${zq417_pasta}")
    message(FATAL_ERROR "ZQ417_FIRMWARE: ${zq417_pasta} não é uma pasta")
  endif()
  # The folder too: an image added to it later is taken in at the next build.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${zq417_pasta}")
  zq417_le_catalogo(zq417_catalogo)
  set(zq417_erros "")
  set(zq417_conferidas "")
  set(zq417_embutidas "")
  foreach(zq417_linha IN LISTS zq417_catalogo)
    string(REPLACE "|" ";" zq417_campos "${zq417_linha}")
    list(GET zq417_campos 0 codigo)
    list(GET zq417_campos 1 nome)
    list(GET zq417_campos 2 tamanho)
    list(GET zq417_campos 3 soma_catalogo)
    set(arquivo "${zq417_pasta}/${codigo}.bin")
    if(NOT EXISTS "${arquivo}")
      message(STATUS "Firmware: ${nome} (${codigo}) sem imagem embutida: ${arquivo} não existe")
      continue()
    endif()
    if(IS_DIRECTORY "${arquivo}")
      string(APPEND zq417_erros "\n  arquivo de firmware ${arquivo} é uma pasta, não um arquivo")
      continue()
    endif()
    file(SIZE "${arquivo}" tamanho_arquivo)
    if(NOT tamanho_arquivo EQUAL tamanho)
      string(APPEND zq417_erros
             "\n  arquivo de firmware ${arquivo} com ${tamanho_arquivo} bytes; esperado ${tamanho} bytes")
      continue()
    endif()
    file(SHA256 "${arquivo}" sha)
    # An image already found right, byte for byte, against the same row is not summed again.
    set(chave "${sha}|${zq417_linha}")
    if(NOT chave IN_LIST ZQ417_FIRMWARE_CONFERIDAS)
      zq417_soma_arquivo("${arquivo}" soma)
      if(NOT soma STREQUAL soma_catalogo)
        string(APPEND zq417_erros
               "\n  arquivo de firmware ${arquivo} com soma 0x${soma}; esperada 0x${soma_catalogo}")
        continue()
      endif()
    endif()
    list(APPEND zq417_conferidas "${chave}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${arquivo}")
    list(APPEND ZQ417_FIRMWARE_ARQUIVOS "${arquivo}")
    string(APPEND zq417_embutidas "${nome} (${codigo}) embutido de ${arquivo}, SHA-256 ${sha}|")

    # The assembler reads the path as a string of its own: backslashes and quotes escaped.
    string(REPLACE "\\" "\\\\" caminho "${arquivo}")
    string(REPLACE "\"" "\\\"" caminho "${caminho}")
    set(simbolo zq417_firmware_${codigo})
    string(APPEND ZQ417_IMAGENS_MONTAGEM
           "// ${codigo}.bin (${nome}): ${tamanho} bytes, soma 0x${soma_catalogo}\n"
           "asm(R\"zq417(\n"
           "  # SHA-256 ${sha}\n"
           "  .pushsection .rodata.zq417_firmware, \"a\", @progbits\n"
           "  .balign 16\n"
           "  .globl ${simbolo}\n"
           "  .hidden ${simbolo}\n"
           "  .type ${simbolo}, @object\n"
           "  .size ${simbolo}, ${tamanho}\n"
           "${simbolo}:\n"
           "  .incbin \"${caminho}\"\n"
           "  .popsection\n"
           ")zq417\");\n"
           "extern \"C\" const std::uint8_t ${simbolo}[];\n\n")
    string(APPEND ZQ417_IMAGENS_TABELA "\n    {${codigo}, ${simbolo}, ${tamanho}},")
    math(EXPR ZQ417_IMAGENS_QUANTAS "${ZQ417_IMAGENS_QUANTAS} + 1")
    string(APPEND ZQ417_IMAGENS_RECURSOS
           "// ${codigo}.bin (${nome}): SHA-256 ${sha}\n"
           "FIRMWARE_${codigo} RCDATA \"${caminho}\"\n")
  endforeach()
  if(zq417_erros)
    # Every wrong image at once, each with its file and its reason.
    message(FATAL_ERROR "ZQ417_FIRMWARE: imagem errada em ${zq417_pasta}, nada foi embutido:"
                        "${zq417_erros}")
  endif()
  set(ZQ417_FIRMWARE_CONFERIDAS "${zq417_conferidas}" CACHE INTERNAL
      "images found right against their catalogue rows: SHA-256|row")
  string(REGEX REPLACE "\\|$" "" zq417_embutidas "${zq417_embutidas}")
  string(REPLACE "|" ";" zq417_embutidas "${zq417_embutidas}")
  foreach(zq417_texto IN LISTS zq417_embutidas)
    message(STATUS "Firmware: ${zq417_texto}")
  endforeach()
  if(NOT ZQ417_FIRMWARE_ARQUIVOS)
    message(WARNING "ZQ417_FIRMWARE: nenhuma imagem do catálogo em ${zq417_pasta}")
  endif()
endif()

configure_file(${PROJECT_SOURCE_DIR}/update/ImagensDoProgramaLinux.cpp.in ${ZQ417_FIRMWARE_FONTE}
               @ONLY)
if(WIN32 AND ZQ417_FIRMWARE_ARQUIVOS)
  set(ZQ417_FIRMWARE_RC ${PROJECT_BINARY_DIR}/gerado/update/ImagensDoPrograma.rc)
  configure_file(${PROJECT_SOURCE_DIR}/update/ImagensDoPrograma.rc.in ${ZQ417_FIRMWARE_RC} @ONLY)
endif()
