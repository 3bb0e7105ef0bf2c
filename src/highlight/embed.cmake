# Embeds the built-in syntax definitions: each file compressed as raw DEFLATE, in the order of
# the registry's table. The public definitions are read from ZUREZOR_SYNTAX_DIR at build time;
# the "Default" row is our own small definition beside this file.
set(_zz_syntax_files
  alert.xml changelog.xml coffee.xml comments.xml commonlisp.xml dart.xml @DEFAULT@
  dockerfile.xml doxygen.xml elm.xml email.xml fortran-fixed.xml fortran-free.xml gleam.xml
  gpr.xml graphql.xml haxe.xml javascript-react.xml julia.xml llvm.xml m4.xml markdown.xml
  mips.xml modelines.xml modula-2.xml mustache.xml nim.xml nix.xml odin.xml orgmode.xml
  powershell.xml purescript.xml qml.xml racket.xml raku.xml rust.xml sass.xml scheme.xml sml.xml
  spdx-comments.xml stan.xml swift.xml tcl.xml terraform.xml typescript.xml typst.xml zig.xml
  zsh.xml)

get_filename_component(_zz_syntax_dir "${ZUREZOR_SYNTAX_DIR}" ABSOLUTE BASE_DIR "${PROJECT_SOURCE_DIR}")
set(_zz_syntax_paths "")
foreach(f ${_zz_syntax_files})
  if(f STREQUAL "@DEFAULT@")
    list(APPEND _zz_syntax_paths "${CMAKE_CURRENT_SOURCE_DIR}/highlight/default_syntax.xml")
  else()
    if(NOT EXISTS "${_zz_syntax_dir}/${f}")
      message(FATAL_ERROR "syntax definition ${f} not found in ${_zz_syntax_dir} (set ZUREZOR_SYNTAX_DIR)")
    endif()
    list(APPEND _zz_syntax_paths "${_zz_syntax_dir}/${f}")
  endif()
endforeach()

set(_zz_syntax_out "${CMAKE_CURRENT_BINARY_DIR}/generated/highlight_syntax_data.cpp")
add_custom_command(
  OUTPUT "${_zz_syntax_out}"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_CURRENT_BINARY_DIR}/generated"
  COMMAND "${Python_EXECUTABLE}" "${PROJECT_SOURCE_DIR}/tools/embed_syntax.py" "${_zz_syntax_out}" ${_zz_syntax_paths}
  DEPENDS ${_zz_syntax_paths} "${PROJECT_SOURCE_DIR}/tools/embed_syntax.py"
  COMMENT "Embedding syntax definitions"
  VERBATIM)
target_sources(zz_highlight PRIVATE "${_zz_syntax_out}")
set_source_files_properties("${_zz_syntax_out}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
