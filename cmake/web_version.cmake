# Writes the page's service worker (PAGE/sw.js) from SOURCE with its cache named after this build:
# @TINTO_VERSION@ becomes the first 16 hex digits of a SHA-256 over every other file of the page
# (the .gz beside a file is made from it and left out), so any change to the game, its data or the
# page is a new version and only a change makes one.
#   cmake -DPAGE=DIR -DSOURCE=sw.js.in -P web_version.cmake
if(NOT EXISTS ${PAGE}/index.html)
  message(FATAL_ERROR "the page has no index.html: ${PAGE}")
endif()
file(GLOB names RELATIVE ${PAGE} ${PAGE}/*)
list(SORT names)
set(sums "")
foreach(name IN LISTS names)
  if(name STREQUAL "sw.js" OR name MATCHES "\\.gz$" OR IS_DIRECTORY ${PAGE}/${name})
    continue()
  endif()
  file(SHA256 ${PAGE}/${name} sum)
  string(APPEND sums "${name} ${sum}\n")
endforeach()
string(SHA256 version "${sums}")
string(SUBSTRING ${version} 0 16 version)
file(READ ${SOURCE} text)
string(REPLACE "@TINTO_VERSION@" ${version} text "${text}")
file(WRITE ${PAGE}/sw.js "${text}")
