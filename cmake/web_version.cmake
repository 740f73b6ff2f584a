# Writes the page's service worker (PAGE/sw.js) from SOURCE with its cache named after this build:
# @TINTO_VERSION@ becomes the first 16 hex digits of a SHA-256 over the page's other files, so any
# change to the game, its data or the page is a new version and only a change makes one.
#   cmake -DPAGE=DIR -DSOURCE=web/sw.js -P web_version.cmake
set(sums "")
foreach(name index.html page.js tinto.js tinto.wasm tinto.data manifest.webmanifest favicon.png icon-192.png
             icon-512.png icon-maskable-512.png)
  if(NOT EXISTS ${PAGE}/${name})
    message(FATAL_ERROR "the page has no ${name}: ${PAGE}")
  endif()
  file(SHA256 ${PAGE}/${name} sum)
  string(APPEND sums "${name} ${sum}\n")
endforeach()
string(SHA256 version "${sums}")
string(SUBSTRING ${version} 0 16 version)
file(READ ${SOURCE} text)
string(REPLACE "@TINTO_VERSION@" ${version} text "${text}")
file(WRITE ${PAGE}/sw.js "${text}")
