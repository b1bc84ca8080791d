# Stamps a site folder after its link: the build's id (the first 16 hex digits of a SHA-256 over
# every file the page is made of) goes into index.html and sw.js, so that the service worker's
# cache is named by the build and the page names the build it is.
# Usage: cmake -DSOURCE=src/host/web -DSITE=FOLDER -DVERSION=X.Y.Z -P web-site.cmake
foreach(var SOURCE SITE VERSION)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "web-site.cmake: ${var} is not set")
  endif()
endforeach()
set(parts ${SITE}/zephorandule.js ${SITE}/zephorandule.wasm ${SOURCE}/index.html ${SOURCE}/sw.js
          ${SOURCE}/manifest.webmanifest ${SOURCE}/icons/icon-192.png ${SOURCE}/icons/icon-512.png)
set(sums "${VERSION}")
foreach(part ${parts})
  file(SHA256 ${part} sum)
  string(APPEND sums " ${sum}")
endforeach()
string(SHA256 id "${sums}")
string(SUBSTRING "${id}" 0 16 id)
set(ZP_BUILD "${VERSION}-${id}")
configure_file(${SOURCE}/index.html ${SITE}/index.html @ONLY)
configure_file(${SOURCE}/sw.js ${SITE}/sw.js @ONLY)
configure_file(${SOURCE}/manifest.webmanifest ${SITE}/manifest.webmanifest COPYONLY)
configure_file(${SOURCE}/icons/icon-192.png ${SITE}/icon-192.png COPYONLY)
configure_file(${SOURCE}/icons/icon-512.png ${SITE}/icon-512.png COPYONLY)
