# cmake -DIMAGE=<plain image> -DOUT=<known_dumps.txt> -P known_dumps.cmake:
# lists the demo disc as a known good dump, with the game's id (the first six
# bytes of the image) and the image's SHA-1.
file(READ ${IMAGE} head LIMIT 6 HEX)
set(id "")
foreach(i RANGE 0 10 2)
  string(SUBSTRING "${head}" ${i} 2 byte)
  math(EXPR code "0x${byte}")
  string(ASCII ${code} char)
  string(APPEND id "${char}")
endforeach()
file(SHA1 ${IMAGE} sha1)
file(WRITE ${OUT} "# Known good dumps: id|sha1|label (one line each)\n${id}|${sha1}|Tin Lantern demo disc (generated)\n")
