/*
 * Does nothing here: a replaced file needs no further step.
 */
#include "files_platform.h"

namespace Engine::Files {

void FileReplaced(const std::string&) {}

}  // namespace Engine::Files
