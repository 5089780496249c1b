# cmake -DFILE=path -DSHA256=digest -P CheckSha256.cmake: fails unless the file's SHA-256 is the one given.
file(SHA256 "${FILE}" actual)
if(NOT actual STREQUAL SHA256)
  message(FATAL_ERROR "${FILE}: SHA-256 ${actual}, expected ${SHA256}")
endif()
