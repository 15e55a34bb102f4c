# Writes the page's service worker, PAGE/sw.js, from TEMPLATE: the build's version is a digest of
# every file the page is made of, so any change to any of them is a new version.
#
#   cmake -DPAGE=<page folder> -DTEMPLATE=<service_worker.js> -P stamp_page.cmake
if(NOT PAGE OR NOT TEMPLATE)
  message(FATAL_ERROR "stamp_page.cmake needs -DPAGE=<page folder> -DTEMPLATE=<service_worker.js>")
endif()
set(files index.html zelvora.js zelvora.wasm zelvora.data manifest.webmanifest icon.png)
set(digests "")
set(ZV_PAGE_FILES "'./'")
foreach(file ${files})
  if(NOT EXISTS "${PAGE}/${file}")
    message(FATAL_ERROR "${PAGE}/${file} is missing: the page is not built whole")
  endif()
  file(SHA256 "${PAGE}/${file}" digest)
  string(APPEND digests "${file} ${digest}\n")
  string(APPEND ZV_PAGE_FILES ", '${file}'")
endforeach()
string(SHA256 version "${digests}")
string(SUBSTRING "${version}" 0 16 ZV_PAGE_VERSION)
configure_file("${TEMPLATE}" "${PAGE}/sw.js" @ONLY)
