# Run by CPack inside the package's staging tree, after the install and before
# the package is made: the files Debian expects under /usr of a package whose
# tree lives in /opt/quarvelin.
#
#   /usr/bin/quarvelin-host                     -> the host, so that PATH finds it
#   /usr/share/man/man1/quarvelin-host.1.gz     the manual page, moved out of the tree
#   /usr/share/doc/quarvelin/copyright          the licence in Debian's format
#   /usr/share/doc/quarvelin/changelog.gz       the package's changelog
#   /usr/share/doc/quarvelin/                   the documents, moved out of the tree
#                                               (LICENSE aside: copyright holds it)
#   /usr/share/lintian/overrides/quarvelin      what lintian cannot know
#
# The binaries lose the sections a Debian build strips too (.comment, .note).
#
# The staging tree is CPACK_TEMPORARY_DIRECTORY, the package prefix inside it.
cmake_minimum_required(VERSION 3.25)

set(root "${CPACK_TEMPORARY_DIRECTORY}")
set(staged_prefix "${root}${CPACK_PACKAGING_INSTALL_PREFIX}")
if(root STREQUAL "" OR NOT EXISTS "${staged_prefix}/bin/quarvelin-host")
  message(FATAL_ERROR "DebianFiles.cmake: no staged ${CPACK_PACKAGING_INSTALL_PREFIX} in '${root}'")
endif()

# gzip -9n: the greatest compression and no name or time stamp in the header,
# so the same input gives the same package.
function(compress source target)
  execute_process(COMMAND gzip -9nc "${source}" OUTPUT_FILE "${target}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip ${source} failed")
  endif()
  file(CHMOD "${target}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endfunction()

file(MAKE_DIRECTORY "${root}/usr/bin" "${root}/usr/share/man/man1" "${root}/usr/share/doc/quarvelin")
file(CREATE_LINK "${CPACK_PACKAGING_INSTALL_PREFIX}/${CPACK_QUARVELIN_HOST_PATH}" "${root}/usr/bin/quarvelin-host" SYMBOLIC)

set(staged_manpage "${staged_prefix}/share/man/man1/quarvelin-host.1")
compress("${staged_manpage}" "${root}/usr/share/man/man1/quarvelin-host.1.gz")
file(REMOVE_RECURSE "${staged_prefix}/share/man")

file(GLOB documents "${staged_prefix}/share/doc/quarvelin/*")
foreach(document IN LISTS documents)
  get_filename_component(name "${document}" NAME)
  if(NOT name STREQUAL "LICENSE")
    file(RENAME "${document}" "${root}/usr/share/doc/quarvelin/${name}")
  endif()
endforeach()
file(REMOVE_RECURSE "${staged_prefix}/share/doc")

file(MAKE_DIRECTORY "${root}/usr/share/lintian/overrides")
file(COPY_FILE "${CPACK_QUARVELIN_LINTIAN_OVERRIDES}" "${root}/usr/share/lintian/overrides/quarvelin")
file(CHMOD "${root}/usr/share/lintian/overrides/quarvelin" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

file(GLOB binaries "${staged_prefix}/${CPACK_QUARVELIN_LIBDIR}/*")
foreach(binary IN LISTS binaries)
  if(NOT IS_SYMLINK "${binary}")
    execute_process(COMMAND "${CPACK_QUARVELIN_STRIP}" --remove-section=.comment --remove-section=.note "${binary}"
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "strip ${binary} failed")
    endif()
  endif()
endforeach()

file(COPY_FILE "${CPACK_QUARVELIN_COPYRIGHT}" "${root}/usr/share/doc/quarvelin/copyright")
file(CHMOD "${root}/usr/share/doc/quarvelin/copyright" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
compress("${CPACK_QUARVELIN_CHANGELOG}" "${root}/usr/share/doc/quarvelin/changelog.gz")
