# Embeds the default templates of the writers, one file each under template/default/, with the
# shared partials under template/default/partials/ written into them. The list is the order of
# DefaultTemplate in template/defaults.hpp (the generated lookup names each enumerator, so a file
# without one fails to compile).
set(_zz_template_files
  asciidoc.adoc beamer.tex docbook.xml html4.html html5.html latex.tex man.man markdown.md
  opml.opml org.org plain.txt revealjs.html rst.rst rtf.rtf typst.typ)

set(_zz_template_dir "${CMAKE_CURRENT_SOURCE_DIR}/template/default")
set(_zz_template_paths "")
foreach(f ${_zz_template_files})
  list(APPEND _zz_template_paths "${_zz_template_dir}/${f}")
endforeach()
file(GLOB _zz_template_partials CONFIGURE_DEPENDS "${_zz_template_dir}/partials/*")

set(_zz_template_out "${CMAKE_CURRENT_BINARY_DIR}/generated/template_defaults_data.cpp")
add_custom_command(
  OUTPUT "${_zz_template_out}"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_CURRENT_BINARY_DIR}/generated"
  COMMAND "${Python_EXECUTABLE}" "${PROJECT_SOURCE_DIR}/tools/embed_templates.py" "${_zz_template_out}"
          "${_zz_template_dir}/partials" ${_zz_template_paths}
  DEPENDS ${_zz_template_paths} ${_zz_template_partials} "${PROJECT_SOURCE_DIR}/tools/embed_templates.py"
          "${PROJECT_SOURCE_DIR}/tools/generated_file.py"
  COMMENT "Embedding default templates"
  VERBATIM)
target_sources(zz_template PRIVATE "${_zz_template_out}")
set_source_files_properties("${_zz_template_out}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
