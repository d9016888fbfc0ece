# Which headers each target can reach: lnstm_include_folders().
#
# Sources include headers by their path from the top of the tree
# ("runtime/decimal/decimal.h"). Adding the top of the tree to the include
# path would let any target include any header, the statement module's
# internals from the application or the application's from the run time.
# Instead each target gets folders of its own in the build tree holding
# symbolic links to the subsystem folders it shows, one per use (or to a
# single header, where a target shows one interface of a folder and not
# the rest):
#
#   <build>/include/<target>/          the folders it exports (PUBLIC, or
#                                      INTERFACE for a target without
#                                      sources): every target linking it
#                                      sees them, and so do its own sources
#   <build>/include/<target>-private/  the folders only its own sources see
#
# A folder nobody links cannot be included, so the layering is checked by
# the compiler. Links rather than copies of the headers: a header is edited
# and searched where it lives, and a change needs no copying before the
# next build. (A compiler message names a header by its link,
# build/include/<target>/...; the path after the target's folder is the
# header's path in the tree.) The links are made again at each
# configuration, so a folder taken off a list is no longer reachable.
function(lnstm_include_folders target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "PUBLIC;INTERFACE;PRIVATE")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "lnstm_include_folders: unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  # Removes the links of an earlier configuration, never what they point to.
  file(REMOVE_RECURSE ${CMAKE_BINARY_DIR}/include/${target} ${CMAKE_BINARY_DIR}/include/${target}-private)
  foreach(scope PUBLIC INTERFACE PRIVATE)
    if(NOT arg_${scope})
      continue()
    endif()
    set(root ${CMAKE_BINARY_DIR}/include/${target})
    if(scope STREQUAL "PRIVATE")
      string(APPEND root "-private")
    endif()
    foreach(folder ${arg_${scope}})
      if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${folder})
        message(FATAL_ERROR "lnstm_include_folders(${target}): no folder or header ${folder}")
      endif()
      get_filename_component(parent ${root}/${folder} DIRECTORY)
      file(MAKE_DIRECTORY ${parent})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
    endforeach()
    target_include_directories(${target} ${scope} $<BUILD_INTERFACE:${root}>)
  endforeach()
endfunction()
