# Writes the service worker from its template: the site's files (FILES,
# relative to SITE) and a version that changes with any of their contents.
set(hashes "")
set(list "    './',\n")
foreach(file ${FILES})
  file(SHA256 ${SITE}/${file} hash)
  string(APPEND hashes "${hash} ${file}\n")
  string(APPEND list "    './${file}',\n")
endforeach()
string(SHA256 version "${hashes}")
string(SUBSTRING ${version} 0 16 SCAPE_SITE_VERSION)
set(SCAPE_SITE_FILES "${list}")
configure_file(${TEMPLATE} ${SITE}/service-worker.js @ONLY)
