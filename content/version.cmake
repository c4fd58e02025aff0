# Writes the content version: a digest of every file of the content sources, so a replay
# or a save can tell which content it was made with.
#   cmake -DCONTENT=<content folder> -DOUT=<file> -P version.cmake
file(GLOB_RECURSE files RELATIVE ${CONTENT} ${CONTENT}/*)
list(SORT files)
set(all "")
foreach(file ${files})
  file(SHA256 ${CONTENT}/${file} digest)
  string(APPEND all "${file} ${digest}\n")
endforeach()
string(SHA256 version "${all}")
string(SUBSTRING ${version} 0 16 version)
file(WRITE ${OUT}.new "${version}\n")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${OUT}.new ${OUT})
file(REMOVE ${OUT}.new)
