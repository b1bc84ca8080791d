# CPack's step before the .rpm is made from the staged files: the RPM families keep games in
# /usr/bin (their users' path has no /usr/games), so the .rpm's game moves there; every other
# package keeps the layout as installed.
if(CPACK_GENERATOR STREQUAL "RPM")
  set(zp_staged "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/${CPACK_PACKAGING_INSTALL_PREFIX}")
  file(MAKE_DIRECTORY "${zp_staged}/bin")
  file(RENAME "${zp_staged}/@ZEPHORANDULE_INSTALL_GAMESDIR@/zephorandule" "${zp_staged}/bin/zephorandule")
  file(GLOB zp_left "${zp_staged}/@ZEPHORANDULE_INSTALL_GAMESDIR@/*")
  if(NOT zp_left)
    file(REMOVE_RECURSE "${zp_staged}/@ZEPHORANDULE_INSTALL_GAMESDIR@")
  endif()
endif()
