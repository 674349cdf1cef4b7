# The layers' include roots. No target has the project root on its include path: a layer sees its
# own headers under their usual "<layer>/..." paths through a root of its own in the build tree
# (a folder holding one link, <layer> -> the source folder), and the libraries below it through
# their public include folders (lorix/...) only. So an internal engine or input header included
# from above does not compile; scripts/check-layers says the same before the build.

# lorix_layer_root(<out var> <layer folder>): the include root that shows <layer folder> alone.
function(lorix_layer_root out folder)
  set(root ${PROJECT_BINARY_DIR}/include-roots/${folder})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  set(${out} ${root} PARENT_SCOPE)
endfunction()
